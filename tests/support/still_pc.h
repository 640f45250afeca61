// An emulated PC with no keys and a clock that stands still: for tests of the
// screen and its output alone.
#pragma once

#include "platform/emulated_pc.h"

namespace selfdoc::test {

class StillPc : public EmulatedPc {
public:
    using EmulatedPc::EmulatedPc;
    KeyEvent readKey() noexcept override { return {}; }
    std::optional<KeyEvent> checkKey() noexcept override { return std::nullopt; }
    uint32_t readTicks() noexcept override { return 0; }
};

}  // namespace selfdoc::test
