// BIOS text-mode video semantics over the emulated screen.
#include "platform/emulated_pc.h"

#include <algorithm>

namespace selfdoc {

namespace {
// Both bounds are inclusive, like the edges of CellRect, so heights and widths worked out from
// them need a + 1.
constexpr uint8_t lastRow = screenRows - 1;
constexpr uint8_t lastCol = screenColumns - 1;
}  // namespace

EmulatedPc::EmulatedPc(uint8_t videoMode) noexcept : videoMode_(videoMode) { screen_.fill(Cell{' ', attr::normal}); }

// The position is stored unchecked. With the cursor off the screen, writeCharAttr writes nothing,
// while teletype pulls it back to the edge before storing a character.
void EmulatedPc::setCursor(uint8_t row, uint8_t col) noexcept { cursor_ = CursorPosition{row, col}; }

void EmulatedPc::scrollUp(uint8_t lines, uint8_t blankAttr, CellRect rect) noexcept {
    scroll(true, lines, blankAttr, rect);
}

void EmulatedPc::scrollDown(uint8_t lines, uint8_t blankAttr, CellRect rect) noexcept {
    scroll(false, lines, blankAttr, rect);
}

// The rectangle is clamped to the screen and an inverted one is ignored; a
// line count of 0, or one at least the rectangle's height, blanks it whole.
void EmulatedPc::scroll(bool up, uint8_t lines, uint8_t blankAttr, CellRect rect) noexcept {
    int top = rect.top, bottom = std::min<int>(rect.bottom, lastRow);
    int left = rect.left, right = std::min<int>(rect.right, lastCol);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    // With n equal to the height, every source row falls outside the rectangle, so the loop below
    // blanks it all.
    int n = (lines == 0 || lines >= height) ? height : lines;
    const Cell blank{0x20, blankAttr};
    const int width = right - left + 1;
    // Rows are filled starting from the edge the text moves towards, so each source row is read
    // before it is overwritten. Scrolling rows 0-24 up by 1, row 0 takes row 1 first, and row 24
    // comes last and is blanked, as row 25 is outside.
    for (int k = 0; k < height; ++k) {
        int row = up ? top + k : bottom - k;
        int from = up ? row + n : row - n;
        bool fromInside = up ? from <= bottom : from >= top;
        Cell* to = &screen_.at(row, left);
        if (fromInside)
            std::copy_n(&screen_.at(from, left), width, to);
        else
            std::fill_n(to, width, blank);
    }
    // Only a scroll that kept some rows is logged. Once the log is full, later scrolls are dropped
    // and the flag marks the log as incomplete.
    if (n < height) {
        if (scrolls_.count < scrollLogCapacity)
            scrolls_.records[scrolls_.count++] =
                ScrollRecord{up, static_cast<uint8_t>(n), blankAttr,
                             CellRect{static_cast<uint8_t>(top), static_cast<uint8_t>(left),
                                      static_cast<uint8_t>(bottom), static_cast<uint8_t>(right)}};
        else
            scrolls_.overflowed = true;
    }
    screenChanged();
}

void EmulatedPc::writeCharAttr(uint8_t ch, uint8_t attr, uint16_t count) noexcept {
    if (cursor_.row > lastRow || cursor_.col > lastCol) return;
    int index = cursor_.row * screenColumns + cursor_.col;
    // The run carries on over row ends and stops at the screen's last cell: 5 characters from row
    // 0, column 78 fill two cells there and three in row 1. The cursor stays put.
    int end = std::min<int>(index + count, TextScreen::cellCount);
    for (int i = index; i < end; ++i) screen_.at(i / screenColumns, i % screenColumns) = Cell{ch, attr};
    screenChanged();
}

// Moves to the next row; at the bottom the whole screen scrolls up, the new
// row taking the attribute of the cell under the cursor.
void EmulatedPc::advanceLine() noexcept {
    if (cursor_.row < lastRow) {
        ++cursor_.row;
        return;
    }
    // Read before the scroll, which would move another row's attribute into this cell.
    uint8_t attr = screen_.at(lastRow, std::min<int>(cursor_.col, lastCol)).attribute;
    scroll(true, 1, attr, CellRect{0, 0, lastRow, lastCol});
}

void EmulatedPc::teletype(uint8_t ch) noexcept {
    switch (ch) {
    case ctl::bel:
        bell();
        return;
    case ctl::bs:
        // Backspace only moves the cursor, erasing nothing, and stops at column 0.
        if (cursor_.col > 0) --cursor_.col;
        return;
    case ctl::cr:
        cursor_.col = 0;
        return;
    case ctl::lf:
        advanceLine();
        return;
    default:
        break;
    }
    if (cursor_.row > lastRow) cursor_.row = lastRow;
    if (cursor_.col > lastCol) cursor_.col = lastCol;
    // Only the character changes; the cell keeps its attribute.
    screen_.at(cursor_.row, cursor_.col).character = ch;
    screenChanged();
    // Filling the last column wraps at once, so a character in the bottom right cell scrolls the
    // screen immediately.
    if (++cursor_.col > lastCol) {
        cursor_.col = 0;
        advanceLine();
    }
}

void EmulatedPc::storeVideoWord(uint16_t segment, uint16_t offset, uint16_t word) noexcept {
    uint16_t active = videoMode_ == videoMode::mono80 ? monoVideoSegment : colourVideoSegment;
    if (segment != active) return;
    // The low byte goes to the lower address, as on the PC: 0x0741 stores 0x41, then 0x07.
    screen_.storeByte(offset, static_cast<uint8_t>(word & 0xFF));
    screen_.storeByte(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(word >> 8));
    screenChanged();
}

// The retrace bit flips on every read, so both waits of a direct store end
// after a read or two.
uint8_t EmulatedPc::readPort(uint16_t port) noexcept {
    if (port != colourStatusPort && port != monoStatusPort) return 0xFF;
    retrace_ = !retrace_;
    return retrace_ ? 0x01 : 0x00;
}

void EmulatedPc::printString(std::span<const uint8_t> text) noexcept {
    for (uint8_t b : text) {
        if (b == '$') break;
        teletype(b);
    }
}

void EmulatedPc::terminate(uint8_t returnCode) noexcept {
    terminated_ = true;
    returnCode_ = returnCode;
}

EmulatedPc::ScrollLog EmulatedPc::takeScrolls() noexcept {
    // Copied before the reset, so each scroll is handed out once and the overflow mark starts
    // afresh.
    ScrollLog log = scrolls_;
    scrolls_ = ScrollLog{};
    return log;
}

}  // namespace selfdoc
