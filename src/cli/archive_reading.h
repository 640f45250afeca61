// Documents inside archives: zip and tar files, and files compressed with
// gzip, bzip2 or xz (a lone compressed image too), the forms disk archives
// come in. Members are read into memory, never onto the disk; a member's
// name is only ever shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace selfdoc {

// Whether these first bytes of a file begin an archive or a compressed file
// this reader takes (zip, tar, gzip, bzip2, xz).
[[nodiscard]] bool looksLikeArchive(std::span<const uint8_t> head) noexcept;
// How many first bytes looksLikeArchive needs to see (tar's mark stands at 257).
constexpr size_t archiveHeadSize = 262;

struct ArchiveMember {
    std::string name;            // as the archive names it
    std::vector<uint8_t> bytes;  // the member whole, at most the limit
};

struct ArchiveRead {
    bool ok = false;
    std::string error;            // when !ok: what is wrong with the archive, in one line
    bool compressedFile = false;  // a lone compressed file, not an archive of members
};

// Reads the archive in the file at fd (or in bytes, for a pipe already read)
// member by member: each regular member of at most limit bytes goes to
// take, which keeps what it wants of it; larger ones are passed over.
// take answers false to stop.
template <typename Take>
ArchiveRead readArchive(int fd, std::span<const uint8_t> bytes, size_t limit, Take take);

// The non-template core of readArchive.
ArchiveRead readArchiveMembers(int fd, std::span<const uint8_t> bytes, size_t limit,
                               bool (*take)(void* context, ArchiveMember& member), void* context);

template <typename Take>
ArchiveRead readArchive(int fd, std::span<const uint8_t> bytes, size_t limit, Take take) {
    return readArchiveMembers(
        fd, bytes, limit, [](void* t, ArchiveMember& m) { return (*static_cast<Take*>(t))(m); }, &take);
}

// A member's name compared as DOS compares file names: whole, or its last
// part after "/", in any case.
[[nodiscard]] bool memberNamed(const std::string& memberName, const std::string& wanted) noexcept;

// Makes readDocument read archives: the member named, or else the one
// document the archive holds (an archive of several lists them). Only the
// programs that link this part read archives.
void enableArchives() noexcept;

}  // namespace selfdoc
