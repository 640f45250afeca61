// Reading a whole file with a bound, with one-line reasons for the failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/file_replacement.h"

namespace selfdoc {

struct FileRead {
    bool ok = false;
    std::string error;             // when !ok: e.g. "No such file or directory"
    std::vector<uint8_t> bytes;    // at most the limit
    bool truncated = false;        // the file held more than the limit
    std::optional<uint64_t> size;  // a regular file's size, which a pipe or device does not tell
    FileIdentity identity;         // of a regular file read (standard input too), which no output may be
};

// Opens path for reading ("-" is standard input, which is not opened): the
// descriptor, or -1 with the reason. A directory is refused; a FIFO is
// opened as cat opens it, waiting for its writer.
[[nodiscard]] int openForReading(const std::string& path, std::string& error);

// Reads fd to its end, up to limit bytes.
[[nodiscard]] FileRead readAllBounded(int fd, size_t limit);

// Reads path ("-" for standard input) up to limit bytes: a regular file, or
// a pipe, FIFO or device read to its end.
[[nodiscard]] FileRead readFileBounded(const std::string& path, size_t limit);

// The folder this program was started from, with its trailing "/"; empty
// when the system does not say.
[[nodiscard]] std::string programDirectory();

// Where an installed program finds the other installed parts, from its own
// folder: the web viewer's folder, and the helper programs' folder ending
// in "/" (empty: its own folder), each a relative path. They are made when
// the build is configured, from the folders each program and part is
// installed in, so they hold for any prefix. Each program sets them first
// thing for the folder it is installed in; until then (the tests' own
// programs) only the places of a build tree are looked in.
struct InstalledPlaces {
    const char* web = nullptr;
    const char* helpers = nullptr;
};
void setInstalledPlaces(InstalledPlaces places) noexcept;
[[nodiscard]] InstalledPlaces installedPlaces() noexcept;

// Where a helper program of ours is looked for: beside this program (a
// build tree), then in the installed helpers' folder (libexec/selfdoc/ of
// the prefix). None when the system does not say where this program is:
// never the working folder.
[[nodiscard]] std::vector<std::string> helperPlaces(const std::string& name);

}  // namespace selfdoc
