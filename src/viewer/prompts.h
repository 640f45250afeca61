// The two questions asked on the status row: a line to go to (N) and a text
// to find (F).
#pragma once

#include <optional>

#include "context/draw_outcome.h"
#include "context/viewer_context.h"

namespace selfdoc {

DrawOutcome promptLineNumber(ViewerContext& v) noexcept;
// Line n (from 1; 0 as 1) at the top, as the prompt's answer brings it there:
// at most one past the last, where the window shows the end; a larger n
// leaves the view where it is. Then the screen drawn again.
DrawOutcome showLineAtTop(ViewerContext& v, int n) noexcept;
DrawOutcome promptFind(ViewerContext& v) noexcept;

}  // namespace selfdoc
