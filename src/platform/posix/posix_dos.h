// DOS's file and program services on a POSIX system: files relative to the
// working directory, the printer devices through the print spooler, and
// programs run as child processes.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/posix/file_replacement.h"

namespace selfdoc {

// LPT1, LPT2 and PRN, in any case, with or without a trailing colon.
[[nodiscard]] bool isPrinterName(std::span<const uint8_t> name) noexcept;

// The spooler command line: SELFDOC_PRINTER if set and not empty, else lp or
// lpr from PATH; empty when there is none.
[[nodiscard]] std::string spoolerCommand();

// The program to start for a command tail ("count /C command CR"): the
// command processor with "/C" and the command, or /bin/sh -c and the command
// when no processor is named. Bytes of the PC's character set above 0x7F in
// the command become their UTF-8 forms.
[[nodiscard]] std::vector<std::string> commandArguments(std::span<const uint8_t> path,
                                                        std::span<const uint8_t> commandTail);

class PosixDos {
public:
    PosixDos();
    ~PosixDos();
    PosixDos(const PosixDos&) = delete;
    PosixDos& operator=(const PosixDos&) = delete;

    // A regular file is created through a temporary file beside it (see
    // file_replacement.h) that takes its place on a close after whole
    // writes; where none can be made there, and for devices and FIFOs, the
    // name itself is created or emptied, as DOS does.
    std::optional<int> createFile(std::span<const uint8_t> name) noexcept;
    std::optional<int> openFile(std::span<const uint8_t> name) noexcept;
    void writeFile(int handle, std::span<const uint8_t> data) noexcept;
    // True when every write reached the file whole (for a printer: the
    // spooler took the text and succeeded).
    bool closeFile(int handle) noexcept;
    // The process environment as a DOS environment block, made at start.
    [[nodiscard]] std::span<const uint8_t> environment() const noexcept { return environment_; }
    // Runs the arguments as a child on this terminal and waits for it. The
    // child stays in this process group. Interrupt and quit typed at the
    // terminal reach the child alone; SIGTERM and SIGHUP, and SIGINT and
    // SIGQUIT sent by a process, are passed on to the child, and the first
    // of them is given back once the child is gone (0: none came). A
    // suspend stops this process with its child.
    [[nodiscard]] static int runChild(const std::vector<std::string>& arguments) noexcept;

private:
    std::optional<int> openPrinter() noexcept;

    std::vector<uint8_t> environment_;
    std::map<int, pid_t> spoolers_;  // handles that are pipes into the spooler
    std::map<int, FileReplacement> replacements_;  // handles that are temporary files
    std::set<int> shortWrites_;  // handles a write fell short on
    sigset_t heldSignals_{};  // the mask before a replacement held the ending signals
};

}  // namespace selfdoc
