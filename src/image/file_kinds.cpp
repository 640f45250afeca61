// Telling programs and texts from document images.
#include "image/file_kinds.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace selfdoc {

namespace {

uint32_t wordAt(std::span<const uint8_t> f, size_t at) noexcept { return f[at] | f[at + 1] << 8; }

// Every image's header starts its code at FFF0:0100, the block's start code
// (a program segment prefix below it, as a .COM's).
constexpr uint32_t entryIp = 0x0100, entryCs = 0xFFF0;

}  // namespace

FileKind kindOfNonImage(std::span<const uint8_t> f) noexcept {
    if (f.size() >= 2 && f[0] == 'M' && f[1] == 'Z') {
        // The new-executable header's offset, at 3Ch, names a PE header.
        if (f.size() >= 0x40) {
            const size_t pe = wordAt(f, 0x3C) | static_cast<size_t>(wordAt(f, 0x3E)) << 16;
            if (pe >= 0x40 && pe + 4 <= f.size() && std::memcmp(f.data() + pe, "PE\0\0", 4) == 0)
                return FileKind::WindowsProgram;
        }
        if (f.size() >= 0x18 && (wordAt(f, 0x14) != entryIp || wordAt(f, 0x16) != entryCs)) return FileKind::DosProgram;
        return FileKind::Unknown;
    }
    // A text: tabs, line ends, form feeds, escapes (ANSI art) and DOS's
    // end-of-file byte, and no other control byte in its first 4 KB.
    const size_t look = std::min<size_t>(f.size(), 4096);
    for (size_t i = 0; i < look; ++i) {
        const uint8_t b = f[i];
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1B && b != 0x1A)
            return FileKind::Unknown;
    }
    return look > 0 ? FileKind::Text : FileKind::Unknown;
}

bool holdsSelfdocViewer(std::span<const uint8_t> program) noexcept {
    const std::string_view reversed(viewerMarkReversed, sizeof viewerMarkReversed - 1);
    return std::search(program.begin(), program.end(), reversed.rbegin(), reversed.rend()) != program.end();
}

}  // namespace selfdoc
