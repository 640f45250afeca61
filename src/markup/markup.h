// The tilde markup, as the line drawer meets it.
#pragma once

#include <cstdint>

#include "screen/draw_outcome.h"
#include "viewer/viewer_state.h"

namespace selfdoc {

struct TildeResult {
    enum class Kind : uint8_t { ShowGlyph, NothingShown, Abandon };
    Kind kind = Kind::ShowGlyph;
    uint8_t glyph = '~';
    DrawAction action = DrawAction::None;
    // A bar was redrawn in between, so the column's position must be set again.
    bool barRedrawn = false;
};

// Called with pos just after a tilde; moves pos past what the construct uses.
[[nodiscard]] TildeResult interpretTilde(Viewer& v, uint32_t& pos) noexcept;

// Re-reads a colour escape at the very start of the text.
void applyInitialColour(Viewer& v) noexcept;

}  // namespace selfdoc
