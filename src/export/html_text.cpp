// Text escaped for HTML.
#include "export/html_text.h"

#include "platform/cp437.h"

namespace selfdoc {

namespace {

// The reference that stands for c, or nothing for a character that stands
// for itself.
std::string_view referenceFor(char32_t c) noexcept {
    switch (c) {
    case U'&':
        return "&amp;";
    case U'<':
        return "&lt;";
    case U'>':
        return "&gt;";
    case U'"':
        return "&quot;";
    case U'\'':
        return "&#39;";
    default:
        return {};
    }
}

}  // namespace

void appendHtml(std::string& out, char32_t c) {
    const std::string_view reference = referenceFor(c);
    if (reference.empty())
        appendUtf8(out, c);
    else
        out += reference;
}

// The five are ASCII, which no byte of a longer UTF-8 character is.
std::string htmlText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        const std::string_view reference = referenceFor(static_cast<unsigned char>(c));
        if (reference.empty())
            out += c;
        else
            out += reference;
    }
    return out;
}

}  // namespace selfdoc
