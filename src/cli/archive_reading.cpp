// Reading archives through libarchive, from a file or from memory.
#include "cli/archive_reading.h"

#include <archive.h>
#include <archive_entry.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "cli/document_reading.h"
#include "cli/messages.h"
#include "export/document_info.h"

namespace selfdoc {

// Walks an archive in memory, member by member, and picks the document to open. readArchiveMembers
// drives libarchive and passes regular members within the limit to a callback, which answers false
// to stop. readArchivedDocument supplies such a callback: it tries members as documents, then
// settles on the one named or the only one, or says why it cannot. enableArchives registers it,
// which has to happen before an archive is to be read.
ArchiveRead readArchiveMembers(int fd, std::span<const uint8_t> bytes, size_t limit,
                               bool (*take)(void* context, ArchiveMember& member), void* context) {
    ArchiveRead r;
    std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
    if (!a) {
        r.error = "cannot read archives: out of memory";
        return r;
    }
    // Only the forms disk archives use: no others are even looked for.
    archive_read_support_format_zip(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_raw(a.get());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_filter_xz(a.get());
    // Bytes win over fd when there are any. libarchive reads them in place, so they have to stay
    // alive until the loop ends.
    const int opened = bytes.empty() ? archive_read_open_fd(a.get(), fd, 64 * 1024)
                                     : archive_read_open_memory(a.get(), bytes.data(), bytes.size());
    if (opened != ARCHIVE_OK) {
        r.error = std::string("is not an archive selfdoc reads: ") + archive_error_string(a.get());
        return r;
    }
    archive_entry* entry = nullptr;
    for (;;) {
        const int next = archive_read_next_header(a.get(), &entry);
        if (next == ARCHIVE_EOF) break;
        // A warning still leaves a usable header, so the walk goes on.
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN) {
            r.error = std::string("is a damaged archive: ") + archive_error_string(a.get());
            return r;
        }
        // "raw" takes any bytes as one member: only a compressed file counts.
        if (archive_format(a.get()) == ARCHIVE_FORMAT_RAW) {
            // libarchive counts the plain end of the filter chain too: uncompressed bytes give 1,
            // a gzip file gives 2.
            if (archive_filter_count(a.get()) < 2) {
                r.error = "is not an archive selfdoc reads";
                return r;
            }
            r.compressedFile = true;
        }
        // Directories, links and the like are passed over; the next header call skips their data.
        // The single entry of a compressed file is taken whatever its type.
        if (!r.compressedFile && archive_entry_filetype(entry) != AE_IFREG) continue;
        ArchiveMember member;
        const char* name = archive_entry_pathname(entry);
        // libarchive may have no name to give, and a string must not be built from null.
        member.name = name != nullptr ? name : "";
        bool tooLarge = false;
        uint8_t block[64 * 1024];
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), block, sizeof block);
            if (n < 0) {
                r.error = "is a damaged archive: " + member.name + ": " + archive_error_string(a.get());
                return r;
            }
            if (n == 0) break;
            // Tested before the block is added, so a member never grows past the limit; exactly
            // limit bytes still pass. With a limit of 100000, one block of 65536 fits and a second
            // full one makes 131072, which drops the member.
            if (member.bytes.size() + static_cast<size_t>(n) > limit) {
                tooLarge = true;
                member.bytes.clear();
                (void)archive_read_data_skip(a.get());
                break;
            }
            member.bytes.insert(member.bytes.end(), block, block + n);
        }
        // A member too large never reaches take. When take stops the walk, the read still counts
        // as ok, and damage further on goes unnoticed.
        if (!tooLarge && !take(context, member)) break;
    }
    r.ok = true;
    return r;
}

// "DISKS/README.TXT" answers to "disks/readme.txt" and to "readme.txt". A partial path does not
// match: "b/c" fails against "a/b/c".
bool memberNamed(const std::string& memberName, const std::string& wanted) noexcept {
    auto same = [&](std::string_view a) {
        if (a.size() != wanted.size()) return false;
        // The casts matter for bytes above 127: tolower is undefined for a negative char.
        for (size_t k = 0; k < a.size(); ++k)
            if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(wanted[k])))
                return false;
        return true;
    };
    const size_t slash = memberName.rfind('/');
    return same(memberName) || (slash != std::string::npos && same(std::string_view(memberName).substr(slash + 1)));
}

namespace {

// The title an image's bytes store, trimmed, or none when they are no image.
std::optional<std::vector<uint8_t>> titleOf(const DocumentRead& read) {
    DocumentImage image;
    if (!read.ok || read.bytes.empty() || image.load(read.bytes)) return std::nullopt;
    const std::span<const uint8_t> title = trimTitle(image.title());
    // Copied out, because image is gone once this returns.
    return std::vector<uint8_t>(title.begin(), title.end());
}

// The document in an archive: the member named, or the one document.
DocumentRead readArchivedDocument(int fd, std::span<const uint8_t> bytes, const std::optional<std::string>& wanted) {
    DocumentRead chosen, r;
    std::vector<ArchivedDocument> documents;
    bool found = false;
    const ArchiveRead archive = readArchive(fd, bytes, streamLimit, [&](ArchiveMember& m) {
        DocumentRead read = documentIn(std::move(m.bytes));
        read.member = m.name;
        if (wanted) {
            // The first member that matches ends the walk, so a later one of the same name is not
            // seen.
            if (!memberNamed(m.name, *wanted)) return true;
            chosen = std::move(read);
            found = true;
            return false;
        }
        const std::optional<std::vector<uint8_t>> title = titleOf(read);
        // With no member named, whatever holds no image is passed over silently.
        if (!title) return true;
        documents.push_back({m.name, *title});
        // Only the first document is kept whole; of later ones the name and title are enough for
        // the list. The move comes after titleOf has read the bytes.
        if (documents.size() == 1) chosen = std::move(read);
        return true;
    });
    // Damage outranks the rest: a document already found is given up when the walk fails after it.
    if (!archive.ok) {
        r.error = archive.error;
        return r;
    }
    if (wanted && !found) {
        r.error = "holds no member named " + quoteName(*wanted);
        return r;
    }
    if (!wanted && documents.empty()) {
        r.error = archive.compressedFile ? "is a compressed file with no document image in it"
                                         : "is an archive with no document image in it";
        return r;
    }
    if (!wanted && documents.size() > 1) {
        r.error = "holds " + std::to_string(documents.size()) + " documents: name the one to open after it";
        r.documents = std::move(documents);
        return r;
    }
    // A member named that is no document says why, with its name.
    if (!chosen.ok) chosen.error = quoteName(chosen.member) + " " + chosen.error;
    return chosen;
}

}  // namespace

void enableArchives() noexcept { readArchivesWith(readArchivedDocument); }

}  // namespace selfdoc
