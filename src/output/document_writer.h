// The T key: the whole text, markup and all, to a file or printer the reader
// names.
#pragma once

#include <string_view>

#include "context/draw_outcome.h"
#include "context/viewer_context.h"

namespace selfdoc {

// One "$"-terminated string for DOS to print from row writePromptRow,
// column 0; it leaves the cursor at row 5, column 9, the field's first cell.
constexpr int writePromptRow = 2;
inline constexpr std::string_view writePrompt =
    "  If you want to write to a file enter the file name.\r\n"
    "  If you want to print the file enter LPT1 or LPT2\r\n\n"
    "  ENTER: $";
static_assert(writePrompt.size() == 118);
// What the status row says, before the name, when the text did not reach it.
inline constexpr std::string_view cannotOpenText = "Cannot open ";
inline constexpr std::string_view writeFailedText = "Write failed: ";

// Asks for the name on a cleared window, writes the text, redraws. A name
// that cannot be opened, or a write that did not reach the file whole, is
// told on the status row until the next key.
[[nodiscard]] DrawOutcome writeDocument(ViewerContext& v) noexcept;

}  // namespace selfdoc
