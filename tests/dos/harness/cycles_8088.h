// A cycle model of the 4.77 MHz 8088 of the first PC, with its CGA's status
// port, for the block run on the tests' DOS PC: every instruction the block
// begins is weighted by an estimate of its cost, and the status port and the
// direct stores follow the adapter's scan lines by that clock.
//
// The model, stated so that its figures can be judged:
//   t(instruction) = max(EU, 4 x (instruction bytes not yet fetched + data
//   bytes moved)), where EU is the 8086's execution time with the effective
//   address's, plus 4 cycles a word of memory data (the 8088's byte bus);
//   REP string instructions 9 and each item's time; a 4-byte prefetch queue
//   that the EU's spare time refills and a jump empties. DRAM refresh (about
//   5%) and wait states are left out: trust it to about 30%, differences
//   between two blocks more.
//   The CGA: 14.318 MHz / 3, so a scan line is 304 cycles, displayed for 213
//   of them on lines 0-199, 262 lines a frame; status bit 0 set while not
//   displayed, bit 3 on lines 200 on.
//   The BIOS and DOS calls are served for nothing: the figures are the
//   block's own.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "dos_machine.h"

namespace selfdoc::harness {

class Cycles8088 final : public InstructionObserver {
public:
    static constexpr uint64_t lineCycles = 304;
    static constexpr uint64_t displayedCycles = 213;
    static constexpr uint64_t displayedLines = 200;
    static constexpr uint64_t frameCycles = lineCycles * 262;
    static constexpr double clockHz = 14.31818e6 / 3;

    // routines: the block's code symbols by offset (routinesOfMap), for the
    // share of each; may be empty.
    explicit Cycles8088(std::map<uint16_t, std::string> routines = {});

    void starting(DosMachine& machine, uint32_t address, uint16_t offset) override;

    [[nodiscard]] uint64_t cycles() const noexcept { return cycles_; }
    // The CRT status register as the CGA gives it at this cycle.
    [[nodiscard]] uint8_t status() const noexcept;
    // A store into video memory now: counted as snow while a line is displayed.
    void videoStore() noexcept;
    [[nodiscard]] uint64_t storesInBlank() const noexcept { return clean_; }
    [[nodiscard]] uint64_t storesInDisplay() const noexcept { return snow_; }
    // The cycles each routine took so far.
    [[nodiscard]] const std::vector<uint64_t>& byRoutine() const noexcept { return byRoutine_; }
    [[nodiscard]] const std::vector<std::string>& routineNames() const noexcept { return names_; }
    // An instruction the model has no cost for, or empty.
    [[nodiscard]] const std::string& unknown() const noexcept { return unknown_; }

    // What one instruction costs, decoded once.
    struct Cost {
        enum class Kind : uint8_t { Plain, Branch, Repeated } kind = Kind::Plain;
        uint8_t length = 0;
        uint8_t data = 0;    // bytes of memory data moved (per item, repeated)
        uint16_t eu = 0;     // plain: the EU's cycles; repeated: each item's
        uint16_t taken = 0;  // a branch's cycles when it jumps, and when not
        uint16_t notTaken = 0;
        bool flush = false;      // a plain instruction that jumps
        bool shiftByCl = false;  // 4 cycles more for each bit of the count
        bool known = true;
    };
    [[nodiscard]] static Cost decode(const uint8_t* code);

private:
    void charge(uint32_t eu, uint32_t length, uint32_t data, size_t routine, bool flushAfter) noexcept;
    size_t routineAt(uint16_t offset);

    std::map<uint16_t, std::string> routines_;
    std::vector<std::string> names_;
    std::unordered_map<uint16_t, size_t> routineCache_;
    std::vector<uint64_t> byRoutine_;
    std::unordered_map<uint32_t, Cost> costs_;
    uint64_t cycles_ = 0;
    uint32_t queue_ = 0;
    uint32_t previous_ = ~0u;
    const Cost* previousCost_ = nullptr;
    size_t previousRoutine_ = 0;
    uint64_t clean_ = 0, snow_ = 0;
    std::string unknown_;
};

// The code symbols of the block's map (nasm's, as the build prints it): the
// routines and the labels that are not local, by offset.
std::map<uint16_t, std::string> routinesOfMap(const std::string& path);

}  // namespace selfdoc::harness
