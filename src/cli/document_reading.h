// Reading the document a program is given: an image file, or the image
// bound into a self-displaying executable, from a file, a pipe or a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/file_replacement.h"

namespace selfdoc {

struct DocumentRead {
    bool ok = false;
    std::string error;           // when !ok, e.g. "No such file or directory"
    std::vector<uint8_t> bytes;  // the image file's bytes
    bool bound = false;          // taken from a self-displaying executable
    FileIdentity identity;       // of the regular file read, which no output may be
};

// The most read from a pipe or other file that says nothing of its length:
// a self-displaying executable (the static viewer and an image of at most
// 64 KB) is a few megabytes.
constexpr size_t streamLimit = 16u << 20;

// An image file, or the image bound into a self-displaying executable; "-"
// is standard input. A pipe, FIFO or device is read whole, up to streamLimit.
[[nodiscard]] DocumentRead readDocument(const std::string& path);

}  // namespace selfdoc
