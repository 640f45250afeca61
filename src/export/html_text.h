// Text escaped for HTML: the one escaping of every page and index selfdoc
// writes, for text and for attribute values in either kind of quotes.
#pragma once

#include <string>
#include <string_view>

namespace selfdoc {

// Appends c to out in UTF-8, the five characters that mean something to
// HTML (& < > " ') as their references.
void appendHtml(std::string& out, char32_t c);

// UTF-8 text escaped the same way: its bytes as they are, but for those five.
[[nodiscard]] std::string htmlText(std::string_view utf8);

}  // namespace selfdoc
