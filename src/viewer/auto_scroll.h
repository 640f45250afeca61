// The document scrolling by itself, one line a step, at a speed the reader
// changes while it runs.
#pragma once

#include <cstdint>

#include "context/draw_outcome.h"
#include "context/viewer_context.h"

namespace selfdoc {

enum class ScrollDirection : uint8_t { Forward, Backward };

// Runs until it hands back to the main loop: a key stopped it (the key is left
// waiting), scrollMode asked for something else, or a drawn line abandoned
// the drawing (its outcome is given back for the loop to carry out).
DrawOutcome autoScroll(ViewerContext& v, ScrollDirection direction) noexcept;

}  // namespace selfdoc
