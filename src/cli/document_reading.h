// Reading the document a program is given: an image file, or the image
// bound into a self-displaying executable, from a file, a pipe or a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/posix/file_replacement.h"

namespace selfdoc {

// A document inside an archive, as a listing shows it.
struct ArchivedDocument {
    std::string member;
    std::vector<uint8_t> title;  // as the image stores it, trimmed
};

// A member of an archive that was not read, and why.
struct PassedOverMember {
    std::string member;  // as the archive stores it, after the archives it is inside
    std::string why;     // "is a symbolic link"
};
// How many of them a reading keeps to tell; the rest are counted.
constexpr size_t passedOverListed = 100;

struct DocumentRead {
    bool ok = false;
    std::string error;           // when !ok, e.g. "No such file or directory"
    std::vector<uint8_t> bytes;  // the image file's bytes
    bool bound = false;          // taken from a self-displaying executable
    // The code page the executable's trailer records for its text, if any.
    std::optional<CodePage> codePage;
    FileIdentity identity;       // of the regular file read, which no output may be
    std::string member;          // the archive member the image came from, if any
    // When an archive holds several documents and none was named: each of
    // them (and error says to name one).
    std::vector<ArchivedDocument> documents;
    // The members of an archive passed over, the first passedOverListed of
    // them, and how many there were.
    std::vector<PassedOverMember> passedOver;
    size_t passedOverCount = 0;
};

// The most read from a pipe or other file that says nothing of its length:
// a self-displaying executable (the static viewer and an image of at most
// 64 KB) is a few megabytes.
constexpr size_t streamLimit = 16u << 20;

// An image file, or the image bound into a self-displaying executable; "-"
// is standard input. A pipe, FIFO or device is read whole, up to streamLimit.
// An archive (zip, tar, a compressed file) gives the document inside it: the
// member named (as DOS names compare), or else its one document.
[[nodiscard]] DocumentRead readDocument(const std::string& path, const std::optional<std::string>& member = {});

// The document an image file's bytes hold (a self-displaying executable's
// bound image), or why there is none.
[[nodiscard]] DocumentRead documentIn(std::vector<uint8_t> bytes);

// Archives are read only by the programs that link the archive reader
// (cli/archive_reading) and turn it on: the viewer that self-displaying
// executables carry stays without it, as small as it was. An archive
// reader gets the file (fd, or bytes already read from a pipe) and the
// member wanted.
using ArchiveReader = DocumentRead (*)(int fd, std::span<const uint8_t> bytes,
                                       const std::optional<std::string>& member);
void readArchivesWith(ArchiveReader reader) noexcept;

}  // namespace selfdoc
