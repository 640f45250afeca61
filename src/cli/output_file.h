// Writing selfdoc-make's output: "-" is standard output, a device or FIFO
// is written in place, and a regular file is replaced whole through a
// temporary file beside it (its links followed, its mode and owner kept),
// which goes again on SIGINT, SIGTERM and SIGHUP as on any error.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/posix/file_replacement.h"

namespace selfdoc {

// One output, in its three steps: open, write, finish. A file left
// unfinished (an error, or the object going away) is removed again and
// the old file stands.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // executable: an --exe output, which gets execute bits where it may be
    // read. On failure error holds the reason in a few words.
    [[nodiscard]] bool open(const std::string& name, bool executable, std::string& error);
    [[nodiscard]] bool write(std::span<const uint8_t> data, std::string& error);
    [[nodiscard]] bool finish(std::string& error);

private:
    void forgetTemporary() noexcept;

    int fd_ = -1;
    bool inPlace_ = false;  // standard output or a device: no temporary file
    FileReplacement replacement_;
};

[[nodiscard]] bool writeOutputFile(const std::string& name, std::span<const uint8_t> data, bool executable,
                                   std::string& error);

}  // namespace selfdoc
