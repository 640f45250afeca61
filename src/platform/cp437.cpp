// Code page 437 by its chart, and UTF-8.
#include "platform/cp437.h"

#include <algorithm>
#include <iterator>

#include "platform/code_page.h"

namespace selfdoc {

// Answers the code page 437 questions by asking a default-constructed CodePage, and converts
// between code points and UTF-8 both ways. Appending goes through encodeUtf8, which picks the byte
// count from the value; decodeUtf8 reads one character and leaves the caller to advance by its
// length. Nothing is kept between calls.
char32_t cp437ToUnicode(uint8_t byte) noexcept { return CodePage().glyph(byte); }

char cp437ToAscii(uint8_t byte) noexcept { return CodePage().ascii(byte); }

void appendUtf8(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, static_cast<size_t>(encodeUtf8(c, bytes)));
}

std::optional<uint8_t> upperByteFor(char32_t c) noexcept { return CodePage().upperByteFor(c); }

bool hasEmojiForm(char32_t c) noexcept {
    // clang-format off
    static constexpr char32_t emojiCapable[] = {
        0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
        0x2195, 0x2194, 0x203C, 0x25B2, 0x25BC, 0x25BA, 0x25C4, 0x2191, 0x2193, 0x2192, 0x2190,
    };
    // clang-format on
    return std::find(std::begin(emojiCapable), std::end(emojiCapable), c) != std::end(emojiCapable);
}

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
        // 0x2665 becomes E2 99 A5: its top 4 bits, then two groups of 6.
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

Utf8Character decodeUtf8(std::span<const uint8_t> in, size_t i) noexcept {
    const uint8_t b = in[i];
    Utf8Character d;
    size_t extra = 0;
    // C0 and C1 could only begin overlong forms, and F5 up only values past 0x10FFFF, so they end
    // in the last branch with stray continuation bytes.
    if (b < 0x80) {
        d.c = b;
        return d;
    } else if (b >= 0xC2 && b <= 0xDF) {
        d.c = b & 0x1F, extra = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        d.c = b & 0x0F, extra = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
        d.c = b & 0x07, extra = 3;
    } else {
        d.malformed = true;
        return d;
    }
    // i + extra is the index of the last byte needed, so the loop below stays inside the span.
    if (i + extra >= in.size()) {
        d.malformed = true;
        return d;
    }
    for (size_t k = 1; k <= extra; ++k) {
        if ((in[i + k] & 0xC0) != 0x80) {
            d.malformed = true;
            return d;
        }
        // For C3 A9, 0x03 shifted left by 6 and joined with 0x29 gives 0xE9.
        d.c = d.c << 6 | (in[i + k] & 0x3F);
    }
    // Two-byte forms need no overlong test, as a lead of C2 already gives at least 0x80. A
    // malformed result keeps length 1, so a caller stepping by length still moves on.
    if ((extra == 2 && d.c < 0x800) || (extra == 3 && (d.c < 0x10000 || d.c > 0x10FFFF)) ||
        (d.c >= 0xD800 && d.c <= 0xDFFF))
        d.malformed = true;
    else
        d.length = extra + 1;
    return d;
}

}  // namespace selfdoc
