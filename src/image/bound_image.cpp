// Finding the document image bound into a self-displaying executable.
#include "image/bound_image.h"

#include <algorithm>
#include <cstring>

namespace selfdoc {

namespace {

constexpr uint8_t elfMagic[programMagicSize] = {0x7F, 'E', 'L', 'F'};

}  // namespace

// Byte i takes the bits from 8 * i up, so the order is little-endian whatever the host's own:
// 0x1234 gives 34 12 and six zeros.
std::array<uint8_t, trailerSize> boundTrailer(size_t imageSize) noexcept {
    std::array<uint8_t, trailerSize> t{};
    for (int i = 0; i < 8; ++i)
        t[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint64_t>(imageSize) >> (8 * i));
    // The array's ninth byte, the string's own terminator, is left out: eight bytes fill the
    // trailer.
    std::memcpy(t.data() + 8, trailerMagic, 8);
    return t;
}

BoundLookup findBoundImage(std::span<const uint8_t> head, std::span<const uint8_t> tail, size_t fileSize,
                           size_t maxImage) noexcept {
    BoundLookup r;
    if (head.size() < programMagicSize || std::memcmp(head.data(), elfMagic, programMagicSize) != 0) return r;
    r.kind = BoundLookup::Kind::NoDocument;
    // The size test on the file also keeps fileSize - trailerSize below from wrapping round.
    if (tail.size() != trailerSize || fileSize < trailerSize) return r;
    if (std::memcmp(tail.data() + 8, trailerMagic, 8) != 0) return r;
    uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = length << 8 | tail[static_cast<size_t>(i)];
    // Compared as 64 bits before the cast to size_t, and by subtraction, since length +
    // trailerSize could overflow on a forged length.
    if (length == 0 || length > maxImage || length > fileSize - trailerSize) return r;
    r.kind = BoundLookup::Kind::Bound;
    r.length = static_cast<size_t>(length);
    // A file of 1000 bytes with a length of 100 has its image at 884.
    r.offset = fileSize - trailerSize - r.length;
    return r;
}

BoundLookup findBoundImage(std::span<const uint8_t> file, size_t maxImage) noexcept {
    const std::span<const uint8_t> head = file.first(std::min(file.size(), programMagicSize));
    const std::span<const uint8_t> tail = file.size() >= trailerSize ? file.last(trailerSize) : file.first(0);
    return findBoundImage(head, tail, file.size(), maxImage);
}

}  // namespace selfdoc
