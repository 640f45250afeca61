// Writing a document image from text: the executable header, the DOS viewer
// block (start code, console banner and the 8086 viewer), the initial
// attribute, the centred title, the three words, the text with CR LF line
// ends and its line table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/image_layout.h"

namespace selfdoc {

enum class WriteError { None, TitleTooLong, TextTooLarge };

struct ImageWriteResult {
    WriteError error = WriteError::None;
    uint32_t fileSize = 0;    // bytes of the image file written
    uint32_t textLength = 0;  // after line ends were made CR LF
    uint32_t lineCount = 0;
    uint32_t needed = 0;     // TextTooLarge: bytes of segment the image would need
    uint32_t available = 0;  // TextTooLarge: bytes of segment there are
};

using ImageFileBuffer = std::array<uint8_t, layout::maxFileSize>;

// The text's lone LF line ends become CR LF, and a last line without an end
// gets one; an empty text becomes one empty line. title holds at most 80 bytes,
// stored centred, or from the area's start when centred is false.
[[nodiscard]] ImageWriteResult writeImage(std::span<const uint8_t> text, std::span<const uint8_t> title,
                                          uint8_t initialAttribute, ImageFileBuffer& out, bool centred = true) noexcept;

}  // namespace selfdoc
