// Tilde markup. The viewer shows every tilde as a plain glyph and keeps the
// image's starting colour; colour escapes, labels and commands build on this
// hand-over point.
#include "markup/markup.h"

namespace selfdoc {

TildeResult interpretTilde(Viewer&, uint32_t&) noexcept {
    return TildeResult{};
}

void applyInitialColour(Viewer&) noexcept {}

}  // namespace selfdoc
