// Finding the document image in a file, plain or bound to a viewer.
#include "files/document_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "files/archive_reading.h"
#include "files/file_reading.h"
#include "files/messages.h"
#include "image/bound_image.h"
#include "image/file_kinds.h"
#include "image/image_layout.h"
#include "platform/code_page_guess.h"
#include "platform/cp437.h"

namespace selfdoc {

namespace {

// Why an executable gives no document: a trailer that does not fit the file
// (the document cut off or damaged), selfdoc's viewer alone (a stripped or
// packed self-displaying executable is that), or another program.
std::string whyNoDocument(std::span<const uint8_t> program, std::span<const uint8_t> tail) {
    // The size is tested first because callers pass an empty span for a file shorter than a
    // trailer, and memcmp would read past it. This test also comes before the viewer test: an
    // executable with a damaged document still carries the viewer, and would be reported as having
    // none bound.
    if (tail.size() == trailerSize && std::memcmp(tail.data() + 8, trailerMagic, 8) == 0)
        return "is a self-displaying executable whose document is cut off or damaged (its trailer names more than "
               "the file holds)";
    if (holdsSelfdocViewer(program))
        return "is selfdoc's viewer with no document bound to it (strip and executable packers cut off a "
               "self-displaying executable's document: bind it again with selfdoc-make --exe)";
    return "is a Linux program, not a document image (run it as a program)";
}

// Fills the whole of into or fails: a short pread continues where it stopped, an interrupted one
// is retried, and end of file counts as failure. pread leaves the descriptor's own offset alone,
// so a later readAllBounded, which uses read, still starts where the descriptor stood.
bool readAt(int fd, uint8_t* into, size_t size, off_t at) {
    size_t have = 0;
    while (have < size) {
        ssize_t n = pread(fd, into + have, size - have, at + static_cast<off_t>(have));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        have += static_cast<size_t>(n);
    }
    return true;
}

DocumentRead imageIn(FileRead all) {
    DocumentRead r;
    const BoundLookup found = findBoundImage(all.bytes, layout::maxFileSize);
    switch (found.kind) {
    case BoundLookup::Kind::NoDocument:
        r.error = whyNoDocument(all.bytes, all.bytes.size() >= trailerSize
                                               ? std::span<const uint8_t>(all.bytes).last(trailerSize)
                                               : std::span<const uint8_t>());
        return r;
    case BoundLookup::Kind::Bound:
        // Only the bound slice is copied: with offset 3000000 and length 40000, bytes 3000000 to
        // 3039999 are kept and the program around them is dropped.
        r.bytes.assign(all.bytes.begin() + static_cast<std::ptrdiff_t>(found.offset),
                       all.bytes.begin() + static_cast<std::ptrdiff_t>(found.offset + found.length));
        r.bound = true;
        r.codePage = found.codePage;
        break;
    case BoundLookup::Kind::NotAProgram:
        // As from a file: the image's own fields say how much of it counts.
        if (all.bytes.size() > layout::maxFileSize) all.bytes.resize(layout::maxFileSize);
        r.bytes = std::move(all.bytes);
        break;
    }
    r.ok = true;
    return r;
}

// Null until readArchivesWith sets it; readArchived tests it for each archive. It is a plain
// global with no lock, so it has to be set before other threads read documents.
ArchiveReader archiveReader = nullptr;

// An archive where this program reads none.
DocumentRead readArchived(int fd, std::span<const uint8_t> bytes, const std::optional<std::string>& member) {
    if (archiveReader != nullptr) return archiveReader(fd, bytes, member);
    DocumentRead r;
    r.error =
        "is an archive or a compressed file, which this copy of the viewer does not read: selfdoc reads "
        "it where selfdoc-archives is installed beside it";
    return r;
}

// A pipe, FIFO or device: read whole, up to the cap, then looked at as a file
// would be.
DocumentRead readStream(int fd, const std::optional<std::string>& member) {
    FileRead all = readAllBounded(fd, streamLimit);
    // A stream past the limit comes back with ok true and truncated set, so both are tested. It is
    // refused rather than examined, since a bound document is found from the trailer at the end,
    // which was not reached.
    if (!all.ok || all.truncated) {
        DocumentRead r;
        r.error = all.truncated ? "holds more than " + std::to_string(streamLimit >> 20) +
                                      " MiB, more than any document image or self-displaying executable"
                                : all.error;
        return r;
    }
    if (looksLikeArchive(all.bytes)) return readArchived(-1, all.bytes, member);
    return imageIn(std::move(all));
}

// A regular file: an executable's viewer is passed over, not read.
DocumentRead readRegular(int fd, size_t size) {
    DocumentRead r;
    uint8_t head[programMagicSize] = {};
    uint8_t tail[trailerSize] = {};
    const bool haveHead = size >= programMagicSize && readAt(fd, head, programMagicSize, 0);
    // The size test keeps the unsigned subtraction from wrapping on a file shorter than a trailer.
    const bool haveTail = size >= trailerSize && readAt(fd, tail, trailerSize, static_cast<off_t>(size - trailerSize));
    // A head or tail that is too short or could not be read is passed as an empty span, so the
    // zeroed buffers are not taken for file content. The size goes separately because only the two
    // ends are in memory.
    const BoundLookup found =
        findBoundImage(std::span<const uint8_t>(head, haveHead ? programMagicSize : 0),
                       std::span<const uint8_t>(tail, haveTail ? trailerSize : 0), size, layout::maxFileSize);
    switch (found.kind) {
    case BoundLookup::Kind::NotAProgram: {
        FileRead plain = readAllBounded(fd, layout::maxFileSize);
        r.ok = plain.ok;
        r.error = plain.error;
        r.bytes = std::move(plain.bytes);
        r.identity = plain.identity;
        return r;
    }
    case BoundLookup::Kind::NoDocument: {
        // Only to say why: the program is read as far as a viewer reaches.
        constexpr size_t viewerLimit = 64u << 20;
        const FileRead program = readAllBounded(fd, viewerLimit);
        // The trailer comes from the tail read at the file's real end; the last bytes of program
        // would be the wrong place when the file is longer than viewerLimit.
        r.error = whyNoDocument(program.bytes, std::span<const uint8_t>(tail, haveTail ? trailerSize : 0));
        return r;
    }
    case BoundLookup::Kind::Bound:
        break;
    }
    r.bytes.resize(found.length);
    if (!readAt(fd, r.bytes.data(), r.bytes.size(), static_cast<off_t>(found.offset))) {
        r.error = std::strerror(errno ? errno : EIO);
        r.bytes.clear();
        return r;
    }
    r.ok = true;
    r.bound = true;
    r.codePage = found.codePage;
    if (struct stat st{}; fstat(fd, &st) == 0) r.identity = identityOf(st);
    return r;
}

}  // namespace

bool looksLikeArchive(std::span<const uint8_t> h) noexcept {
    auto begins = [&](std::string_view magic, size_t at = 0) {
        return h.size() >= at + magic.size() && std::memcmp(h.data() + at, magic.data(), magic.size()) == 0;
    };
    using namespace std::string_view_literals;
    // The sv suffix keeps each literal's length, so the zero that ends the xz mark is compared
    // too. That mark is written in two pieces because \xfd7 would be read as one hex escape. The
    // tar mark takes bytes 257 to 261, hence an archiveHeadSize of 262; a shorter head simply does
    // not match it.
    return begins("PK\x03\x04"sv) || begins("PK\x05\x06"sv) || begins("\x1f\x8b"sv) || begins("BZh"sv) ||
           begins(
               "\xfd"
               "7zXZ\0"sv) ||
           begins("ustar"sv, 257);
}

void readArchivesWith(ArchiveReader reader) noexcept { archiveReader = reader; }

DocumentRead documentIn(std::vector<uint8_t> bytes) {
    FileRead all;
    all.ok = true;
    all.bytes = std::move(bytes);
    return imageIn(std::move(all));
}

DocumentRead readDocument(const std::string& path, const std::optional<std::string>& member) {
    DocumentRead r;
    int fd = openForReading(path, r.error);
    if (fd < 0) return r;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        uint8_t head[archiveHeadSize] = {};
        // Smaller than archiveHeadSize for a short file and 0 for an empty one: readAt then
        // succeeds at once, no mark matches, and the file goes on to the member error or
        // readRegular.
        const size_t have = std::min<size_t>(archiveHeadSize, static_cast<size_t>(st.st_size));
        if (readAt(fd, head, have, 0) && looksLikeArchive({head, have})) {
            r = readArchived(fd, {}, member);
            // Set after the call, because the result of readArchived replaces r whole.
            r.identity = identityOf(st);
        } else if (member) {
            r.error = "is not an archive, so it holds no member " + quoteName(*member);
        } else {
            r = readRegular(fd, static_cast<size_t>(st.st_size));
        }
    } else {
        r = readStream(fd, member);
    }
    if (fd != STDIN_FILENO) close(fd);
    return r;
}

// count is the full number passed over and may exceed the members kept: 100 kept out of 130 end
// with "and 30 more members not read".
std::string passedOverLines(std::span<const PassedOverMember> members, size_t count) {
    std::string lines;
    for (const PassedOverMember& m : members) lines += quoteName(m.member) + "  (not read: " + m.why + ")\n";
    if (count > members.size()) lines += "and " + std::to_string(count - members.size()) + " more members not read\n";
    return lines;
}

LoadedDocument loadDocument(const std::string& inputPath, const std::string& inputName,
                            const std::optional<std::string>& member, bool utf8,
                            std::optional<CodePageChoice> codePage) {
    DocumentRead read = readDocument(inputPath, member);
    std::string listing;
    // The listing is built before checkDocument is called, because read is moved into that call
    // and its documents go with it.
    for (const ArchivedDocument& d : read.documents) {
        listing += quoteName(d.member) + "  ";
        // With no choice given the default page is used; with auto each title is guessed alone, so
        // two lines of one listing may be shown in different pages.
        const CodePage page = !codePage ? CodePage() : codePage->automatic ? guessCodePage(d.title) : codePage->page;
        // Without UTF-8, bytes 0x20 to 0x7E go out unchanged, such as 0x41 as A; the rest, control
        // bytes and 0x7F included, are replaced through the page's ascii.
        for (uint8_t b : d.title) {
            if (utf8)
                appendGlyph(listing, b, page);
            else
                listing += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : page.ascii(b);
        }
        listing += '\n';
    }
    if (!listing.empty()) listing += passedOverLines(read.passedOver, read.passedOverCount);
    LoadedDocument loaded = checkDocument(std::move(read), inputName);
    loaded.listing = std::move(listing);
    return loaded;
}

// Ends with either image or error set, never both: the image is handed over only after load
// succeeds. What is known of the source, such as its identity and the members passed over, is
// copied first so that a failure carries it too.
LoadedDocument checkDocument(DocumentRead read, const std::string& inputName) {
    LoadedDocument loaded;
    loaded.bound = read.bound;
    loaded.codePage = read.codePage;
    loaded.identity = read.identity;
    loaded.member = read.member;
    loaded.passedOver = std::move(read.passedOver);
    loaded.passedOverCount = read.passedOverCount;
    // A member is named with its archive in what is said of it.
    const std::string name = read.member.empty() ? inputName : inputName + " (" + quoteName(read.member) + ")";
    if (!read.ok) {
        loaded.error = inputName + ": " + read.error;
        return loaded;
    }
    if (read.bytes.empty()) {
        loaded.error = name + ": is empty";
        return loaded;
    }
    auto image = std::make_unique<DocumentImage>();
    if (const ImageProblem problem = image->load(read.bytes)) {
        char reason[200];
        describeProblem(problem, reason, sizeof reason);
        // Tested before kindOfNonImage: the bytes here are only the slice cut out of the
        // executable, so their kind would say nothing about the file the user named.
        if (read.bound) {
            loaded.error = name + ": is a self-displaying executable whose document is damaged: " + reason;
            return loaded;
        }
        switch (kindOfNonImage(read.bytes)) {
        case FileKind::WindowsProgram:
            loaded.error = name + ": is a Windows program, not a document image (run it on Windows)";
            break;
        case FileKind::DosProgram:
            loaded.error = name + ": is a DOS program, not a document image (run it under DOS or in DOSBox)";
            break;
        case FileKind::Text:
            loaded.error = name + ": is a text file, not a document image (selfdoc-make makes one of it)";
            break;
        case FileKind::Unknown:
            loaded.error = name + ": " + reason;
            break;
        }
        return loaded;
    }
    loaded.image = std::move(image);
    loaded.bytes = std::move(read.bytes);
    return loaded;
}

// A page asked for outright wins over the one the file records. auto needs the image's text, so
// without an image it falls through to the recorded page, and then to the default.
CodePage readingCodePage(std::optional<CodePageChoice> asked, const LoadedDocument& loaded) {
    if (asked && !asked->automatic) return asked->page;
    if (asked && loaded.image) return guessCodePage(loaded.image->text());
    return loaded.codePage.value_or(CodePage());
}

}  // namespace selfdoc
