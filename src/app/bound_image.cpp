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
    for (int i = 0; i < 8; ++i) t[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint64_t>(imageSize) >> (8 * i));
    std::memcpy(t.data() + 8, trailerMagic, 8);
    return t;
}

std::optional<size_t> boundImageOffset(std::span<const uint8_t> tail, size_t fileSize, size_t maxImage) noexcept {
    if (tail.size() != trailerSize || fileSize < trailerSize) return std::nullopt;
    if (std::memcmp(tail.data() + 8, trailerMagic, 8) != 0) return std::nullopt;
    uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = length << 8 | tail[static_cast<size_t>(i)];
    if (length == 0 || length > maxImage || length > fileSize - trailerSize) return std::nullopt;
    return fileSize - trailerSize - static_cast<size_t>(length);
}

DocumentRead readDocument(const std::string& path) {
    DocumentRead r;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        r.error = std::strerror(errno);
        return r;
    }
    struct stat st {};
    uint8_t magic[4] = {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool elf = regular && st.st_size >= 4 && readAt(fd, magic, 4, 0) && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
    if (!elf) {
        close(fd);
        FileRead plain = readFileBounded(path, layout::maxFileSize);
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
        close(fd);
        r.error = "is a program with no document bound to it";
        return r;
    }
    r.bytes.resize(size - trailerSize - *at);
    if (!readAt(fd, r.bytes.data(), r.bytes.size(), static_cast<off_t>(*at))) {
        r.error = std::strerror(errno ? errno : EIO);
        r.bytes.clear();
    } else {
        r.ok = true;
        r.bound = true;
        r.viewerSize = *at;
    }
    close(fd);
    return r;
}

}  // namespace selfdoc
