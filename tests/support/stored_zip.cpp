// Zips of stored members, byte by byte.
#include "support/stored_zip.h"

#include <zlib.h>

#include <cstdint>

namespace selfdoc::test {

namespace {

void le(std::string& s, uint32_t v, int n) {
    for (int k = 0; k < n; ++k) s += static_cast<char>(v >> (8 * k) & 0xFF);
}

}  // namespace

std::string storedZip(const std::vector<ZipMember>& members) {
    std::string local, central;
    for (const ZipMember& m : members) {
        const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(m.bytes.data()),
                                                         static_cast<uInt>(m.bytes.size()))) ^
                             (m.badCrc ? 0xFFu : 0u);
        const uint32_t offset = static_cast<uint32_t>(local.size());
        // From the version needed to the extra field's length: the same in both headers.
        auto common = [&](std::string& s) {
            le(s, 20, 2);                  // version needed
            le(s, m.utf8 ? 0x800 : 0, 2);  // general purpose flags
            le(s, 0, 2);                   // stored
            le(s, 0, 2);                   // 00:00:00
            le(s, 0x21, 2);                // 1 January 1980
            le(s, crc, 4);
            le(s, static_cast<uint32_t>(m.bytes.size()), 4);
            le(s, static_cast<uint32_t>(m.bytes.size()), 4);
            le(s, static_cast<uint32_t>(m.name.size()), 2);
            le(s, 0, 2);  // no extra field
        };
        le(local, 0x04034b50, 4);
        common(local);
        local += m.name + m.bytes;
        le(central, 0x02014b50, 4);
        le(central, 20, 2);  // made by MS-DOS, version 2.0
        common(central);
        le(central, 0, 2);  // no comment
        le(central, 0, 2);  // disk 0
        le(central, 0, 2);  // internal attributes
        le(central, 0, 4);  // external attributes
        le(central, offset, 4);
        central += m.name;
    }
    std::string end;
    le(end, 0x06054b50, 4);
    le(end, 0, 2);
    le(end, 0, 2);
    le(end, static_cast<uint32_t>(members.size()), 2);
    le(end, static_cast<uint32_t>(members.size()), 2);
    le(end, static_cast<uint32_t>(central.size()), 4);
    le(end, static_cast<uint32_t>(local.size()), 4);
    le(end, 0, 2);
    return local + central + end;
}

}  // namespace selfdoc::test
