// What the three programs share: their name in every message, the locale's
// name read once, the answers that end a program before its own work (a
// usage mistake as one line and a pointer to --help with status 2; --help
// and --version on standard output, where a full disk is an error), and
// every other failure as one line with status 1.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "files/document_reading.h"
#include "image/document_image.h"
#include "platform/posix/file_replacement.h"

namespace selfdoc {

// Which notices --version prints (see notices.h).
enum class Notices : uint8_t { StaticViewer, StaticMaker, StaticExporter, Dynamic };

class Program {
public:
    Program(const char* name, const char* usage, Notices notices);

    [[nodiscard]] const char* name() const noexcept { return name_; }
    // The environment names a UTF-8 locale (read once, from the names alone).
    [[nodiscard]] bool utf8() const noexcept { return utf8_; }
    // The arguments after the program's name.
    [[nodiscard]] static std::span<const char* const> arguments(int argc, char** argv) noexcept;

    // The status to end with at once: a usage mistake (error not empty),
    // --help or --version. None when the program goes on.
    [[nodiscard]] std::optional<int> answer(const std::string& error, bool help, bool version) const;

    // "name: line" on standard error; 1.
    int fail(const std::string& line) const;
    // The same with "Try 'name --help'." after it; 2.
    int usageMistake(const std::string& line) const;
    // text on standard output: 0, or 1 with the line saying what could not
    // be written ("the WHAT").
    int write(std::string_view text, const char* what) const;

private:
    const char* name_;
    const char* usage_;
    Notices notices_;
    bool utf8_;
};

}  // namespace selfdoc
