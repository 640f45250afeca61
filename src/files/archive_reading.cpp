// Reading archives through libarchive, from a file or from memory, and the
// archives inside them.
#include "files/archive_reading.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "export/document_info.h"
#include "files/document_reading.h"
#include "files/messages.h"

namespace selfdoc {

namespace {

// libarchive turns the names an archive marks as UTF-8 (a zip's flag, a
// pax header) into the locale's character set, and in the C locale, which
// these programs keep, it cannot: "café.exe" would lose its name. While an
// archive is read, the thread's character set is UTF-8 (names in no marked
// character set come through as their bytes, as before).
locale_t utf8Locale() noexcept {
    static const locale_t shared = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
            if (const locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) return l;
        return static_cast<locale_t>(nullptr);
    }();
    return shared;
}

class Utf8Names {
public:
    Utf8Names() noexcept : before_(utf8Locale() ? uselocale(utf8Locale()) : nullptr) {}
    ~Utf8Names() {
        if (before_ != nullptr) uselocale(before_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t before_;
};

// libarchive's own words for what went wrong, or ours where it has none;
// any byte that is not plain printable ASCII (a name it quotes may hold
// escape sequences) as "?".
std::string errorText(archive* a, const char* ours) {
    const char* text = archive_error_string(a);
    std::string out = text != nullptr && *text != 0 ? text : ours;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    return out;
}

std::string entryName(archive_entry* entry) {
    if (const char* name = archive_entry_pathname(entry)) return name;
    if (const char* name = archive_entry_pathname_utf8(entry)) return name;
    return "";
}

// Why a member that is no file is not read, or none for a regular file.
const char* notAFile(archive_entry* entry) {
    if (archive_entry_hardlink(entry) != nullptr) return "is a hard link to another member";
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
        return nullptr;
    case AE_IFLNK:
        return "is a symbolic link";
    case AE_IFCHR:
    case AE_IFBLK:
        return "is a device";
    case AE_IFIFO:
        return "is a FIFO";
    case AE_IFSOCK:
        return "is a socket";
    default:
        return "is not a file";
    }
}

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

// One reading of an input, its archives inside it included: what it has
// unpacked, and whether it is to go on.
class Walk {
public:
    Walk(const ArchiveLimits& limits, bool (*take)(void*, ArchiveMember&), void* context)
        : limits_(limits), take_(take), context_(context) {}

    // Reads one archive (the input, or a member of an archive: inside is
    // the name of the members it is in, with its "/"; container the name
    // a lone compressed member takes).
    ArchiveRead read(int fd, std::span<const uint8_t> bytes, const std::string& inside, const std::string& container,
                     int depth);
    [[nodiscard]] bool capped() const noexcept { return capped_; }

private:
    // One level: the archive as libarchive opened it.
    struct Level {
        archive* a;
        uint64_t counted = 0;   // what it has unpacked, already added to the walk's
        uint64_t zipBytes = 0;  // member bytes a zip gave, which its format decompresses
    };

    // Adds what the level has unpacked since the last look: the bytes its
    // decompressing filters gave, and a zip's member bytes. False once the
    // input is past its limit.
    bool withinLimit(Level& level) noexcept {
        const int filters = archive_filter_count(level.a);
        const int64_t filtered = filters > 1 ? archive_filter_bytes(level.a, 0) : 0;
        const uint64_t now = static_cast<uint64_t>(filtered > 0 ? filtered : 0) + level.zipBytes;
        if (now > level.counted) unpacked_ += now - level.counted;
        level.counted = now;
        return unpacked_ <= limits_.unpackLimit;
    }
    bool give(ArchiveMember& member) {
        ++given_;
        if (!take_(context_, member)) stopped_ = true;
        return !stopped_;
    }
    bool passOver(std::string name, std::string why) {
        ArchiveMember member;
        member.name = std::move(name);
        member.passedOver = std::move(why);
        return give(member);
    }
    std::string pastTheLimit() const {
        return "is past the " + byteCountText(limits_.unpackLimit) +
               " one input may unpack (--unpack-limit raises it), so it and the rest of the input are not read";
    }
    // Reads the entry's data into member.bytes, up to the member limit, and
    // the rest only to count it (a zip's members are passed over without
    // unpacking them): whole, tooLarge, pastItsLimit (the input's), else
    // libarchive's error code.
    static constexpr int whole = 0, tooLarge = 1, pastItsLimit = 2;
    int readData(Level& level, ArchiveMember& member);
    // Hands over a member that may be an archive itself.
    bool giveMaybeArchive(ArchiveMember& member, int depth);

    const ArchiveLimits& limits_;
    bool (*take_)(void*, ArchiveMember&);
    void* context_;
    uint64_t unpacked_ = 0;
    size_t given_ = 0;       // members handed to take
    bool stopped_ = false;   // take said no more
    bool capped_ = false;    // past the unpack limit: nothing more is read
    bool unopened_ = false;  // the last archive would not open as one
};

int Walk::readData(Level& level, ArchiveMember& member) {
    const bool zip = archive_format(level.a) == ARCHIVE_FORMAT_ZIP;
    bool keeping = true;
    uint8_t block[64 * 1024];
    for (;;) {
        const la_ssize_t n = archive_read_data(level.a, block, sizeof block);
        if (n < 0) return static_cast<int>(n);
        if (n == 0) return keeping ? whole : tooLarge;
        if (zip) level.zipBytes += static_cast<uint64_t>(n);
        if (!withinLimit(level)) return pastItsLimit;
        if (keeping && member.bytes.size() + static_cast<size_t>(n) > limits_.memberLimit) {
            member.bytes.clear();
            member.bytes.shrink_to_fit();
            keeping = false;
            // A zip finds its next member by its directory: no unpacking.
            // Other archives are one stream, unpacked to reach the next
            // member, so every byte of the rest is read and counted.
            if (zip || archive_filter_count(level.a) < 2)
                return archive_read_data_skip(level.a) == ARCHIVE_FATAL ? ARCHIVE_FATAL : tooLarge;
        }
        if (keeping) member.bytes.insert(member.bytes.end(), block, block + n);
    }
}

bool Walk::giveMaybeArchive(ArchiveMember& member, int depth) {
    if (depth >= deepestArchive || !looksLikeArchive(member.bytes)) return give(member);
    // The inner archive reads from these bytes, which stay here meanwhile.
    std::vector<uint8_t> bytes = std::move(member.bytes);
    const size_t givenBefore = given_;
    unopened_ = false;
    const ArchiveRead inner = read(-1, bytes, member.name + "/", member.name, depth + 1);
    if (inner.ok || stopped_ || capped_) return !stopped_ && !capped_;
    // Bytes that only begin like an archive are a member as any other;
    // an archive damaged inside is passed over with what is wrong.
    if (given_ == givenBefore && unopened_) {
        member.bytes = std::move(bytes);
        return give(member);
    }
    return passOver(member.name, inner.error);
}

ArchiveRead Walk::read(int fd, std::span<const uint8_t> bytes, const std::string& inside, const std::string& container,
                       int depth) {
    ArchiveRead r;
    ArchivePtr owner(archive_read_new(), archive_read_free);
    if (!owner) {
        r.error = "cannot read archives: out of memory";
        return r;
    }
    Level level{owner.get()};
    archive* a = level.a;
    // Only the forms disk archives use: no others are even looked for.
    archive_read_support_format_zip(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_raw(a);
    archive_read_support_filter_gzip(a);
    archive_read_support_filter_bzip2(a);
    archive_read_support_filter_xz(a);
    const int opened = bytes.empty() ? archive_read_open_fd(a, fd, 64 * 1024)
                                     : archive_read_open_memory(a, bytes.data(), bytes.size());
    if (opened != ARCHIVE_OK) {
        // What looks like an archive (its first bytes say so) and will not
        // open is one damaged from the start.
        r.error = "is a damaged archive: " + errorText(a, "it cannot be opened");
        unopened_ = true;
        return r;
    }
    std::string at;  // the member last met, for what is said of damage
    for (;;) {
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(a, &entry);
        if (next == ARCHIVE_EOF) break;
        if (next == ARCHIVE_FATAL || next == ARCHIVE_RETRY || entry == nullptr) {
            r.error = "is a damaged archive: " + (at.empty() ? "" : "after " + quoteName(at) + ": ") +
                      errorText(a, "its next member cannot be read");
            return r;
        }
        // "raw" takes any bytes as one member: only a compressed file counts.
        if (archive_format(a) == ARCHIVE_FORMAT_RAW) {
            if (archive_filter_count(a) < 2) {
                r.error = "is not an archive selfdoc reads";
                unopened_ = true;
                return r;
            }
            r.compressedFile = true;
        }
        ArchiveMember member;
        member.name = r.compressedFile ? container : inside + entryName(entry);
        member.wholeInput = r.compressedFile && depth == 1;
        at = member.name;
        if (!withinLimit(level)) {
            capped_ = true;
            (void)passOver(member.name, pastTheLimit());
            break;
        }
        if (archive_entry_filetype(entry) == AE_IFDIR && !r.compressedFile) continue;
        if (next == ARCHIVE_FAILED) {
            if (!passOver(member.name, "cannot be read: " + errorText(a, "libarchive gives no reason"))) break;
            continue;
        }
        if (const char* why = r.compressedFile ? nullptr : notAFile(entry)) {
            if (!passOver(member.name, why)) break;
            continue;
        }
        const int data = readData(level, member);
        // A member of no name and no bytes (what a zip's cut-off header
        // gives) holds nothing to show or say.
        if (data == whole && member.bytes.empty() && member.name == inside && !r.compressedFile) continue;
        if (data == pastItsLimit) {
            capped_ = true;
            (void)passOver(member.name, pastTheLimit());
            break;
        }
        if (data == ARCHIVE_FATAL) {
            r.error =
                "is a damaged archive: at " + quoteName(member.name) + ": " + errorText(a, "its data cannot be read");
            return r;
        }
        const bool going =
            data == whole ? giveMaybeArchive(member, depth)
            : data == tooLarge
                ? passOver(member.name, "is larger than " + byteCountText(limits_.memberLimit) +
                                            ", more than any document image or self-displaying executable")
                : passOver(member.name, "cannot be read: " + errorText(a, "libarchive gives no reason"));
        if (!going) break;
    }
    r.ok = true;
    return r;
}

// The title an image's bytes store, trimmed, or none when they are no image.
std::optional<std::vector<uint8_t>> titleOf(const DocumentRead& read) {
    DocumentImage image;
    if (!read.ok || read.bytes.empty() || image.load(read.bytes)) return std::nullopt;
    const std::span<const uint8_t> title = trimTitle(image.title());
    return std::vector<uint8_t>(title.begin(), title.end());
}

uint64_t unpackLimit = defaultUnpackLimit;

// The document in an archive: the member named, or the one document.
DocumentRead readArchivedDocument(int fd, std::span<const uint8_t> bytes, const std::optional<std::string>& wanted) {
    DocumentRead chosen, r;
    std::vector<ArchivedDocument> documents;
    std::vector<PassedOverMember> passedOver;
    size_t passedOverCount = 0;
    std::optional<size_t> wantedPassedOver;  // its place in passedOver
    bool found = false;
    ArchiveLimits limits;
    limits.memberLimit = streamLimit;
    limits.unpackLimit = unpackLimit;
    const ArchiveRead archive = readArchive(fd, bytes, limits, [&](ArchiveMember& m) {
        if (!m.passedOver.empty()) {
            if (++passedOverCount <= passedOverListed) passedOver.push_back({m.name, m.passedOver});
            if (wanted && !wantedPassedOver && memberNamed(m.name, *wanted) && passedOverCount <= passedOverListed)
                wantedPassedOver = passedOver.size() - 1;
            return true;
        }
        DocumentRead read = documentIn(std::move(m.bytes));
        // The one member of a lone compressed file is the file itself.
        if (!m.wholeInput) read.member = m.name;
        if (wanted) {
            if (!memberNamed(m.name, *wanted)) return true;
            chosen = std::move(read);
            found = true;
            return false;
        }
        const std::optional<std::vector<uint8_t>> title = titleOf(read);
        if (!title) return true;
        documents.push_back({read.member, *title});
        if (documents.size() == 1) chosen = std::move(read);
        return true;
    });
    auto withPassedOver = [&](DocumentRead& read) {
        read.passedOver = std::move(passedOver);
        read.passedOverCount = passedOverCount;
    };
    if (!archive.ok) {
        r.error = archive.error;
        withPassedOver(r);
        return r;
    }
    if (wanted && !found) {
        if (archive.capped)
            r.error = "holds no member named " + quoteName(*wanted) + " within the " +
                      byteCountText(limits.unpackLimit) + " it may unpack (--unpack-limit raises the limit)";
        else if (wantedPassedOver)
            r.error = quoteName(passedOver[*wantedPassedOver].member) + " " + passedOver[*wantedPassedOver].why +
                      ", so it is not opened";
        else
            r.error = "holds no member named " + quoteName(*wanted);
        withPassedOver(r);
        return r;
    }
    if (!wanted && documents.empty()) {
        r.error = archive.compressedFile ? "is a compressed file with no document image in it"
                                         : "is an archive with no document image in it";
        if (passedOverCount > 0)
            r.error += " (" + std::to_string(passedOverCount) + (passedOverCount == 1 ? " member" : " members") +
                       " not read: " + quoteName(passedOver.front().member) + ": " + passedOver.front().why +
                       (passedOverCount > 1 ? ", and more" : "") + ")";
        withPassedOver(r);
        return r;
    }
    if (!wanted && documents.size() > 1) {
        r.error = "holds " + std::to_string(documents.size()) + " documents: name the one to open after it";
        r.documents = std::move(documents);
        withPassedOver(r);
        return r;
    }
    // A member named that is no document says why, with its name.
    if (!chosen.ok) chosen.error = quoteName(chosen.member) + " " + chosen.error;
    withPassedOver(chosen);
    return chosen;
}

}  // namespace

ArchiveRead readArchiveMembers(int fd, std::span<const uint8_t> bytes, const ArchiveLimits& limits,
                               bool (*take)(void* context, ArchiveMember& member), void* context) {
    const Utf8Names names;
    Walk walk(limits, take, context);
    ArchiveRead r = walk.read(fd, bytes, "", "", 1);
    r.capped = walk.capped();
    return r;
}

bool memberNamed(const std::string& memberName, const std::string& wanted) noexcept {
    auto same = [&](std::string_view a) {
        if (a.size() != wanted.size()) return false;
        for (size_t k = 0; k < a.size(); ++k)
            if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(wanted[k])))
                return false;
        return true;
    };
    const size_t slash = memberName.rfind('/');
    return same(memberName) || (slash != std::string::npos && same(std::string_view(memberName).substr(slash + 1)));
}

void enableArchives(uint64_t limit) noexcept {
    unpackLimit = limit;
    readArchivesWith(readArchivedDocument);
}

}  // namespace selfdoc
