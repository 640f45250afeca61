// The tilde markup, as the line drawer meets it.
#pragma once

#include <cstdint>

#include "context/draw_outcome.h"
#include "context/viewer_state.h"

namespace selfdoc {

struct TildeResult {
    enum class Kind : uint8_t { ShowGlyph, NothingShown, Abandon };
    Kind kind = Kind::ShowGlyph;
    uint8_t glyph = '~';
    DrawAction action = DrawAction::None;
    // "~/H{...}" or "~/F{...}" filled a bar's text: the caller redraws that
    // bar now, then sets the column's position again.
    enum class Bar : uint8_t { None, Title, Status };
    Bar barChanged = Bar::None;
};

// Called with pos just after a tilde; moves pos past what the construct uses.
[[nodiscard]] TildeResult interpretTilde(Viewer& v, uint32_t& pos) noexcept;

// Re-reads a colour escape at the very start of the text.
void applyInitialColour(Viewer& v) noexcept;

}  // namespace selfdoc
