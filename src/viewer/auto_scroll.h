// The document scrolling by itself, one line a step, at a speed the reader
// changes while it runs.
#pragma once

#include <cstdint>

#include "context/draw_outcome.h"
#include "context/viewer_context.h"

namespace selfdoc {

// The period is a mask on the tick count: -8 is 8 ticks, -1 one, -256 the longest.
constexpr int16_t startMask = -8;
constexpr int16_t fastestMask = -1;
constexpr int16_t slowestMask = -256;

enum class ScrollDirection : uint8_t { Forward, Backward };

// Runs until it hands back to the main loop: a key stopped it (the key is left
// waiting), scrollMode asked for something else, or a drawn line abandoned
// the drawing (its outcome is given back for the loop to carry out).
DrawOutcome autoScroll(ViewerContext& v, ScrollDirection direction) noexcept;

}  // namespace selfdoc
