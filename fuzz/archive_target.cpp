// The archive reader's fuzz target.
#include "archive_target.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "cli/program.h"
#include "files/archive_reading.h"
#include "files/document_reading.h"

namespace selfdoc::fuzz {

namespace {

[[noreturn]] void fault(const char* what, const std::string& text) {
    std::fprintf(stderr, "fuzz target: %s: %s\n", what, text.c_str());
    std::abort();
}

// One line a terminal shows as it is: no control byte, and any byte above
// ASCII part of a UTF-8 character that is no C1 control.
void checkShowable(const std::string& text, const char* what) {
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) fault(what, text);
        if (b < 0x80) {
            ++i;
            continue;
        }
        const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        if (length == 0 || i + length > text.size()) fault(what, text);
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) fault(what, text);
        if (b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) fault(what, text);
        i += length;
    }
}

constexpr uint64_t unpackLimit = 64u << 20;  // a bomb costs a fuzz run a moment, not minutes
constexpr size_t memberLimit = 4u << 20;

}  // namespace

void archives(const uint8_t* data, size_t size) {
    static const bool enabled = (enableArchives(unpackLimit), true);
    (void)enabled;
    // As the programs get it: a file, read for its one document and for a
    // member named.
    const int file = memfd_create("fuzz-archive", MFD_CLOEXEC);
    if (file < 0) return;
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(file, data + done, size - done);
        if (n <= 0) {
            close(file);
            return;
        }
        done += static_cast<size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(file);
    for (const std::optional<std::string>& member :
         {std::optional<std::string>(), std::optional<std::string>("a.exe")}) {
        const LoadedDocument loaded = loadDocument(path, "fuzz", member);
        if (!loaded.image) checkShowable(loaded.error, "a message");
        for (const PassedOverMember& m : loaded.passedOver) checkShowable(m.why, "a reason");
        checkShowable(loaded.listing.substr(0, loaded.listing.find('\n')), "a listing's line");
    }
    close(file);
    // As a site walks it, every member and every archive in it.
    ArchiveLimits limits;
    limits.memberLimit = memberLimit;
    limits.unpackLimit = unpackLimit;
    const ArchiveRead read = readArchive(-1, {data, size}, limits, [&](ArchiveMember& m) {
        if (!m.passedOver.empty()) {
            checkShowable(m.passedOver, "a reason");
            if (!m.bytes.empty()) fault("a member passed over has bytes", m.name);
            return true;
        }
        if (m.bytes.size() > memberLimit) fault("a member past the member limit", m.name);
        const LoadedDocument loaded = checkDocument(documentIn(std::move(m.bytes)), "fuzz");
        if (!loaded.image) checkShowable(loaded.error, "a member's message");
        return true;
    });
    if (!read.ok) checkShowable(read.error, "an archive's message");
}

}  // namespace selfdoc::fuzz
