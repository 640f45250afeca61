// An emulated PC with no reader: no keys (asked for one, it answers Esc, so
// that a viewer run on it ends) and a clock that stands still. The --info
// report, the exports and the benchmarks draw on it; with no text mode it is
// the machine selfdoc runs on when there is no usable terminal, where the
// viewer refuses to start, and what DOS printed on its console is kept for
// the program to pass on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/emulated_pc.h"
#include "platform/pc_vocabulary.h"

namespace selfdoc {

class StillPc : public EmulatedPc {
public:
    static constexpr size_t consoleCapacity = 256;

    using EmulatedPc::EmulatedPc;

    KeyEvent readKey() noexcept override { return keys::esc; }
    std::optional<KeyEvent> checkKey() noexcept override { return std::nullopt; }
    uint32_t readTicks() noexcept override { return 0; }
    void printString(std::span<const uint8_t> text) noexcept override {
        EmulatedPc::printString(text);
        for (uint8_t b : text) {
            if (b == '$' || consoleLength_ == consoleCapacity) break;
            console_[consoleLength_++] = b;
        }
    }

    // The bytes DOS printed, as far as the capacity goes.
    [[nodiscard]] std::span<const uint8_t> console() const noexcept { return {console_.data(), consoleLength_}; }

private:
    std::array<uint8_t, consoleCapacity> console_{};
    size_t consoleLength_ = 0;
};

}  // namespace selfdoc
