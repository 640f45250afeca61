// DOS's file and program services on a POSIX system: files relative to the
// working directory, the printer devices through the print spooler, and
// programs run as child processes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

    std::optional<int> createFile(std::span<const uint8_t> name) noexcept;
    std::optional<int> openFile(std::span<const uint8_t> name) noexcept;
    void writeFile(int handle, std::span<const uint8_t> data) noexcept;
    void closeFile(int handle) noexcept;
    // The process environment as a DOS environment block, made at start.
    [[nodiscard]] std::span<const uint8_t> environment() const noexcept { return environment_; }
    // Runs the arguments as a child on this terminal and waits for it.
    // Interrupt and quit from the keyboard reach the child alone.
    static void runChild(const std::vector<std::string>& arguments) noexcept;

private:
    std::optional<int> openPrinter() noexcept;

    std::vector<uint8_t> environment_;
    std::map<int, pid_t> spoolers_;  // handles that are pipes into the spooler
};

}  // namespace selfdoc
