// Temporary files that replace a file whole.
#include "platform/posix/file_replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace selfdoc {

namespace {

constexpr int linkLimit = 40;  // as the kernel follows them

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int findOutputTarget(const std::string& name, OutputTarget& target) {
    std::string path = name;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            target = OutputTarget{path, false, {}};
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = OutputTarget{path, true, st};
            return 0;
        }
        if (hops == linkLimit) return ELOOP;
        char link[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n < 0) return errno;
        std::string next(link, static_cast<size_t>(n));
        path = next[0] == '/' ? next : folderOf(path) + "/" + next;
    }
}

mode_t replacementMode(const OutputTarget& target, mode_t newMode, bool executable) noexcept {
    mode_t mode;
    if (target.exists) {
        mode = target.status.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = newMode & ~mask;
    }
    if (executable) mode |= (mode & 0444) >> 2;
    return mode;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), temp_(std::move(other.temp_)), target_(std::move(other.target_)) {}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
    if (this != &other) {
        abandon();
        fd_ = std::exchange(other.fd_, -1);
        temp_ = std::move(other.temp_);
        target_ = std::move(other.target_);
    }
    return *this;
}

int FileReplacement::begin(const OutputTarget& target, mode_t mode) noexcept {
    abandon();
    std::string temp = target.path + ".tmp-XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    fd_ = fd;
    temp_ = std::move(temp);
    target_ = target.path;
    if (target.exists) {
        // The owner first: a change of owner clears the set-ID bits. Only
        // root may give a file away; a group of one's own is kept at least.
        if (fchown(fd_, target.status.st_uid, target.status.st_gid) != 0)
            (void)fchown(fd_, static_cast<uid_t>(-1), target.status.st_gid);
    }
    if (fchmod(fd_, mode) != 0) {
        const int error = errno;
        abandon();
        return error;
    }
    return 0;
}

int FileReplacement::commit() noexcept {
    if (fd_ < 0) return EBADF;
    int error = 0;
    if (fsync(fd_) != 0) error = errno;
    if (close(std::exchange(fd_, -1)) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temp_.c_str(), target_.c_str()) != 0) error = errno;
    if (error != 0) unlink(temp_.c_str());
    temp_.clear();
    return error;
}

void FileReplacement::abandon() noexcept {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
}

}  // namespace selfdoc
