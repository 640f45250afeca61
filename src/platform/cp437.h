// Code page 437: every byte's glyph as a Unicode character, and an ASCII
// stand-in for terminals whose locale is not UTF-8.
#pragma once

#include <cstdint>

namespace selfdoc {

// NUL and 0x20 show as blanks; 0x01-0x1F and 0x7F show their PC glyphs.
[[nodiscard]] char32_t cp437ToUnicode(uint8_t byte) noexcept;
[[nodiscard]] char cp437ToAscii(uint8_t byte) noexcept;
// Writes the UTF-8 form of c into out (at least 4 bytes); returns its length.
int encodeUtf8(char32_t c, char* out) noexcept;

}  // namespace selfdoc
