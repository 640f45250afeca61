// Writing a whole file so that a failure never leaves a part of it behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

namespace selfdoc {

// Writes data to a temporary file beside path, then renames it over path;
// on failure the temporary file is removed, path is untouched, and error
// says why.
[[nodiscard]] bool writeFileAtomically(const std::string& path, std::span<const uint8_t> data, mode_t mode,
                                       std::string& error);

}  // namespace selfdoc
