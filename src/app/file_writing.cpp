// Whole-file writes through a temporary file.
#include "app/file_writing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace selfdoc {

// Fills a temporary file in the target's own directory, sets its permissions, closes it and only
// then renames it, so that path gets complete contents in one step.
bool writeFileAtomically(const std::string& path, std::span<const uint8_t> data, mode_t mode, std::string& error) {
    std::string temp = path + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    auto giveUp = [&]() {
        // errno is saved first, because close and unlink may change it.
        error = std::strerror(errno);
        close(fd);
        unlink(temp.c_str());
        return false;
    };
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return giveUp();
        done += static_cast<size_t>(n);
    }
    // The mask can only be read by setting it, so it is put back at once. mkstemp gives the owner
    // access alone; 0666 under a mask of 022 becomes 0644.
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, mode & ~mask) != 0) return giveUp();
    if (close(fd) != 0) {
        error = std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace selfdoc
