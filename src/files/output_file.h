// Writing the programs' outputs: "-" is standard output, a device or FIFO
// is written in place, and a regular file is replaced whole through a
// temporary file beside it (its links followed as the kernel's protected
// link rule would follow them, on every part of the name; its mode less the
// set-ID bits and its owner kept), which goes again on an ending signal
// (platform/posix/ending_signals.h) as on any error. No output is ever one of
// the files the program reads, and bytes a terminal would act on never go
// to one, by any name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/posix/file_replacement.h"

namespace selfdoc {

// The files a program reads, which no output may be: each by its
// identity, with the name a message gives it.
class InputFiles {
public:
    void add(const std::string& name, FileIdentity identity);
    // The name of the input that is this file, or none.
    [[nodiscard]] const std::string* named(FileIdentity identity) const noexcept;
    // The input the shell made standard output ("> FILE" or ">> FILE"), or none.
    [[nodiscard]] const std::string* atStandardOutput() const noexcept;

private:
    struct Input {
        std::string name;
        FileIdentity identity;
    };
    std::vector<Input> inputs_;
};

struct OutputRules {
    bool executable = false;  // an --exe output: execute bits where it may be read
    bool binary = true;       // bytes a terminal would act on: a terminal is refused
    const InputFiles* inputs = nullptr;
    // A replaced file's bytes on disk before it takes the old one's place;
    // false for a batch of many files that its writer ends with one sync.
    bool synced = true;
};

// One output, in its three steps: open, write, finish. A file left
// unfinished (an error, or the object going away) is removed again and
// the old file stands. Outputs may be written on several threads at once,
// under a SignalTaker.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // On failure error holds the reason in a few words.
    [[nodiscard]] bool open(const std::string& name, const OutputRules& rules, std::string& error);
    [[nodiscard]] bool write(std::span<const uint8_t> data, std::string& error);
    [[nodiscard]] bool finish(std::string& error);

private:
    int fd_ = -1;
    bool inPlace_ = false;  // standard output or a device: no temporary file
    bool synced_ = true;
    FileReplacement replacement_;
};

[[nodiscard]] bool writeOutputFile(const std::string& name, std::span<const uint8_t> data, const OutputRules& rules,
                                   std::string& error);

}  // namespace selfdoc
