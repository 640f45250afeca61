// The PC's sixteen text colours: as the ANSI colours a terminal's theme
// gives them, and as the VGA's own palette shows them.
#pragma once

#include <cstdint>

namespace selfdoc {

// PC colour index (black, blue, green, cyan, red, magenta, brown, light grey)
// to ANSI colour index; the bright colours 8-15 take the same order.
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
    uint8_t red, green, blue;
};

// clang-format off
constexpr Rgb vgaPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
// clang-format on
static_assert(sizeof vgaPalette / sizeof vgaPalette[0] == 16);

// A VGA colour as 0xRRGGBB.
constexpr uint32_t vgaRgb(int index) noexcept {
    const Rgb c = vgaPalette[index];
    return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}

}  // namespace selfdoc
