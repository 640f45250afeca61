// Finding the terminal: standard output, and the keyboard.
#include "platform/terminal/terminal_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace selfdoc {

namespace {

// Empty, or why there is no terminal to read keys from.
std::string takeKeyboard() {
    if (isatty(STDIN_FILENO)) return "";
    int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0 || !isatty(tty)) {
        if (tty >= 0) close(tty);
        return "standard input is not a terminal, and there is no terminal (/dev/tty) to read keys from";
    }
    // Descriptor 0 itself becomes the terminal, so later reads of standard input get keys even
    // when input was piped. The copy does not inherit O_CLOEXEC, so child programs keep it.
    if (dup2(tty, STDIN_FILENO) < 0) {
        close(tty);
        return std::string("cannot read keys from /dev/tty: ") + std::strerror(errno);
    }
    close(tty);
    return "";
}

}  // namespace

// Gives an empty string on success, else the reason. The probe is written only once the earlier
// checks pass; standard input may already be replaced when a later one fails.
std::string takeTerminal(TerminalProbe& probe) {
    if (!isatty(STDOUT_FILENO)) return "standard output is not a terminal";
    if (std::string why = takeKeyboard(); !why.empty()) return why;
    // An unset TERM is let through to the probe.
    if (const char* term = std::getenv("TERM"); term != nullptr && std::strcmp(term, "dumb") == 0)
        return "terminal type 'dumb' cannot place its cursor";
    probe = probeTerminal(STDOUT_FILENO);
    return probe.usable ? "" : probe.whyNot;
}

}  // namespace selfdoc
