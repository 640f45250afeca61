// Which code page a document's text was written for, told from the text
// alone (the format has no field for it).
//
// Every word holding a byte from 0x80 up is read in each code page. A word
// of two letters or more that reads as letters of one script in one case
// (small, capitals, or a capital and then small) scores its letters there:
// two each that its languages use most, else one, and one each in a word of
// capitals alone. One that does not read so costs two a byte. A word of one
// letter, one of accented Latin letters alone, and one drawn with nothing
// but code page 437's lines and blocks count for none. The highest score
// wins; a tie goes to 437, then to the national code pages before the
// multilingual 850. So box drawing and plain English stay 437, and the
// Cyrillic and the Greek code pages, which share their letters, are told
// apart by where each keeps its capitals.
#pragma once

#include <cstdint>
#include <span>

#include "platform/code_page.h"

namespace selfdoc {

[[nodiscard]] CodePage guessCodePage(std::span<const uint8_t> text) noexcept;

}  // namespace selfdoc
