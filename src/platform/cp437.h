// Code page 437: every byte's glyph as a Unicode character, and an ASCII
// stand-in for terminals whose locale is not UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/code_page.h"

namespace selfdoc {

// NUL and 0x20 show as blanks; 0x01-0x1F and 0x7F show their PC glyphs.
[[nodiscard]] char32_t cp437ToUnicode(uint8_t byte) noexcept;
[[nodiscard]] char cp437ToAscii(uint8_t byte) noexcept;
// Writes the UTF-8 form of c into out (at least 4 bytes); returns its length.
int encodeUtf8(char32_t c, char* out) noexcept;
// Appends c to out in UTF-8.
void appendUtf8(std::string& out, char32_t c);
// Appends the glyph of a code page 437 byte to out in UTF-8.
inline void appendGlyph(std::string& out, uint8_t byte) { appendUtf8(out, cp437ToUnicode(byte)); }
// Appends the glyph of a byte in the given code page to out in UTF-8.
inline void appendGlyph(std::string& out, uint8_t byte, CodePage page) { appendUtf8(out, page.glyph(byte)); }
// The byte from 0x80 up whose glyph is c, if there is one.
[[nodiscard]] std::optional<uint8_t> upperByteFor(char32_t c) noexcept;

}  // namespace selfdoc
