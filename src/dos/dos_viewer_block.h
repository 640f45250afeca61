// The DOS viewer block: the 8086 viewer assembled from src/dos, the bytes at
// image addresses 0x0100-0x1767 of every image selfdoc-make writes. The
// build assembles it from source and generates the array.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace selfdoc {

constexpr size_t dosViewerBlockSize = 0x1668;
extern const std::array<uint8_t, dosViewerBlockSize> dosViewerBlock;

// The image address just past the working data the block keeps, zero in the
// file, at the bottom of its stack region; the stack has the rest.
extern const uint16_t dosViewerWorkDataEnd;

}  // namespace selfdoc
