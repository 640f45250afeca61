// UTF-8 to code page 437.
#include "image/cp437_text.h"

#include "platform/cp437.h"

namespace selfdoc {

namespace {

// The CP437 byte for a Unicode character, or -1. ASCII maps to itself.
int unicodeToCp437(char32_t c) noexcept {
    if (c < 0x80) return static_cast<int>(c);
    if (std::optional<uint8_t> b = upperByteFor(c)) return *b;
    // The PC glyphs of the control codes, as authors may write them.
    for (int b = 0x01; b < 0x20; ++b)
        if (cp437ToUnicode(static_cast<uint8_t>(b)) == c) return b;
    if (c == U'\u2302') return 0x7F;
    return -1;
}

}  // namespace

Cp437Conversion utf8ToCp437(std::span<const uint8_t> in, std::span<uint8_t> out) noexcept {
    Cp437Conversion r;
    size_t line = 1, column = 1;
    size_t i = 0;
    while (i < in.size()) {
        uint8_t b = in[i];
        char32_t c = 0;
        size_t extra = 0;
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            c = b & 0x1F, extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            c = b & 0x0F, extra = 2;
        } else if (b >= 0xF0 && b <= 0xF4) {
            c = b & 0x07, extra = 3;
        } else {
            extra = 99;
        }
        bool bad = extra == 99 || i + extra >= in.size();
        for (size_t k = 1; !bad && k <= extra; ++k) {
            if ((in[i + k] & 0xC0) != 0x80)
                bad = true;
            else
                c = c << 6 | (in[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not characters.
        if (!bad && ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
                     (c >= 0xD800 && c <= 0xDFFF)))
            bad = true;
        int mapped = bad ? -1 : unicodeToCp437(c);
        if (mapped < 0) {
            r.ok = false;
            r.line = line;
            r.column = column;
            r.malformed = bad;
            r.character = bad ? 0 : c;
            return r;
        }
        out[r.length++] = static_cast<uint8_t>(mapped);
        i += extra + 1;
        if (b == 0x0A) {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return r;
}

}  // namespace selfdoc
