// The 80 x 25 text screen of the emulated PC: (character, attribute) cells laid
// out as colour-adapter video memory lays them out, row after row.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc_services.h"

namespace selfdoc {

struct Cell {
    uint8_t character = 0x20;
    uint8_t attribute = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == 2, "a cell is one video-memory word");

class TextScreen {
public:
    static constexpr int cellCount = screenColumns * screenRows;

    [[nodiscard]] Cell& at(int row, int col) noexcept { return cells_[row * screenColumns + col]; }
    [[nodiscard]] const Cell& at(int row, int col) const noexcept { return cells_[row * screenColumns + col]; }
    [[nodiscard]] const std::array<Cell, cellCount>& cells() const noexcept { return cells_; }

    // Byte-wise access in video-memory order (character, then attribute).
    void storeByte(uint16_t offset, uint8_t value) noexcept {
        if (offset >= cellCount * 2) return;
        Cell& c = cells_[offset / 2];
        (offset % 2 == 0 ? c.character : c.attribute) = value;
    }

    void fill(Cell c) noexcept { cells_.fill(c); }

private:
    std::array<Cell, cellCount> cells_{};
};

}  // namespace selfdoc
