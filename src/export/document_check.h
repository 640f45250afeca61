// What an author rarely means: markup that will do something other than it
// seems to when a reader meets it (a footer cut at the status row, a menu
// gone as soon as it is set, a program run as soon as its page shows), told
// before the document is written.
#pragma once

#include <string>
#include <vector>

#include "image/document_image.h"

namespace selfdoc {

struct MarkupWarning {
    int line = 0;    // from 1
    int column = 0;  // of the tilde, from 1 (bytes of the stored line)
    std::string what;
};

// Every warning, in the text's order.
[[nodiscard]] std::vector<MarkupWarning> checkMarkup(const DocumentImage& image);

}  // namespace selfdoc
