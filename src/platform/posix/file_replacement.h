// Replacing a file whole: the new bytes go to a temporary file beside the
// file a name leads to, which takes that file's place, with its mode and
// owner, only once every byte is written. A failed or interrupted write
// leaves the old file as it was. The name is walked one part at a time
// from the folder it starts in, and every symbolic link met on the way is
// followed only as the kernel's protected_symlinks rule would follow it,
// whatever the system's setting (which the kernel applies to a name's last
// part alone): a link planted by another user in a shared folder, as a
// folder or as the file, is never written through.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace selfdoc {

// What every name of a file shares: its device and inode. A file being read
// is known by it, so that no name of it (a link, another path) is written.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
    [[nodiscard]] bool sameAs(const FileIdentity& other) const noexcept {
        return known && other.known && device == other.device && inode == other.inode;
    }
};
// A regular file's identity; none for anything else (a pipe, a device).
[[nodiscard]] FileIdentity identityOf(const struct stat& status) noexcept;

// A descriptor, closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    [[nodiscard]] int get() const noexcept { return fd_; }
    [[nodiscard]] explicit operator bool() const noexcept { return fd_ >= 0; }
    void reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

// Whether the link whose status is given, standing in the folder whose
// status is given, may be followed: in a sticky folder that others may
// write (/tmp), only when the one who follows it owns it, or the folder's
// owner does.
[[nodiscard]] bool mayFollowLink(const struct stat& link, const struct stat& folder) noexcept;

// What a name leads to: the folder it stands in, reached by the walk, its
// name there, and what stands there now.
struct OutputTarget {
    std::string path;  // the path at the end of the links, for messages
    UniqueFd folder;   // the folder it stands in (a descriptor for the *at calls)
    std::string name;  // its name in that folder
    bool exists = false;
    struct stat status {};
    // A link of the system's own that names no path ("pipe:[4711]"), as
    // /dev/stdout and /proc/self/fd/N are: what the kernel finds through
    // it is written in place, opened through the link.
    bool throughSystemLink = false;

    // A regular file with this one name, or nothing yet: such a target is
    // replaced whole. A device, a FIFO, or a file with further hard links
    // (which would keep the old text) is written in place.
    [[nodiscard]] bool replaceable() const noexcept {
        return !exists || (S_ISREG(status.st_mode) && status.st_nlink == 1);
    }
    // Opens the target in place with these open flags (O_CLOEXEC and
    // O_NOCTTY added; a link at its name is not followed, but for a system
    // link): the descriptor, or -1 with errno.
    [[nodiscard]] int openInPlace(int flags) const noexcept;
};

// Walks the name to its target: from the working folder (or "/"), one part
// at a time, each symbolic link met (a folder's or the last part's) read
// and followed, a relative one from its own folder, as opening the name
// would, but only as mayFollowLink allows. A link to nothing leads to the
// file it names. 0, or the errno: EACCES for a link that may not be
// followed (refusedLink then names it), ELOOP for links that loop, ENOENT
// for a folder on the way that is not there, EISDIR for a name that is a
// folder (unless folderWanted: the target is then that folder).
[[nodiscard]] int findOutputTarget(const std::string& name, OutputTarget& target, std::string* refusedLink = nullptr,
                                   bool folderWanted = false);
// What a message says of a name findOutputTarget refused for refusedLink:
// "is a link another user made in a shared folder, which is not followed",
// or "is reached through" one, named.
[[nodiscard]] std::string refusedLinkText(const std::string& name, const std::string& refusedLink);

// The mode a replacement takes: the old file's, else newMode less the
// umask (read once, as the program starts: umask() itself would change it
// for every thread while it looks); an executable also gets the execute
// bits of those who may read it. Never the set-user-ID or set-group-ID bit:
// a replaced file loses them, as with install and cp.
[[nodiscard]] mode_t replacementMode(const OutputTarget& target, mode_t newMode, bool executable) noexcept;
// The same for a file whose old status is old (none: a new file).
[[nodiscard]] mode_t replacementMode(const struct stat* old, mode_t newMode, bool executable) noexcept;

// Writes every byte (a write cut short goes on from where it stopped): 0,
// or the errno (ENOSPC for a write that takes nothing).
[[nodiscard]] int writeAll(int fd, std::span<const uint8_t> bytes) noexcept;

// A regular file written in place (one with further links) loses the
// set-ID bits too: writing it as its owner would not clear them.
void dropSetIdBits(int fd) noexcept;

class FileReplacement {
public:
    FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&& other) noexcept;
    ~FileReplacement() { abandon(); }

    // Makes the temporary file beside the target ("NAME.tmp-XXXXXX" in its
    // folder), with the mode given and the old file's owner where it may be
    // kept. An ending signal removes it until it is committed or abandoned
    // (see ending_signals.h). 0, or the errno.
    [[nodiscard]] int begin(const OutputTarget& target, mode_t mode) noexcept;
    // The same for the file name in the folder given (a descriptor, which
    // must stay open until the commit), whose old status is old (or none).
    [[nodiscard]] int begin(int folder, const std::string& name, mode_t mode, const struct stat* old) noexcept;
    // Puts the written file in the target's place: its bytes on disk, then
    // the rename. 0, or the errno, and then the temporary file is gone.
    // Unsynced, its bytes go to disk with the rest of a batch that one sync
    // ends (the rename still shows a reader the whole file or the old one).
    [[nodiscard]] int commit(bool synced = true) noexcept;
    // Closes and removes the temporary file; the target stays as it was.
    void abandon() noexcept;

    [[nodiscard]] int fd() const noexcept { return fd_; }
    [[nodiscard]] bool active() const noexcept { return fd_ >= 0; }

private:
    int fd_ = -1;
    int folder_ = -1;  // owned: a duplicate of the target's folder
    int slot_ = -1;    // the ending signals' note of it
    std::string temp_, target_;
};

}  // namespace selfdoc
