// Reading the document a program is given: an image file, or the image
// bound into a self-displaying executable, from a file, a pipe or a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/document_image.h"
#include "platform/code_page.h"
#include "platform/posix/file_replacement.h"

namespace selfdoc {

// --codepage N|auto: the code page a document's text is read in, or its
// guess from the text (auto).
struct CodePageChoice {
    bool automatic = false;
    CodePage page;
    friend bool operator==(const CodePageChoice&, const CodePageChoice&) = default;
};

// Whether these first bytes of a file begin an archive or a compressed file
// this reader takes (zip, tar, gzip, bzip2, xz).
[[nodiscard]] bool looksLikeArchive(std::span<const uint8_t> head) noexcept;
// How many first bytes looksLikeArchive needs to see (tar's mark stands at 257).
constexpr size_t archiveHeadSize = 262;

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
    FileIdentity identity;  // of the regular file read, which no output may be
    std::string member;     // the archive member the image came from, if any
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
// (files/archive_reading) and turn it on: the viewer that self-displaying
// executables carry stays without it, as small as it was. An archive
// reader gets the file (fd, or bytes already read from a pipe) and the
// member wanted.
using ArchiveReader = DocumentRead (*)(int fd, std::span<const uint8_t> bytes,
                                       const std::optional<std::string>& member);
void readArchivesWith(ArchiveReader reader) noexcept;

// The document a program is to show or export, from a file, a pipe or the
// program itself.
struct LoadedDocument {
    std::unique_ptr<DocumentImage> image;  // none when it could not be read or is no image
    std::vector<uint8_t> bytes;            // the image file's bytes
    bool bound = false;                    // taken from a self-displaying executable
    std::optional<CodePage> codePage;      // what the executable records its text's code page as
    FileIdentity identity;                 // of the regular file read, which no output may be
    std::string member;                    // the archive member it came from, if any
    std::string error;                     // without an image: "NAME: reason"
    // An archive of several documents, none named: one line each, member
    // and title, for standard output.
    std::string listing;
    // The archive's members that were not read, and why (see DocumentRead).
    std::vector<PassedOverMember> passedOver;
    size_t passedOverCount = 0;
};
// The members an archive passed over, one line each ("'NAME'  (not read:
// why)"), and how many more there were beyond those kept.
[[nodiscard]] std::string passedOverLines(std::span<const PassedOverMember> members, size_t count);

// name is how messages call it (a quoted file name, "standard input");
// member names the document wanted inside an archive. A listing shows each
// title in the code page asked for (auto: the one its title looks like),
// else in 437.
[[nodiscard]] LoadedDocument loadDocument(const std::string& path, const std::string& name,
                                          const std::optional<std::string>& member = {}, bool utf8 = true,
                                          std::optional<CodePageChoice> codePage = {});
// What was read, checked as an image: the document, or the one line that
// says what the file is instead.
[[nodiscard]] LoadedDocument checkDocument(DocumentRead read, const std::string& name);

// The code page a document is read in: the one asked for (auto: the guess
// from its text), else the one its file records, else 437.
[[nodiscard]] CodePage readingCodePage(std::optional<CodePageChoice> asked, const LoadedDocument& loaded);

}  // namespace selfdoc
