// The image writer behind selfdoc-make and the test fixtures.
#include "image/image_writer.h"

#include <cstring>
#include <string_view>

#include "dos/dos_viewer_block.h"

namespace selfdoc {

using namespace layout;

static_assert(dosViewerBlockSize == text - imageBase, "the block fills the image up to the text");

namespace {

void putWord(ImageFileBuffer& out, uint32_t offset, uint32_t value) {
    out[offset] = static_cast<uint8_t>(value & 0xFF);
    out[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void putImageWord(ImageFileBuffer& out, uint16_t address, uint32_t value) { putWord(out, fileOffset(address), value); }

void putBytes(ImageFileBuffer& out, uint32_t offset, std::string_view bytes) {
    std::memcpy(out.data() + offset, bytes.data(), bytes.size());
}

// The text as stored: lone LF becomes CR LF, and the last line gets an end.
template <typename Emit>
void convertText(std::span<const uint8_t> text, Emit emit) {
    uint8_t previous = 0;
    for (uint8_t b : text) {
        if (b == 0x0A && previous != 0x0D) emit(uint8_t{0x0D});
        emit(b);
        previous = b;
    }
    if (text.empty()) {
        emit(uint8_t{0x0D});
        emit(uint8_t{0x0A});
    } else if (previous != 0x0A) {
        if (previous != 0x0D) emit(uint8_t{0x0D});
        emit(uint8_t{0x0A});
    }
}

// The EXE header of an image of fileSize bytes: the program loads as one
// segment with the stack at its top, its code starting at FFF0:0100 (a
// program prefix below the block, as a .COM has).
void writeHeader(ImageFileBuffer& out, uint32_t fileSize) {
    const uint32_t imageParagraphs = (fileSize - headerSize + 15) / 16;
    putBytes(out, 0, "MZ");
    putWord(out, 0x02, fileSize % 512);
    putWord(out, 0x04, (fileSize + 511) / 512);
    putWord(out, 0x08, headerSize / 16);
    putWord(out, 0x0A, 0x1000 - imageParagraphs);
    putWord(out, 0x0C, 0xFFFF);
    putWord(out, 0x0E, 0xFFF0);
    putWord(out, 0x10, 0xFFFE);
    putWord(out, 0x14, 0x0100);
    putWord(out, 0x16, 0xFFF0);
    putWord(out, 0x18, 0x0040);
}

// The viewer block (start code, banner, the viewer) and the fields it reads:
// the starting colour and the title.
void writeBlock(ImageFileBuffer& out, std::span<const uint8_t> titleText, uint8_t startAttr, bool centred) {
    std::memcpy(out.data() + fileOffset(imageBase), dosViewerBlock.data(), dosViewerBlock.size());
    out[fileOffset(initialAttribute)] = startAttr;
    // Centred in the 80 shown bytes; an odd margin leaves the extra NUL on the right.
    const size_t margin = centred ? (titleShown - titleText.size()) / 2 : 0;
    if (!titleText.empty())
        std::memcpy(out.data() + fileOffset(layout::title) + margin, titleText.data(), titleText.size());
}

// The text as stored and its line table after it, with the three words
// that find them. Entry 0 is the text's start, and one more follows every
// LF; the last of them is the table's own address.
void writeText(ImageFileBuffer& out, std::span<const uint8_t> source, uint32_t length, uint32_t entries) {
    const uint32_t tableAddress = layout::text + length;
    putImageWord(out, textLengthWord, length);
    putImageWord(out, entryCountWord, entries);
    putImageWord(out, tableAddressWord, tableAddress);
    uint32_t at = fileOffset(layout::text);
    uint32_t entryAt = tableAddress - fileToImage;
    putWord(out, entryAt, layout::text);
    convertText(source, [&](uint8_t b) {
        out[at++] = b;
        if (b == 0x0A) {
            entryAt += 2;
            putWord(out, entryAt, at + fileToImage);
        }
    });
}

}  // namespace

ImageWriteResult writeImage(std::span<const uint8_t> source, std::span<const uint8_t> titleText, uint8_t startAttr,
                            ImageFileBuffer& out, bool centred) noexcept {
    ImageWriteResult result;
    if (titleText.size() > titleShown) {
        result.error = WriteError::TitleTooLong;
        return result;
    }
    // The stored text's length and lines, measured before anything is written.
    uint32_t length = 0, lines = 0;
    convertText(source, [&](uint8_t b) {
        ++length;
        if (b == 0x0A) ++lines;
    });
    result.textLength = length;
    result.lineCount = lines;
    const uint32_t entries = lines + 1;
    const uint32_t imageEnd = layout::text + length + 2 * entries;
    if (imageEnd > segmentSize) {
        result.error = WriteError::TextTooLarge;
        result.needed = imageEnd - layout::text;
        result.available = segmentSize - layout::text;
        return result;
    }
    out.fill(0);
    result.fileSize = imageEnd - fileToImage;
    writeHeader(out, result.fileSize);
    writeBlock(out, titleText, startAttr, centred);
    writeText(out, source, length, entries);
    return result;
}

}  // namespace selfdoc
