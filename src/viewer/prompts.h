// The two questions asked on the status row: a line to go to (N) and a text
// to find (F).
#pragma once

#include <optional>
#include <string_view>

#include "context/draw_outcome.h"
#include "context/viewer_context.h"

namespace selfdoc {

// Each prompt is 80 bytes, its first a CR, written by teletype from column 0:
// the 79 characters cover columns 0-78 and column 79 keeps what it had.
inline constexpr std::string_view lineNumberPrompt =
    "\rEnter line number:                                                             ";
inline constexpr std::string_view findPrompt =
    "\rEnter string:                                                                  ";
static_assert(lineNumberPrompt.size() == screenColumns && findPrompt.size() == screenColumns);

DrawOutcome promptLineNumber(ViewerContext& v) noexcept;
// Line n (from 1; 0 as 1) at the top, as the prompt's answer brings it there:
// at most one past the last, where the window shows the end; a larger n
// leaves the view where it is. Then the screen drawn again.
DrawOutcome showLineAtTop(ViewerContext& v, int n) noexcept;
DrawOutcome promptFind(ViewerContext& v) noexcept;

}  // namespace selfdoc
