// Bounded whole-file reads for the command-line tools.
#include "files/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace selfdoc {

// error must be empty on entry, since the test after fstat takes any text in it as a failure. On
// success the caller closes the descriptor, except that "-" gives standard input, which the
// callers here leave open.
int openForReading(const std::string& path, std::string& error) {
    const bool standardInput = path == "-";
    int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        error = "is a directory";
    }
    if (!error.empty()) {
        if (!standardInput) close(fd);
        return -1;
    }
    return fd;
}

FileRead readAllBounded(int fd, size_t limit) {
    FileRead r;
    if (struct stat st{}; fstat(fd, &st) == 0) {
        r.identity = identityOf(st);
        if (S_ISREG(st.st_mode)) r.size = static_cast<uint64_t>(st.st_size);
    }
    // Grown as the bytes come: a pipe says nothing of its length.
    size_t have = 0;
    while (have <= limit) {
        // The buffer may grow to limit + 1, and that one extra byte is how truncation is noticed.
        // With a limit of 16 MiB it goes 64 KiB, 128 KiB and so on up to 16777217 bytes. The new
        // size is always larger than have, so read is not asked for 0 bytes, whose answer would
        // pass for end of file.
        if (r.bytes.size() == have) r.bytes.resize(std::min(limit + 1, std::max<size_t>(have * 2, 64u << 10)));
        ssize_t n = read(fd, r.bytes.data() + have, r.bytes.size() - have);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            r.error = std::strerror(errno);
            r.bytes.clear();
            return r;
        }
        have += static_cast<size_t>(n);
    }
    r.truncated = have > limit;
    r.bytes.resize(have > limit ? limit : have);
    r.ok = true;
    return r;
}

FileRead readFileBounded(const std::string& path, size_t limit) {
    FileRead r;
    int fd = openForReading(path, r.error);
    if (fd < 0) return r;
    r = readAllBounded(fd, limit);
    if (fd != STDIN_FILENO) close(fd);
    return r;
}

std::string programDirectory() {
    char self[4096];
    // readlink adds no terminating zero, so room is kept to spare and the path is built from the
    // returned length. The cut below keeps the last slash: /usr/bin/selfdoc gives /usr/bin/.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    const std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

namespace {

InstalledPlaces installed;

}  // namespace

void setInstalledPlaces(InstalledPlaces places) noexcept { installed = places; }

InstalledPlaces installedPlaces() noexcept { return installed; }

std::vector<std::string> helperPlaces(const std::string& name) {
    const std::string here = programDirectory();
    if (here.empty()) return {};
    // The parts are joined with no separator added, so installed.helpers must end in a slash
    // itself: /usr/bin/ with ../lib/ and the name x gives /usr/bin/../lib/x.
    std::vector<std::string> places{here + name};
    // A helper installed beside the others is already the first place.
    if (installed.helpers != nullptr && *installed.helpers != 0) places.push_back(here + installed.helpers + name);
    return places;
}

}  // namespace selfdoc
