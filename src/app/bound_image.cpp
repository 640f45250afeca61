// Finding the document image in a file, plain or bound to a viewer.
#include "app/bound_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/file_reading.h"
#include "image/image_layout.h"

namespace selfdoc {

namespace {

// Loops because pread may return fewer bytes than asked, and retries when a signal interrupts it.
// End of file before size bytes counts as failure, so true means the whole range was filled. pread
// leaves the descriptor's offset alone, which lets readDocument look at the first bytes and still
// hand the same descriptor to readAllBounded for a read from where it stood.
bool readAt(int fd, uint8_t* into, size_t size, off_t at) {
    size_t have = 0;
    while (have < size) {
        ssize_t n = pread(fd, into + have, size - have, at + static_cast<off_t>(have));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        have += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::vector<uint8_t> boundTrailer(size_t imageSize) {
    std::vector<uint8_t> t(trailerSize);
    // Lowest byte first: a size of 300 (0x012C) is stored as 2C 01 and six zero bytes.
    for (int i = 0; i < 8; ++i) t[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint64_t>(imageSize) >> (8 * i));
    std::memcpy(t.data() + 8, trailerMagic, 8);
    return t;
}

std::optional<size_t> boundImageOffset(std::span<const uint8_t> tail, size_t fileSize, size_t maxImage) noexcept {
    if (tail.size() != trailerSize || fileSize < trailerSize) return std::nullopt;
    if (std::memcmp(tail.data() + 8, trailerMagic, 8) != 0) return std::nullopt;
    uint64_t length = 0;
    // Starts at the highest byte, undoing boundTrailer's order: 2C 01 00... gives 300 again.
    for (int i = 7; i >= 0; --i) length = length << 8 | tail[static_cast<size_t>(i)];
    // The length comes from the file, so it is bounded before use. The last test also keeps the
    // subtraction below from wrapping, as the size test above does for this one. With a file of
    // 1000 bytes and a length of 300, the image starts at 1000 - 16 - 300 = 684.
    if (length == 0 || length > maxImage || length > fileSize - trailerSize) return std::nullopt;
    return fileSize - trailerSize - static_cast<size_t>(length);
}

namespace {

// The image in a self-displaying executable's bytes, found from its trailer.
void takeBoundImage(DocumentRead& r, std::vector<uint8_t>& program) {
    std::optional<size_t> at;
    if (program.size() >= trailerSize)
        at = boundImageOffset(std::span<const uint8_t>(program.data() + program.size() - trailerSize, trailerSize),
                              program.size(), layout::maxFileSize);
    if (!at) {
        r.error = "is a program with no document bound to it";
        return;
    }
    r.bytes.assign(program.begin() + static_cast<std::ptrdiff_t>(*at), program.end() - trailerSize);
    r.ok = true;
    r.bound = true;
    r.viewerSize = *at;
}

// A pipe, FIFO or device: read whole, up to the cap, then looked at as a file
// would be.
DocumentRead readStream(int fd) {
    DocumentRead r;
    // A stream can't be read at an offset, so the trailer can be found only once everything is in
    // memory.
    FileRead all = readAllBounded(fd, streamLimit);
    if (!all.ok) {
        r.error = all.error;
    } else if (all.truncated) {
        r.error = "holds more than " + std::to_string(streamLimit >> 20) +
                  " MiB, more than any document image or self-displaying executable";
    } else if (all.bytes.size() >= 4 && std::memcmp(all.bytes.data(), "\x7f" "ELF", 4) == 0) {
        takeBoundImage(r, all.bytes);
    } else {
        // As from a file: the image's own fields say how much of it counts.
        if (all.bytes.size() > layout::maxFileSize) all.bytes.resize(layout::maxFileSize);
        r.bytes = std::move(all.bytes);
        r.ok = true;
    }
    return r;
}

}  // namespace

DocumentRead readDocument(const std::string& path) {
    DocumentRead r;
    int fd = openForReading(path, r.error);
    if (fd < 0) return r;
    struct stat st {};
    // A failed fstat also takes the stream path, since st_size can't be relied on then.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        r = readStream(fd);
        if (fd != STDIN_FILENO) close(fd);
        return r;
    }
    // A regular file: an executable's viewer is passed over, not read.
    uint8_t magic[4] = {};
    // The literal is split because a hex escape takes every hex digit after it, and the E would
    // become part of it.
    const bool elf = st.st_size >= 4 && readAt(fd, magic, 4, 0) && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
    if (!elf) {
        FileRead plain = readAllBounded(fd, layout::maxFileSize);
        if (fd != STDIN_FILENO) close(fd);
        r.ok = plain.ok;
        r.error = plain.error;
        r.bytes = std::move(plain.bytes);
        return r;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    uint8_t tail[trailerSize];
    std::optional<size_t> at;
    if (size >= trailerSize && readAt(fd, tail, trailerSize, static_cast<off_t>(size - trailerSize)))
        at = boundImageOffset(tail, size, layout::maxFileSize);
    if (!at) {
        if (fd != STDIN_FILENO) close(fd);
        r.error = "is a program with no document bound to it";
        return r;
    }
    // What is left between the viewer and the trailer: 1000 - 16 - 684 = 300 bytes, never zero
    // because boundImageOffset refuses an empty image.
    r.bytes.resize(size - trailerSize - *at);
    if (!readAt(fd, r.bytes.data(), r.bytes.size(), static_cast<off_t>(*at))) {
        r.error = std::strerror(errno ? errno : EIO);
        // Drops a partly filled buffer, so a failed read hands back no bytes.
        r.bytes.clear();
    } else {
        r.ok = true;
        r.bound = true;
        r.viewerSize = *at;
    }
    if (fd != STDIN_FILENO) close(fd);
    return r;
}

}  // namespace selfdoc
