// The command-line programs' one-line messages: names quoted so that no
// control byte reaches the terminal, and writes to standard output that say
// when they fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace selfdoc {

// A file name as coreutils shows it in a message: bare when plain, else
// shell-escape quoted for the environment's locale.
[[nodiscard]] std::string quoteName(std::string_view name);

// A size for a message: "1 GiB", "16 MiB", "640 KiB", "100 bytes" (whole
// units where it has them, else bytes).
[[nodiscard]] std::string byteCountText(uint64_t bytes);

// "program: line" on standard error; gives 1.
int reportError(const char* program, const std::string& line);
// The same with "Try 'program --help'." after it; gives 2.
int reportUsageError(const char* program, const std::string& line);

// Writes text to standard output and flushes it: 0, or 1 with the line
// "program: cannot write the WHAT: reason" (a full disk, a closed pipe).
int writeStandardOutput(const char* program, std::string_view text, const char* what);

}  // namespace selfdoc
