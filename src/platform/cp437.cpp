// Code page 437 by its chart, and UTF-8.
#include "platform/cp437.h"

#include "platform/code_page.h"

namespace selfdoc {


char32_t cp437ToUnicode(uint8_t byte) noexcept { return CodePage().glyph(byte); }

char cp437ToAscii(uint8_t byte) noexcept { return CodePage().ascii(byte); }

void appendUtf8(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, static_cast<size_t>(encodeUtf8(c, bytes)));
}

std::optional<uint8_t> upperByteFor(char32_t c) noexcept { return CodePage().upperByteFor(c); }

int encodeUtf8(char32_t c, char* out) noexcept {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

}  // namespace selfdoc
