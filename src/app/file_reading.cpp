// Bounded whole-file reads for the command-line tools.
#include "app/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace selfdoc {

// Checks what the opened descriptor refers to, then reads it into a buffer one byte larger than
// the limit, which shows whether more was there.
FileRead readFileBounded(const std::string& path, size_t limit) {
    FileRead r;
    const bool standardInput = path == "-";
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before fstat could refuse
    // it. The flag is cleared again once the file is accepted.
    int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        r.error = std::strerror(errno);
        return r;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        r.error = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        r.error = "is a directory";
    } else if (!standardInput && !S_ISREG(st.st_mode)) {
        r.error = "is not a regular file";
    }
    if (!r.error.empty()) {
        if (!standardInput) close(fd);
        return r;
    }
    if (!standardInput) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    r.bytes.resize(limit + 1);
    size_t have = 0;
    while (have < r.bytes.size()) {
        ssize_t n = read(fd, r.bytes.data() + have, r.bytes.size() - have);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any byte came; it is tried again.
            if (errno == EINTR) continue;
            r.error = std::strerror(errno);
            if (!standardInput) close(fd);
            return r;
        }
        have += static_cast<size_t>(n);
    }
    if (!standardInput) close(fd);
    // With a limit of 4, five bytes read mean truncated, and four are kept.
    r.truncated = have > limit;
    r.bytes.resize(have > limit ? limit : have);
    r.ok = true;
    return r;
}

}  // namespace selfdoc
