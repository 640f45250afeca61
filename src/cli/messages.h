// The command-line programs' one-line messages: names quoted so that no
// control byte reaches the terminal, and writes to standard output that say
// when they fail.
#pragma once

#include <string>
#include <string_view>

namespace selfdoc {

// A file name as coreutils shows it in a message: bare when plain, else
// shell-escape quoted for the environment's locale.
[[nodiscard]] std::string quoteName(std::string_view name);

// "program: line" on standard error; gives 1.
int reportError(const char* program, const std::string& line);
// The same with "Try 'program --help'." after it; gives 2.
int reportUsageError(const char* program, const std::string& line);

// Writes text to standard output and flushes it: 0, or 1 with the line
// "program: cannot write the WHAT: reason" (a full disk, a closed pipe).
int writeStandardOutput(const char* program, std::string_view text, const char* what);

}  // namespace selfdoc
