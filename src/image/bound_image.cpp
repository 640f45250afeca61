// Finding the document image bound into a self-displaying executable.
#include "image/bound_image.h"

#include <algorithm>
#include <cstring>

namespace selfdoc {

namespace {

// Writes and reads the trailer that marks a document image at the end of a program. boundTrailer
// packs it and findBoundImage unpacks it, so a change of layout must be made in both. The lookup
// needs only the file's two ends and its size, which the whole-file overload cuts out and passes
// on.
constexpr uint8_t elfMagic[programMagicSize] = {0x7F, 'E', 'L', 'F'};

}  // namespace

std::array<uint8_t, trailerSize> boundTrailer(size_t imageSize, CodePage page) noexcept {
    std::array<uint8_t, trailerSize> t{};
    const bool pc = page == CodePage();
    uint64_t value = static_cast<uint64_t>(imageSize);
    // The page number fills the top 16 bits, above a 48-bit length: 1000 bytes in page 850 give E8
    // 03 00 00 00 00 52 03.
    if (!pc) value |= static_cast<uint64_t>(page.number()) << 48;
    for (int i = 0; i < 8; ++i) t[static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    std::memcpy(t.data() + 8, pc ? trailerMagic : codePageTrailerMagic, 8);
    return t;
}

BoundLookup findBoundImage(std::span<const uint8_t> head, std::span<const uint8_t> tail, size_t fileSize,
                           size_t maxImage) noexcept {
    BoundLookup r;
    if (head.size() < programMagicSize || std::memcmp(head.data(), elfMagic, programMagicSize) != 0) return r;
    r.kind = BoundLookup::Kind::NoDocument;
    if (tail.size() != trailerSize || fileSize < trailerSize) return r;
    const bool pc = std::memcmp(tail.data() + 8, trailerMagic, 8) == 0;
    if (!pc && std::memcmp(tail.data() + 8, codePageTrailerMagic, 8) != 0) return r;
    uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = length << 8 | tail[static_cast<size_t>(i)];
    r.codePage = CodePage();
    if (!pc) {
        r.codePage = CodePage::numbered(static_cast<int>(length >> 48));
        length &= (uint64_t{1} << 48) - 1;
    }
    // The subtraction cannot wrap, as shorter files have returned above. codePage is already set
    // here, so callers must go by kind.
    if (length == 0 || length > maxImage || length > fileSize - trailerSize) return r;
    r.kind = BoundLookup::Kind::Bound;
    r.length = static_cast<size_t>(length);
    // With a 5016-byte file and length 1000, the image starts at 4000.
    r.offset = fileSize - trailerSize - r.length;
    return r;
}

BoundLookup findBoundImage(std::span<const uint8_t> file, size_t maxImage) noexcept {
    const std::span<const uint8_t> head = file.first(std::min(file.size(), programMagicSize));
    // last() needs that many bytes to be there; an empty tail fails the size check instead.
    const std::span<const uint8_t> tail = file.size() >= trailerSize ? file.last(trailerSize) : file.first(0);
    return findBoundImage(head, tail, file.size(), maxImage);
}

}  // namespace selfdoc
