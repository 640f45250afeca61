// The two questions asked on the status row: a line to go to (N) and a text
// to find (F).
#pragma once

#include <optional>

#include "context/draw_outcome.h"
#include "context/viewer_context.h"

namespace selfdoc {

DrawOutcome promptLineNumber(ViewerContext& v) noexcept;
DrawOutcome promptFind(ViewerContext& v) noexcept;

}  // namespace selfdoc
