// A zip built byte by byte, as zip tools write one of stored members, so
// that a test says exactly what a stranger's archive holds: a name's bytes,
// the flag that says it is UTF-8, a CRC that does not hold.
#pragma once

#include <string>
#include <vector>

namespace selfdoc::test {

struct ZipMember {
    std::string name;
    std::string bytes;
    bool utf8 = false;    // flag bit 11: the name is UTF-8
    bool badCrc = false;  // the CRC in both headers spoilt
};

[[nodiscard]] std::string storedZip(const std::vector<ZipMember>& members);

}  // namespace selfdoc::test
