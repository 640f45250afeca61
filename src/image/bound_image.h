// Self-displaying executables: the viewer program, the document image after
// it, and a trailer at the very end that says how long the image is.
//
//   [ viewer (ELF) ][ image ][ length: 8 bytes, little-endian ][ "SDOCBND1" ]
//
// or, for a document written in another code page than 437, which the
// image cannot say:
//
//   [ viewer (ELF) ][ image ][ length: 6 bytes ][ code page: 2 bytes ][ "SDOCBND2" ]
//
// Functions over bytes only: the programs read the file, the page hands
// over what it holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/code_page.h"

namespace selfdoc {

constexpr size_t trailerSize = 16;
constexpr char trailerMagic[9] = "SDOCBND1";
constexpr char codePageTrailerMagic[9] = "SDOCBND2";
// A file starts with this many bytes that say whether it is a program.
constexpr size_t programMagicSize = 4;

// The trailer for an image of this many bytes written in this code page.
[[nodiscard]] std::array<uint8_t, trailerSize> boundTrailer(size_t imageSize, CodePage page = {}) noexcept;

// What a file holds, told from its first programMagicSize bytes (head) and
// its last trailerSize bytes (tail).
struct BoundLookup {
    enum class Kind : uint8_t {
        NotAProgram,  // not an executable: the file itself is the image
        NoDocument,   // an executable without a document bound to it
        Bound,        // a self-displaying executable: the image at [offset, offset + length)
    };
    Kind kind = Kind::NotAProgram;
    size_t offset = 0;
    size_t length = 0;
    // What the trailer records; a code page selfdoc does not know is none.
    std::optional<CodePage> codePage;
};
// The image bound into a file of fileSize bytes; one longer than maxImage
// is none.
[[nodiscard]] BoundLookup findBoundImage(std::span<const uint8_t> head, std::span<const uint8_t> tail, size_t fileSize,
                                         size_t maxImage) noexcept;
// The same over the whole file's bytes.
[[nodiscard]] BoundLookup findBoundImage(std::span<const uint8_t> file, size_t maxImage) noexcept;

}  // namespace selfdoc
