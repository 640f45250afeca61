// Documents inside archives: zip and tar files, and files compressed with
// gzip, bzip2 or xz (a lone compressed image too), the forms disk archives
// come in, and archives inside them. Members are read into memory, never
// onto the disk; a member's name is only ever shown, quoted. What one input
// may unpack is bounded, so that a small archive of a huge member (a
// compression bomb) costs no more than the bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace selfdoc {

// What one input (a file or standard input) may unpack by default, its
// archives inside it counted: more than any disk of the DOS era holds (a
// CD-ROM is 650 MiB), and a second or two of decompression.
constexpr uint64_t defaultUnpackLimit = uint64_t{1} << 30;
// Archives inside archives are opened this deep (the input itself is 1).
constexpr int deepestArchive = 4;

struct ArchiveMember {
    // Its name as the archive stores it (UTF-8 where the archive says its
    // names are), after the names of the archives it is inside:
    // "DISK1.ZIP/MANUAL.EXE". The one member of a compressed file inside an
    // archive is named as that file.
    std::string name;
    std::vector<uint8_t> bytes;  // the member whole; empty when passed over
    // Why the member was not read ("is a symbolic link"), when it was not.
    std::string passedOver;
    // The one member of the input itself when that is a lone compressed
    // file: its document is the file's.
    bool wholeInput = false;
};

struct ArchiveRead {
    bool ok = false;
    // When !ok: what is wrong with the archive, in one line, with the
    // member it was reading quoted ("is a damaged archive: at 'A.EXE': ...").
    // Members read before that went to take.
    std::string error;
    bool compressedFile = false;  // a lone compressed file, not an archive of members
    bool capped = false;          // past the unpack limit: the rest of the input was not read
};

// How far a reading goes.
struct ArchiveLimits {
    size_t memberLimit = 16u << 20;             // a larger member is passed over
    uint64_t unpackLimit = defaultUnpackLimit;  // what the whole input may unpack
};

// The non-template core of readArchive.
ArchiveRead readArchiveMembers(int fd, std::span<const uint8_t> bytes, const ArchiveLimits& limits,
                               bool (*take)(void* context, ArchiveMember& member), void* context);

// Reads the archive in the file at fd (or in bytes, for a pipe already read)
// member by member, and the archives inside it as deep as deepestArchive:
// each regular member goes to take, which keeps what it wants of it (its
// bytes may be moved out), and so does each member passed over, with why
// (links, devices, FIFOs, a member over the member limit, one that could not
// be read, and the member at which the input passed its unpack limit: the
// rest of the input is not read). Folders are not members. take answers
// false to stop.
template <typename Take>
ArchiveRead readArchive(int fd, std::span<const uint8_t> bytes, const ArchiveLimits& limits, Take take) {
    return readArchiveMembers(
        fd, bytes, limits, [](void* t, ArchiveMember& m) { return (*static_cast<Take*>(t))(m); }, &take);
}

// A member's name compared as DOS compares file names: whole, or its last
// part after "/", in any case.
[[nodiscard]] bool memberNamed(const std::string& memberName, const std::string& wanted) noexcept;

// Makes readDocument read archives: the member named, or else the one
// document the archive holds (an archive of several lists them), each input
// unpacking at most unpackLimit. Only the programs that link this part read
// archives.
void enableArchives(uint64_t unpackLimit = defaultUnpackLimit) noexcept;

}  // namespace selfdoc
