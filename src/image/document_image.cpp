// Loading and checking a document image.
#include "image/document_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace selfdoc {

using namespace layout;

// The checks stand in an order where the earlier ones make the later reads possible: the fixed
// fields, then the text, the table's place and at last its entries. The segment is overwritten
// before most of them run, so after a refusal the former document is gone and the new one must not
// be read.
ImageProblem DocumentImage::load(std::span<const uint8_t> file) noexcept {
    // Clears what an earlier load left, so addresses the file does not reach read as zero.
    memory_.fill(0);
    if (file.size() < 2 || file[0] != 'M' || file[1] != 'Z') return {ImageError::NoSignature};
    if (file.size() < fixedFieldsEnd) return {ImageError::TooShort, static_cast<uint32_t>(file.size()), fixedFieldsEnd};

    // Bytes past the segment cannot be part of the image; a file may still
    // carry them (a trailer, say), and the checks below decide.
    size_t imageBytes = std::min<size_t>(file.size(), maxFileSize) - headerSize;
    std::memcpy(memory_.data() + imageBase, file.data() + headerSize, imageBytes);
    const uint64_t fileSize = file.size();

    // Widened to 32 bits, like the two table fields below, so that the sums can pass 64 KB and be
    // caught instead of wrapping.
    const uint32_t length = textLength();
    if (layout::text + length > segmentSize) return {ImageError::TextPastSegment, length};
    if (fileOffset(layout::text) + length > fileSize)
        return {ImageError::TextOutsideFile, length, static_cast<uint32_t>(fileSize)};

    const uint32_t entries = entryCount();
    const uint32_t table = lineTableAddress();
    // The smallest table has one line's start and the end entry. A count of 0 would also make
    // lineCount wrap to 65535.
    if (entries < 2) return {ImageError::NoLines, entries};
    // This has to come before word(table) is read, as word does not check its address. A table at
    // 0xFFF0 with 16 entries would end at 0x10010 and is refused.
    if (table + 2 * entries > segmentSize) return {ImageError::TablePastSegment, entries, table};
    // The lower bound is tested first because the subtraction is unsigned.
    if (table < imageBase || table - fileToImage + 2 * entries > fileSize)
        return {ImageError::TableOutsideFile, entries, table};

    uint32_t previous = word(table);
    if (previous != layout::text) return {ImageError::FirstEntryNotText, previous};
    for (uint32_t i = 1; i < entries; ++i) {
        uint32_t entry = word(table + 2 * i);
        // Equal entries are refused too, so a line has at least one byte.
        if (entry <= previous) return {ImageError::EntriesNotIncreasing, i, i - 1};
        previous = entry;
    }
    // After the loop previous holds the last entry.
    if (previous != table) return {ImageError::LastEntryNotTable, previous, table};
    return {};
}

// Valid indexes run from 0 to lineCount(), the last being the end entry.
uint16_t DocumentImage::lineStart(int i) const noexcept {
    if (i < 0 || i >= entryCount()) {
#ifdef SELFDOC_CHECKED_READS
        // Checked builds (sanitizers, fuzzers): a reader asking for an entry
        // that is not in the table is a fault, not a line.
        std::fprintf(stderr, "line table read outside the table: entry %d of %d\n", i, entryCount());
        std::abort();
#endif
        // At this position byteAt gives a CR, so a reader sees an empty line.
        return textLength();
    }
    // Entries are segment addresses; taking off the text's start makes entry 0 position 0.
    return static_cast<uint16_t>(word(lineTableAddress() + 2u * static_cast<uint32_t>(i)) - layout::text);
}

// The meaning of first and second depends on the error and must match what load put there. A
// message longer than size - 1 characters is cut short but still terminated.
void describeProblem(const ImageProblem& p, char* buffer, size_t size) noexcept {
    switch (p.error) {
    case ImageError::None:
        std::snprintf(buffer, size, "no problem");
        break;
    case ImageError::NoSignature:
        std::snprintf(buffer, size, "not a document image (it does not begin with \"MZ\")");
        break;
    case ImageError::TooShort:
        std::snprintf(buffer, size, "too short for a document image (%u bytes; the fixed fields need %u)", p.first,
                      p.second);
        break;
    case ImageError::TextOutsideFile:
        std::snprintf(buffer, size, "the text (%u bytes from offset 0x%04X) runs past the end of the file (%u bytes)",
                      p.first, fileOffset(layout::text), p.second);
        break;
    case ImageError::TextPastSegment:
        std::snprintf(buffer, size, "the text (%u bytes from address 0x%04X) runs past the 64 KB segment", p.first,
                      layout::text);
        break;
    case ImageError::TableOutsideFile:
        std::snprintf(buffer, size, "the line table (%u entries at address 0x%04X) lies outside the file", p.first,
                      p.second);
        break;
    case ImageError::TablePastSegment:
        std::snprintf(buffer, size, "the line table (%u entries at address 0x%04X) runs past the 64 KB segment",
                      p.first, p.second);
        break;
    case ImageError::FirstEntryNotText:
        std::snprintf(buffer, size, "line table entry 0 is 0x%04X, not the text's start 0x%04X", p.first, layout::text);
        break;
    case ImageError::EntriesNotIncreasing:
        std::snprintf(buffer, size, "line table entry %u does not come after entry %u", p.first, p.second);
        break;
    case ImageError::LastEntryNotTable:
        std::snprintf(buffer, size, "the last line table entry is 0x%04X, not the table's own address 0x%04X", p.first,
                      p.second);
        break;
    case ImageError::NoLines:
        // The figure is the count of entries, which is 1 when just the end entry is there.
        std::snprintf(buffer, size, "the document has no lines (line table entry count %u)", p.first);
        break;
    }
}

}  // namespace selfdoc
