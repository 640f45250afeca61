// The tilde markup, as the line drawer meets it.
#pragma once

#include <cstdint>

#include "context/draw_outcome.h"
#include "context/viewer_context.h"
#include "markup/markup_scanner.h"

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
    // A command was met (whether it acted or not): what it is and holds.
    bool commandMet = false;
    Construct command;
};

// How the commands act. A reader's view acts on them; a rendering of the
// whole text passes over every command that waits, stops, moves the view,
// jumps, runs, searches or scrolls, as if each were declined, and keeps only
// what changes the drawing (hidden text, the bars' texts).
enum class CommandRule : uint8_t { Act, PassOver };

// Called with pos just after a tilde; moves pos past what the construct uses.
[[nodiscard]] TildeResult interpretTilde(ViewerContext& v, uint32_t& pos, CommandRule rule = CommandRule::Act) noexcept;

// Re-reads a colour escape at the very start of the text.
void applyInitialColour(ViewerContext& v) noexcept;

}  // namespace selfdoc
