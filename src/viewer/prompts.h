// The two questions asked on the status row: a line to go to (N) and a text
// to find (F).
#pragma once

#include <optional>

#include "context/draw_outcome.h"
#include "context/viewer_state.h"

namespace selfdoc {

DrawOutcome promptLineNumber(Viewer& v) noexcept;
DrawOutcome promptFind(Viewer& v) noexcept;

// The line number in a field's four positions: blanks before it, a run of
// digits ending at a blank, a NUL or the field's end. Anything else gives none.
[[nodiscard]] std::optional<int> readLineNumber(const InputField& field) noexcept;

}  // namespace selfdoc
