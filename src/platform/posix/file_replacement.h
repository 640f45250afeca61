// Replacing a file whole: the new bytes go to a temporary file beside the
// file a name leads to (its symbolic links followed), which takes that
// file's place, with its mode and owner, only once every byte is written.
// A failed or interrupted write leaves the old file as it was.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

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

// What a name leads to: the path at the end of its symbolic links, and
// what stands there now.
struct OutputTarget {
    std::string path;
    bool exists = false;
    struct stat status {};

    // A regular file with this one name, or nothing yet: such a target is
    // replaced whole. A device, a FIFO, or a file with further hard links
    // (which would keep the old text) is written in place.
    [[nodiscard]] bool replaceable() const noexcept {
        return !exists || (S_ISREG(status.st_mode) && status.st_nlink == 1);
    }
};

// Follows the name's links as opening it would (a relative link from its
// own folder; a link to nothing leads to the file it names; a link of the
// system's own to a pipe or socket, as /dev/stdout and /proc/self/fd/N are,
// leads to that, written in place by the link's name). A link that stands
// in a sticky folder others may write is followed only when the caller or
// the folder's owner owns it, as the kernel's protected_symlinks rule has
// it, whatever the system's setting says: one planted by another user is
// EACCES. 0, or the errno of a link that cannot be read or followed, or of
// links that loop.
[[nodiscard]] int findOutputTarget(const std::string& name, OutputTarget& target);

// The mode a replacement takes: the old file's, else newMode less the
// umask; an executable also gets the execute bits of those who may read it.
// Never the set-user-ID or set-group-ID bit: a replaced file loses them, as
// with install and cp.
[[nodiscard]] mode_t replacementMode(const OutputTarget& target, mode_t newMode, bool executable) noexcept;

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

    // Makes the temporary file beside target.path ("NAME.tmp-XXXXXX"), with
    // the mode given and the old file's owner where it may be kept. 0, or
    // the errno.
    [[nodiscard]] int begin(const OutputTarget& target, mode_t mode) noexcept;
    // Puts the written file in the target's place: its bytes on disk, then
    // the rename. 0, or the errno, and then the temporary file is gone.
    // Unsynced, its bytes go to disk with the rest of a batch that one sync
    // ends (the rename still shows a reader the whole file or the old one).
    [[nodiscard]] int commit(bool synced = true) noexcept;
    // Closes and removes the temporary file; the target stays as it was.
    void abandon() noexcept;

    [[nodiscard]] int fd() const noexcept { return fd_; }
    [[nodiscard]] const std::string& tempPath() const noexcept { return temp_; }

private:
    int fd_ = -1;
    std::string temp_, target_;
};

}  // namespace selfdoc
