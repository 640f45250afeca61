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

#include "platform/code_page.h"
#include "platform/posix/file_replacement.h"

namespace selfdoc {

// LPT1, LPT2 and PRN, in any case, with or without a trailing colon.
[[nodiscard]] bool isPrinterName(std::span<const uint8_t> name) noexcept;

// The program runs with rights its caller does not have (set-user-ID or
// set-group-ID, AT_SECURE): nothing the environment names is run then.
[[nodiscard]] bool secureExecution() noexcept;

// The spooler command line: SELFDOC_PRINTER if set and not empty (but not
// in a secure execution), else lp or lpr from PATH (/usr/bin and /bin in a
// secure execution); empty when there is none.
[[nodiscard]] std::string spoolerCommand(bool secure = secureExecution());

// The program to start for a command tail ("count /C command CR"): the
// command processor with "/C" and the command, or /bin/sh -c and the command
// when no processor is named. Bytes above 0x7F in the command become the
// UTF-8 forms of their glyphs in the code page the document is shown in, so
// the command run is the one the screen showed.
[[nodiscard]] std::vector<std::string> commandArguments(std::span<const uint8_t> path,
                                                        std::span<const uint8_t> commandTail, CodePage page = {});

class PosixDos {
public:
    // secure: a secure execution, whose environment block is empty (no
    // COMSPEC is read) and whose printer is never SELFDOC_PRINTER's command.
    explicit PosixDos(bool secure = secureExecution());
    ~PosixDos();
    PosixDos(const PosixDos&) = delete;
    PosixDos& operator=(const PosixDos&) = delete;

    // A regular file is created through a temporary file beside it (see
    // file_replacement.h) that takes its place on a close after whole
    // writes; where none can be made there, and for devices and FIFOs, the
    // name itself is created or emptied, as DOS does. Never a protected
    // file (the document) by any name, a terminal, a FIFO nothing reads, or
    // through a link the kernel's rules would not follow; whyNotOpened()
    // then says which.
    std::optional<int> createFile(std::span<const uint8_t> name) noexcept;
    std::optional<int> openFile(std::span<const uint8_t> name) noexcept;
    [[nodiscard]] std::string_view whyNotOpened() const noexcept { return whyNot_; }
    // A file the viewer reads (its document), which it never writes.
    void protect(FileIdentity identity) { protected_.push_back(identity); }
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

    // Why the name cannot be written (the document, a terminal, a FIFO
    // nothing reads), or empty.
    [[nodiscard]] std::string_view refusalOf(const std::string& name) const noexcept;
    // A FIFO opened for writing only when something reads it; a terminal
    // refused: fd, or -1 with whyNot_ set.
    [[nodiscard]] int checkOpened(int fd) noexcept;

    bool secure_;
    std::vector<uint8_t> environment_;
    std::vector<FileIdentity> protected_;
    std::string_view whyNot_;
    std::map<int, pid_t> spoolers_;                // handles that are pipes into the spooler
    std::map<int, FileReplacement> replacements_;  // handles that are temporary files
    std::set<int> shortWrites_;                    // handles a write fell short on
    sigset_t heldSignals_{};                       // the mask before a replacement held the ending signals
};

}  // namespace selfdoc
