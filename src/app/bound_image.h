// Self-displaying executables: the viewer program, the document image after
// it, and a trailer at the very end that says how long the image is.
//
//   [ viewer (ELF) ][ image ][ length: 8 bytes, little-endian ][ "SDOCBND1" ]
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace selfdoc {

constexpr size_t trailerSize = 16;
constexpr char trailerMagic[9] = "SDOCBND1";

// The trailer for an image of this many bytes.
[[nodiscard]] std::vector<uint8_t> boundTrailer(size_t imageSize);

// Where the bound image lies in a file of fileSize bytes ending in tail (its
// last trailerSize bytes): the offset, or none without a trailer.
[[nodiscard]] std::optional<size_t> boundImageOffset(std::span<const uint8_t> tail, size_t fileSize,
                                                     size_t maxImage) noexcept;

struct DocumentRead {
    bool ok = false;
    std::string error;           // when !ok, e.g. "No such file or directory"
    std::vector<uint8_t> bytes;  // the image file's bytes
    bool bound = false;          // taken from a self-displaying executable
    size_t viewerSize = 0;       // bound: the bytes of the viewer before the image
};

// The most read from a pipe or other file that says nothing of its length:
// a self-displaying executable (the static viewer and an image of at most
// 64 KB) is a few megabytes.
constexpr size_t streamLimit = 16u << 20;

// An image file, or the image bound into a self-displaying executable; "-"
// is standard input. A pipe, FIFO or device is read whole, up to streamLimit.
[[nodiscard]] DocumentRead readDocument(const std::string& path);

}  // namespace selfdoc
