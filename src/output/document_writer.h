// The T key: the whole text, markup and all, to a file or printer the reader
// names.
#pragma once

#include "context/draw_outcome.h"
#include "context/viewer_state.h"

namespace selfdoc {

// Asks for the name on a cleared window, writes the text, redraws. Nothing
// tells the reader whether the write worked.
[[nodiscard]] DrawOutcome writeDocument(Viewer& v) noexcept;

}  // namespace selfdoc
