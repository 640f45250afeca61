// Label jumps, the text search and the continued search: one line-by-line
// scan with wrap-around over the raw text.
#pragma once

#include <cstdint>
#include <optional>

#include "context/draw_outcome.h"
#include "context/viewer_context.h"

namespace selfdoc {

struct ScanMatch {
    int line = 0;
    int column = 0;  // labels: the position of the label's tilde in its line
};

// What a scan looks for in one line from pos: the column of a match, if any.
enum class MatchKind : uint8_t { Label, Text };

// Line s from startOffset bytes in, then lines s + 1 to the last, then from
// line 1 round to line s again.
[[nodiscard]] std::optional<ScanMatch> scanLines(const ViewerContext& v, int s, int startOffset, MatchKind kind,
                                                 uint8_t label = 0) noexcept;

DrawOutcome jumpToLabel(ViewerContext& v, uint8_t label) noexcept;
DrawOutcome findText(ViewerContext& v) noexcept;
DrawOutcome findNext(ViewerContext& v) noexcept;

}  // namespace selfdoc
