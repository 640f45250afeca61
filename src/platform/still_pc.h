// An emulated PC with no keys and a clock that stands still, for drawing
// without a reader: the --info report and the exports draw lines on it, the
// tests of the screen and its output use it alone. Asked for a key, it
// answers Esc, so that a viewer run on it ends.
#pragma once

#include "platform/emulated_pc.h"
#include "platform/pc_vocabulary.h"

namespace selfdoc {

class StillPc : public EmulatedPc {
public:
    using EmulatedPc::EmulatedPc;
    KeyEvent readKey() noexcept override { return keys::esc; }
    std::optional<KeyEvent> checkKey() noexcept override { return std::nullopt; }
    uint32_t readTicks() noexcept override { return 0; }
};

}  // namespace selfdoc
