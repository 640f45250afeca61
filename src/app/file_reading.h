// Reading a whole file with a bound, with one-line reasons for the failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace selfdoc {

struct FileRead {
    bool ok = false;
    std::string error;          // when !ok: e.g. "No such file or directory"
    std::vector<uint8_t> bytes; // at most the limit
    bool truncated = false;     // the file held more than the limit
};

// Reads path ("-" for standard input) up to limit bytes. Directories and
// other files that are not regular (FIFOs excepted for "-") are refused.
[[nodiscard]] FileRead readFileBounded(const std::string& path, size_t limit);

}  // namespace selfdoc
