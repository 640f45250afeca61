// Code page 437: every byte's glyph as a Unicode character, and an ASCII
// stand-in for terminals whose locale is not UTF-8; and UTF-8 itself, read
// and written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace selfdoc {

// NUL and 0x20 show as blanks; 0x01-0x1F and 0x7F show their PC glyphs.
[[nodiscard]] char32_t cp437ToUnicode(uint8_t byte) noexcept;
[[nodiscard]] char cp437ToAscii(uint8_t byte) noexcept;
// Writes the UTF-8 form of c into out (at least 4 bytes); returns its length.
int encodeUtf8(char32_t c, char* out) noexcept;
// Appends c to out in UTF-8.
void appendUtf8(std::string& out, char32_t c);

// One UTF-8 character: its value and length in bytes, or malformed (with
// length 1) for an overlong form, a surrogate, a value past Unicode, a
// byte that begins no character, or a character cut short.
struct Utf8Character {
    char32_t c = 0;
    size_t length = 1;
    bool malformed = false;
};
// The character that begins at bytes[at] (at < bytes.size()).
[[nodiscard]] Utf8Character decodeUtf8(std::span<const uint8_t> bytes, size_t at) noexcept;
[[nodiscard]] inline Utf8Character decodeUtf8(std::string_view text, size_t at) noexcept {
    return decodeUtf8({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, at);
}
// Appends the glyph of a code page 437 byte to out in UTF-8.
inline void appendGlyph(std::string& out, uint8_t byte) { appendUtf8(out, cp437ToUnicode(byte)); }
// Appends the glyph of a byte in the given code page to out in UTF-8.
inline void appendGlyph(std::string& out, uint8_t byte, CodePage page) { appendUtf8(out, page.glyph(byte)); }
// Whether c is a glyph that some systems draw as an emoji unless a text
// presentation selector (U+FE0E) follows it: the page and the element put
// one after each.
[[nodiscard]] bool hasEmojiForm(char32_t c) noexcept;
// The byte from 0x80 up whose glyph is c, if there is one.
[[nodiscard]] std::optional<uint8_t> upperByteFor(char32_t c) noexcept;

}  // namespace selfdoc
