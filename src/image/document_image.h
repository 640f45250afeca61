// The document image: the program file's bytes placed in a 64 KB segment as
// DOS would load them, with the accessors the viewer reads the text through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/image_layout.h"

namespace selfdoc {

enum class ImageError {
    None,
    NoSignature,
    TooShort,
    TextOutsideFile,
    TextPastSegment,
    TableOutsideFile,
    TablePastSegment,
    FirstEntryNotText,
    EntriesNotIncreasing,
    LastEntryNotTable,
    NoLines,
};

// Why an image was refused, with the figures the message names.
struct ImageProblem {
    ImageError error = ImageError::None;
    uint32_t first = 0;
    uint32_t second = 0;
    explicit operator bool() const noexcept { return error != ImageError::None; }
};

// One line saying what is wrong, e.g. for "selfdoc: FILE: <this>".
void describeProblem(const ImageProblem& problem, char* buffer, size_t size) noexcept;

class DocumentImage {
public:
    // Places the file's bytes in the segment and checks every field a reader
    // follows: after a successful load no line, position or length leads
    // outside the text or the line table.
    [[nodiscard]] ImageProblem load(std::span<const uint8_t> file) noexcept;

    [[nodiscard]] uint16_t textLength() const noexcept { return word(layout::textLengthWord); }
    [[nodiscard]] uint16_t entryCount() const noexcept { return word(layout::entryCountWord); }
    [[nodiscard]] uint16_t lineCount() const noexcept { return entryCount() - 1; }
    [[nodiscard]] uint16_t lineTableAddress() const noexcept { return word(layout::tableAddressWord); }

    // Text position of line i's first byte; for the end entry, the text length.
    [[nodiscard]] uint16_t lineStart(int i) const noexcept;
    // The text byte at pos. Past the text it reads as CR, so that a line that
    // lacks its end stops there.
    [[nodiscard]] uint8_t byteAt(uint32_t pos) const noexcept {
        return pos < textLength() ? memory_[layout::text + pos] : 0x0D;
    }
    [[nodiscard]] std::span<const uint8_t> title() const noexcept {
        return {memory_.data() + layout::title, layout::titleSize};
    }
    [[nodiscard]] uint8_t initialAttribute() const noexcept { return memory_[layout::initialAttribute]; }
    [[nodiscard]] std::span<const uint8_t> text() const noexcept {
        return {memory_.data() + layout::text, textLength()};
    }

private:
    [[nodiscard]] uint16_t word(uint32_t address) const noexcept {
        return static_cast<uint16_t>(memory_[address] | memory_[address + 1] << 8);
    }

    std::array<uint8_t, layout::segmentSize> memory_{};
};

}  // namespace selfdoc
