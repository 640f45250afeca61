// The T key: the whole text, markup and all, to a file or printer the reader
// names.
#pragma once

#include "context/draw_outcome.h"
#include "context/viewer_context.h"

namespace selfdoc {

// Asks for the name on a cleared window, writes the text, redraws. A name
// that cannot be opened, or a write that did not reach the file whole, is
// told on the status row until the next key.
[[nodiscard]] DrawOutcome writeDocument(ViewerContext& v) noexcept;

}  // namespace selfdoc
