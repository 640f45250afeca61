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
constexpr mode_t setIdBits = S_ISUID | S_ISGID;

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The kernel's protected_symlinks rule: in a sticky folder that others may
// write (/tmp), a link is followed only when its owner is the one who
// follows it or the folder's owner.
bool mayFollow(const std::string& link, const struct stat& linkStatus) {
    struct stat folder {};
    if (stat(folderOf(link).c_str(), &folder) != 0) return true;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || linkStatus.st_uid == geteuid() || linkStatus.st_uid == folder.st_uid;
}

}  // namespace

FileIdentity identityOf(const struct stat& status) noexcept {
    if (!S_ISREG(status.st_mode)) return {};
    return FileIdentity{status.st_dev, status.st_ino, true};
}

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
        if (!mayFollow(path, st)) return EACCES;
        char link[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n < 0) return errno;
        std::string next(link, static_cast<size_t>(n));
        if (next[0] != '/') {
            // A link of the system's own names no path ("pipe:[4711]"): what
            // the kernel finds through it is written in place, by this name.
            struct stat object {
            }, named{};
            if (stat(path.c_str(), &object) == 0 && !S_ISREG(object.st_mode) && !S_ISDIR(object.st_mode) &&
                lstat((folderOf(path) + "/" + next).c_str(), &named) != 0) {
                target = OutputTarget{path, true, object};
                return 0;
            }
        }
        path = next[0] == '/' ? next : folderOf(path) + "/" + next;
    }
}

void dropSetIdBits(int fd) noexcept {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & setIdBits) != 0)
        (void)fchmod(fd, st.st_mode & 07777 & ~setIdBits);
}

mode_t replacementMode(const OutputTarget& target, mode_t newMode, bool executable) noexcept {
    mode_t mode;
    if (target.exists) {
        mode = target.status.st_mode & 07777 & ~setIdBits;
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

int FileReplacement::commit(bool synced) noexcept {
    if (fd_ < 0) return EBADF;
    int error = 0;
    if (synced && fsync(fd_) != 0) error = errno;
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
