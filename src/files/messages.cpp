// One-line messages and checked writes for selfdoc and selfdoc-make.
#include "files/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/posix/locale_name.h"
#include "platform/posix/shell_quoting.h"

namespace selfdoc {

// Builds the short texts the command-line programs print, and gives each failure as the exit
// status its caller can return directly, writeStandardOutput reporting its own failures through
// reportError.
std::string quoteName(std::string_view name) { return shellQuote(name, environmentNamesUtf8()); }

std::string byteCountText(uint64_t bytes) {
    constexpr const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    size_t unit = 0;
    uint64_t value = bytes;
    // Dividing only while nothing is left over keeps the text exact: 1048576 gives "1 MiB", 1536
    // stays "1536 bytes".
    while (unit + 1 < std::size(units) && value >= 1024 && value % 1024 == 0) {
        value /= 1024;
        ++unit;
    }
    if (unit == 0 && value == 1) return "1 byte";
    return std::to_string(value) + " " + units[unit];
}

int reportError(const char* program, const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", program, line.c_str());
    return 1;
}

int reportUsageError(const char* program, const std::string& line) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, line.c_str(), program);
    return 2;
}

int writeStandardOutput(const char* program, std::string_view text, const char* what) {
    // The flush belongs to the check, as fwrite may only have filled the buffer.
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return 0;
    // Saved first, since building the message could change errno.
    const int error = errno;
    return reportError(program, std::string("cannot write the ") + what + ": " + std::strerror(error));
}

}  // namespace selfdoc
