// The DOS PC the 8086 viewer block runs on in the tests: a CPU emulator
// (Unicorn, 16-bit real mode, 1 MB) loaded with an image file as DOS loads
// it, whose BIOS and DOS interrupts, video memory and status port are served
// by a PcServices, call for call. Whatever the block does that a viewer has
// no business doing (an interrupt or function outside the services it uses,
// a port write, a store outside its memory, an instruction newer than the
// 8086, running on without looking at the keyboard) ends the run with a
// message that names it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/pc_services.h"
#include "platform/text_screen.h"

namespace selfdoc::harness {

class DosMachine;

// Told of each instruction as it begins, before it runs: a cycle model, say.
class InstructionObserver {
public:
    virtual ~InstructionObserver() = default;
    // The instruction at this linear address, offset in the program's segment.
    virtual void starting(DosMachine& machine, uint32_t address, uint16_t offset) = 0;
};

// How a write that did not reach its file whole shows to the program: in
// the count DOS function 40h gives back, or as a carry from 3Eh's close.
// (A device's error that DOS gives to the critical-error handler is
// DosMachineOptions::deviceErrors.)
enum class WriteFailure : uint8_t { AtClose, ShortCount };

struct DosMachineOptions {
    WriteFailure writeFailure = WriteFailure::AtClose;
    // The names whose writes fall short (ScriptedPc::failWrites): with
    // ShortCount, 40h reports no byte written for them and 3Eh succeeds.
    std::set<std::string> failingWrites;
    // The names (a printer that is not ready, a file on a write-protected
    // disk) whose writes meet a device's error, as DOS meets it during 40h:
    // DOS calls the program's INT 24h handler, on its own stack, and acts on
    // the answer (Ignore: the call goes on as if the write had worked; Retry:
    // again; Fail, from DOS 3.0: the call fails back; Abort: DOS ends the
    // program). Their close succeeds: the error was told at the write. With
    // DOS's own handler still in place (COMMAND.COM's question over the
    // screen) the run fails, as it does when DOS ends the program.
    std::set<std::string> deviceErrors{};
    // A Ctrl+C waiting when the program makes an INT 21h call: the call's
    // function and which of them (from 1; 0: none). DOS echoes "^C" and a
    // new line at the cursor and calls INT 23h on the program's stack; a
    // handler that returns by IRET has the call made afresh. With DOS's own
    // handler in place DOS ends the program, and the run fails.
    uint8_t ctrlCFunction = 0;
    int ctrlCOccurrence = 0;
    // Instructions allowed between two looks at the keyboard before the run
    // is taken to be stuck.
    uint64_t instructionBudget = 100'000'000;
    // Counts each instruction as it starts (steps()), for a test that
    // needs to know how many lie between two calls; slower.
    bool stepEachInstruction = false;
    // Told of each instruction as it begins; slower.
    InstructionObserver* observer = nullptr;
    // What DOS function 30h gives: the minor version high, the major low.
    uint16_t dosVersion = 0x0005;
};

// Where DOS puts things: the environment block's segment, and the program
// prefix's, which is also CS, DS, ES and SS at the start. Any segment would
// do; with this one a 4 KB page starts at image address 0x1010, between the
// block's code and its working data and stack, and the emulator, which
// watches the pages it has translated code from for stores, is spared most
// of that watching.
constexpr uint16_t environmentSegment = 0x0200;
constexpr uint16_t programSegment = 0x0FFF;

struct DosRunResult {
    bool terminated = false;  // through 4Ch or INT 20h
    std::string failure;      // empty when the run was clean
    uint64_t instructions = 0;
    // The BX of each 4Ah (paragraphs kept), in order.
    std::vector<uint16_t> resizes;
    // The lowest SP at any interrupt the program made, its stack in its own
    // segment: below it the BIOS and DOS push what they need.
    uint16_t lowestStack = 0xFFFF;
    // The times DOS called the program's critical-error (INT 24h) and
    // Ctrl+C (INT 23h) handlers.
    int criticalErrors = 0;
    int breaks = 0;
    [[nodiscard]] bool ok() const noexcept { return terminated && failure.empty(); }
};

class DosMachine {
public:
    // pc serves the calls; screen is the one behind video memory (a byte
    // store is sent on as the word of its cell, the other byte from here).
    DosMachine(PcServices& pc, const TextScreen& screen, DosMachineOptions options = {});
    ~DosMachine();
    DosMachine(const DosMachine&) = delete;
    DosMachine& operator=(const DosMachine&) = delete;

    // Loads the image file (its 64-byte header, then the image from 0x0100)
    // and runs it until it terminates, fails or is stopped.
    DosRunResult run(std::span<const uint8_t> imageFile);

    // Ends the run after the call being served; the first reason is kept.
    // For a PcServices that sees the run go wrong (a comparison, say).
    void stop(const std::string& reason);

    // The instructions executed so far.
    [[nodiscard]] uint64_t instructions() const noexcept { return instructions_; }
    // With stepEachInstruction: the instructions begun so far, the one
    // being served included.
    [[nodiscard]] uint64_t steps() const noexcept { return steps_; }
    // CX now, for an observer of an instruction that is about to run.
    [[nodiscard]] uint16_t cx() const;
    // The 1 MB the block ran in, by linear address (segment * 16 + offset).
    [[nodiscard]] std::span<const uint8_t> memory() const noexcept { return {memory_.get(), memorySize}; }

    static constexpr uint32_t memorySize = 1u << 20;

    struct Engine;

private:
    void serveInterrupt(uint32_t number);
    void serveVideo();
    void serveKeyboard();
    void serveClock();
    void serveDos();
    void serveExecute();
    // DOS calls the INT 24h handler for the write being served, and takes
    // its answer when the handler returns to DOS.
    void raiseCriticalError();
    void answerCriticalError();
    // DOS finds Ctrl+C at the call being served; false when it ends the program.
    void raiseBreak();
    // A store outside the program's segment and video memory, unless DOS's
    // stack while a handler of the program runs on it.
    void storeOutside(uint32_t address);
    uint32_t servePortRead(uint32_t port, int size);
    void videoStore(uint32_t address, int size, uint64_t value);
    // A translation block starts: its instructions are counted (and checked, the first time).
    void enterBlock(uint32_t address, uint32_t size);
    void fail(const std::string& reason);
    // The bytes at seg:off up to (not with) the terminator, at most limit of them;
    // false when none comes within the limit.
    bool readString(uint16_t seg, uint16_t off, uint8_t terminator, size_t limit, std::vector<uint8_t>& out) const;
    [[nodiscard]] uint32_t linear(uint16_t seg, uint16_t off) const noexcept {
        return (static_cast<uint32_t>(seg) * 16 + off) & (memorySize - 1);
    }

    PcServices& pc_;
    const TextScreen& screen_;
    DosMachineOptions options_;
    std::unique_ptr<uint8_t[]> memory_;
    std::unique_ptr<Engine> engine_;
    struct Block {
        uint32_t size = 0;
        uint32_t count = 0;  // instructions
    };
    std::vector<Block> blocks_;  // by address in the viewer block
    uint64_t instructions_ = 0;
    uint64_t steps_ = 0;
    uint64_t budgetEnd_ = 0;
    bool terminated_ = false;
    bool stopped_ = false;
    std::string failure_;
    std::vector<uint16_t> resizes_;
    uint16_t lowestStack_ = 0xFFFF;
    std::map<int, std::string> handleNames_;
    int criticalErrors_ = 0;
    int breaks_ = 0;
    int ctrlCCalls_ = 0;  // the INT 21h calls of ctrlCFunction so far
    // The program's registers at the INT 21h whose device error its handler
    // is being asked about, and the answers so far.
    struct CriticalCall {
        bool active = false;
        uint16_t registers[14] = {};
        uint16_t flagsAsked = 0;
        int retries = 0;
    } critical_;
};

// Names an interrupt call as the failure messages do: "INT 21h AH=2Ah".
std::string callName(uint8_t interrupt, uint8_t ah);

}  // namespace selfdoc::harness
