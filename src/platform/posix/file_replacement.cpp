// Temporary files that replace a file whole, and the walk to the file.
#include "platform/posix/file_replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <utility>

#include "platform/posix/ending_signals.h"

namespace selfdoc {

namespace {

// Counts every link of one walk, a folder's and the last part's together: the 40th is still
// followed, the 41st gives ELOOP. This is what ends a loop such as a -> b -> a.
constexpr int linkLimit = 40;  // as the kernel follows them
constexpr mode_t setIdBits = S_ISUID | S_ISGID;

// The umask, read before any thread starts: reading it means setting it.
const mode_t startUmask = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}();

// A name's parts between its slashes, "." and empty ones dropped but for
// what they say of a folder.
std::deque<std::string> partsOf(const std::string& name) {
    std::deque<std::string> parts;
    size_t at = 0;
    // "a//b/" gives "a" and "b"; "/" and an empty name give no parts. "." and ".." come out as
    // parts, for the walk to act on.
    while (at <= name.size()) {
        size_t end = name.find('/', at);
        if (end == std::string::npos) end = name.size();
        if (end > at) parts.push_back(name.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// Six letters or digits that no other temporary file beside it is likely
// to have.
std::string randomSuffix() {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> counter{0};
    uint64_t bits = 0;
    // GRND_NONBLOCK never waits for the system's random pool to fill. The fallback mixes in a
    // counter, so two threads that read the same time still differ.
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        bits = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^ static_cast<uint64_t>(getpid()) << 32 ^
               counter++;
    }
    std::string out;
    // sizeof letters counts the closing nul, hence the - 1: 62 letters, the lowest digit in base
    // 62 first. 63 gives "BBAAAA".
    for (int k = 0; k < 6; ++k, bits /= sizeof letters - 1) out += letters[bits % (sizeof letters - 1)];
    return out;
}

}  // namespace

// The descriptor given must not be the one already held, which is closed first. A move onto itself
// works because the exchange has emptied fd_ before this runs.
void UniqueFd::reset(int fd) noexcept {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
}

FileIdentity identityOf(const struct stat& status) noexcept {
    // The empty identity has known false, so sameAs is false even between two of them.
    if (!S_ISREG(status.st_mode)) return {};
    return FileIdentity{status.st_dev, status.st_ino, true};
}

bool mayFollowLink(const struct stat& link, const struct stat& folder) noexcept {
    // Both bits are needed: a folder of mode 1777 is shared, one of 0755 is not. In a root-owned
    // /tmp, user 1000's link is followed by user 1000 but refused to user 1001; root's links are
    // followed by both.
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

int OutputTarget::openInPlace(int flags) const noexcept {
    // O_NOFOLLOW makes the open fail if a link has come to stand at the name since the walk. 0666
    // counts only when the flags hold O_CREAT, and the umask still cuts it.
    return openat(folder.get(), name.c_str(), flags | O_CLOEXEC | O_NOCTTY | (throughSystemLink ? 0 : O_NOFOLLOW),
                  0666);
}

std::string refusedLinkText(const std::string& name, const std::string& refusedLink) {
    std::string given = name;
    while (given.size() > 1 && given.back() == '/') given.pop_back();
    if (refusedLink == given) return "is a link another user made in a shared folder, which is not followed";
    return "is reached through a link another user made in a shared folder (" + refusedLink +
           "), which is not followed";
}

// rest holds the parts still to walk, dir the folder reached, and walked its path as text; the
// three must move together. With l -> "../b/f", "a/l" ends with the path "a/../b/f". The target is
// filled in only by reached, so an error leaves it untouched.
int findOutputTarget(const std::string& name, OutputTarget& target, std::string* refusedLink, bool aFolder) {
    if (name.empty()) return ENOENT;
    // The walk's end: the target is name in the folder reached.
    auto reached = [&](UniqueFd& folder, const std::string& in, const std::string& called, const struct stat* status,
                       bool throughSystemLink) {
        target.path = in + (called == "." ? "" : called);
        // The walk's own dir is empty after this, so each caller returns at once.
        target.folder = std::move(folder);
        target.name = called;
        target.exists = status != nullptr;
        target.status = {};
        if (status != nullptr) target.status = *status;
        target.throughSystemLink = throughSystemLink;
        return 0;
    };
    std::deque<std::string> rest = partsOf(name);
    bool folderWanted = name.back() == '/';  // "out/" names a folder, never a file
    const bool fromRoot = name[0] == '/';
    // O_PATH is enough for the *at calls and fstat, and asks no read permission on the folder.
    UniqueFd dir(open(fromRoot ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return errno;
    std::string walked = fromRoot ? "/" : "";
    int hops = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.front());
        rest.pop_front();
        const bool last = rest.empty();
        if (part == "." || part == "..") {
            if (part == "..") {
                // The kernel finds the parent of the folder really reached; cutting the text of
                // walked would go wrong wherever the two differ.
                UniqueFd up(openat(dir.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!up) return errno;
                dir = std::move(up);
            }
            walked += part + "/";
            if (last && aFolder) {
                // The folder itself, as "." within it.
                struct stat here {};
                if (fstat(dir.get(), &here) != 0) return errno;
                return reached(dir, walked, ".", &here, false);
            }
            if (last) return EISDIR;
            continue;
        }
        struct stat st {};
        if (fstatat(dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only a missing last part can be a new file; a missing folder on the way ends the
            // walk.
            if (errno != ENOENT || !last) return errno;
            if (folderWanted && !aFolder) return EISDIR;
            return reached(dir, walked, part, nullptr, false);
        }
        if (S_ISLNK(st.st_mode)) {
            if (++hops > linkLimit) return ELOOP;
            struct stat folder {};
            if (fstat(dir.get(), &folder) != 0) return errno;
            if (!mayFollowLink(st, folder)) {
                if (refusedLink != nullptr) *refusedLink = walked + part;
                return EACCES;
            }
            char link[PATH_MAX];
            // readlinkat adds no closing nul, so the text is built from the count it returns.
            const ssize_t n = readlinkat(dir.get(), part.c_str(), link, sizeof link - 1);
            if (n < 0) return errno;
            if (n == 0) return ENOENT;
            const std::string to(link, static_cast<size_t>(n));
            if (last && !folderWanted && to[0] != '/') {
                // A link of the system's own names no path ("pipe:[4711]"):
                // what the kernel finds through it is written in place.
                struct stat object {
                }, named{};
                // The first test asks what the kernel finds through the link, the last whether its
                // text names anything here. A link to a FIFO by name passes the first but not the
                // last, and is walked as usual. /dev/stdout -> /proc/self/fd/1 begins with "/", so
                // it is walked too, and fd/1 is the link that stops here.
                if (fstatat(dir.get(), part.c_str(), &object, 0) == 0 && !S_ISREG(object.st_mode) &&
                    !S_ISDIR(object.st_mode) && fstatat(dir.get(), to.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
                    return reached(dir, walked, part, &object, true);
            }
            // The link's own parts take its place, from its own folder or
            // from "/".
            std::deque<std::string> linked = partsOf(to);
            // Put in front, so whatever followed the link is walked after the link's own parts;
            // last is worked out afresh on the next round.
            rest.insert(rest.begin(), linked.begin(), linked.end());
            if (last && to.back() == '/') folderWanted = true;
            if (to[0] == '/') {
                UniqueFd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!root) return errno;
                dir = std::move(root);
                walked.assign(1, '/');  // (not = "/": g++ 12 warns of a false overlap)
            }
            if (rest.empty()) return EISDIR;  // a link to "/"
            continue;
        }
        // When a file is wanted, a name with a closing slash passes on to the checks below:
        // ENOTDIR for a file, EISDIR for a folder. When a folder is wanted without the slash, a
        // file is still returned, so the caller must look at the status.
        if (last && (!folderWanted || aFolder)) {
            if (S_ISDIR(st.st_mode) && !aFolder) return EISDIR;
            if (!S_ISDIR(st.st_mode) && aFolder && folderWanted) return ENOTDIR;
            return reached(dir, walked, part, &st, false);
        }
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
        // The part may have changed since fstatat looked at it; a link put there now makes this
        // fail instead of being followed.
        UniqueFd next(openat(dir.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return errno;
        dir = std::move(next);
        walked += part + "/";
        if (last) return EISDIR;
    }
    return EISDIR;
}

void dropSetIdBits(int fd) noexcept {
    struct stat st {};
    // 04755 becomes 0755, while a sticky bit is kept.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & setIdBits) != 0)
        (void)fchmod(fd, st.st_mode & 07777 & ~setIdBits);
}

mode_t replacementMode(const struct stat* old, mode_t newMode, bool executable) noexcept {
    // An old 04755 gives 0755; a new 0666 under umask 022 gives 0644.
    mode_t mode = old != nullptr ? old->st_mode & 07777 & ~setIdBits : newMode & ~startUmask;
    // Each read bit moved down two places is the execute bit of the same class: 0644 becomes 0755,
    // 0640 becomes 0750.
    if (executable) mode |= (mode & 0444) >> 2;
    return mode;
}

mode_t replacementMode(const OutputTarget& target, mode_t newMode, bool executable) noexcept {
    return replacementMode(target.exists ? &target.status : nullptr, newMode, executable);
}

int writeAll(int fd, std::span<const uint8_t> bytes) noexcept {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing must end the loop, or it would turn forever.
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      folder_(std::exchange(other.folder_, -1)),
      slot_(std::exchange(other.slot_, -1)),
      temp_(std::move(other.temp_)),
      target_(std::move(other.target_)) {
    // A moved-from string may keep its text, and abandon goes by temp_ being empty: the source
    // would otherwise try to remove a file it no longer owns.
    other.temp_.clear();
}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
    if (this != &other) {
        // Before the members are overwritten, or this object's own temporary file would be left
        // behind with nothing to remove it.
        abandon();
        fd_ = std::exchange(other.fd_, -1);
        folder_ = std::exchange(other.folder_, -1);
        slot_ = std::exchange(other.slot_, -1);
        temp_ = std::move(other.temp_);
        target_ = std::move(other.target_);
        other.temp_.clear();
    }
    return *this;
}

int FileReplacement::begin(const OutputTarget& target, mode_t mode) noexcept {
    return begin(target.folder.get(), target.name, mode, target.exists ? &target.status : nullptr);
}

int FileReplacement::begin(int folder, const std::string& name, mode_t mode, const struct stat* old) noexcept {
    abandon();
    // With a duplicate of its own, commit and abandon reach the folder whatever becomes of the
    // caller's descriptor.
    folder_ = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (folder_ < 0) return errno;
    // A name near the longest a folder takes keeps a temporary file's
    // suffix within it.
    const std::string base = name.size() > NAME_MAX - 16 ? name.substr(0, NAME_MAX - 16) : name;
    int error = EEXIST;
    for (int tries = 0; tries < 100 && error == EEXIST; ++tries) {
        std::string temp = base + ".tmp-" + randomSuffix();
        // One for each try: signals wait from the noting until the file is either made or
        // forgotten. A slot of -1 does not stop the write, but then no signal removes the file.
        const TemporaryWork work;
        const int slot = noteTemporary(folder_, temp.c_str());
        // O_EXCL refuses whatever already has the name, a link included. 0600 keeps other users
        // out until the owner and mode are set below.
        const int fd = openat(folder_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            fd_ = fd;
            slot_ = slot;
            temp_ = std::move(temp);
            error = 0;
        } else {
            // Saved first, since forgetting may change errno. After EEXIST the noted name is
            // someone else's file, so it must be forgotten before signals are let in.
            error = errno;
            forgetTemporary(slot);
        }
    }
    if (error != 0) {
        close(std::exchange(folder_, -1));
        return error;
    }
    target_ = name;
    if (old != nullptr) {
        // The owner first: a change of owner clears the set-ID bits. Only
        // root may give a file away; a group of one's own is kept at least.
        if (fchown(fd_, old->st_uid, old->st_gid) != 0) (void)fchown(fd_, static_cast<uid_t>(-1), old->st_gid);
    }
    // fchmod is not cut by the umask, so the mode is taken as replacementMode worked it out.
    if (fchmod(fd_, mode) != 0) {
        const int e = errno;
        abandon();
        return e;
    }
    return 0;
}

int FileReplacement::commit(bool synced) noexcept {
    if (fd_ < 0) return EBADF;
    int error = 0;
    // Before the rename, or a crash could leave the target's name on a file whose bytes never
    // reached the disk.
    if (synced && fsync(fd_) != 0) error = errno;
    // close may report a write error held back until now, but the first error is the one kept. fd_
    // is -1 either way, so it is not closed twice.
    if (close(std::exchange(fd_, -1)) != 0 && error == 0) error = errno;
    {
        // Rename and forgetting go together, so a sweep finds the file both noted and present, or
        // neither.
        const TemporaryWork work;
        if (error == 0 && renameat(folder_, temp_.c_str(), folder_, target_.c_str()) != 0) error = errno;
        if (error != 0) unlinkat(folder_, temp_.c_str(), 0);
        forgetTemporary(std::exchange(slot_, -1));
    }
    temp_.clear();
    close(std::exchange(folder_, -1));
    return error;
}

// May be called at any stage and more than once: each step checks what is still held. The folder
// is closed last because unlinkat needs it.
void FileReplacement::abandon() noexcept {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
    if (!temp_.empty()) {
        const TemporaryWork work;
        unlinkat(folder_, temp_.c_str(), 0);
        forgetTemporary(std::exchange(slot_, -1));
        temp_.clear();
    }
    if (folder_ >= 0) close(std::exchange(folder_, -1));
}

}  // namespace selfdoc
