// What an author rarely means: markup that will do something other than it
// seems to when a reader meets it (a footer cut at the status row, a menu
// gone as soon as it is set, a program run as soon as its page shows, text
// the markup reads and never shows), told before the document is written.
#pragma once

#include <string>
#include <vector>

#include "image/document_image.h"
#include "platform/code_page.h"

namespace selfdoc {

struct MarkupWarning {
    int line = 0;    // from 1
    int column = 0;  // of the tilde, from 1 (bytes of the stored line)
    std::string what;
};

// Every warning, in the text's order. The document's bytes a warning quotes
// are their glyphs in the code page it is written in, in UTF-8, or (utf8
// false) the screen's ASCII stand-ins.
[[nodiscard]] std::vector<MarkupWarning> checkMarkup(const DocumentImage& image, bool utf8 = true, CodePage page = {});

}  // namespace selfdoc
