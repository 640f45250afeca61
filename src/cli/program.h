// What the three programs share: their name in every message, the locale's
// name read once, the answers that end a program before its own work (a
// usage mistake as one line and a pointer to --help with status 2; --help
// and --version on standard output, where a full disk is an error), every
// other failure as one line with status 1, and the document they are given,
// read and checked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/document_reading.h"
#include "cli/options.h"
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

// The document a program is to show or export, from a file, a pipe or the
// program itself.
struct LoadedDocument {
    std::unique_ptr<DocumentImage> image;  // none when it could not be read or is no image
    std::vector<uint8_t> bytes;            // the image file's bytes
    bool bound = false;                    // taken from a self-displaying executable
    std::optional<CodePage> codePage;      // what the executable records its text's code page as
    FileIdentity identity;                 // of the regular file read, which no output may be
    std::string member;                    // the archive member it came from, if any
    std::string error;                     // without an image: "NAME: reason"
    // An archive of several documents, none named: one line each, member
    // and title, for standard output.
    std::string listing;
    // The archive's members that were not read, and why (see DocumentRead).
    std::vector<PassedOverMember> passedOver;
    size_t passedOverCount = 0;
};
// The members an archive passed over, one line each ("'NAME'  (not read:
// why)"), and how many more there were beyond those kept.
[[nodiscard]] std::string passedOverLines(std::span<const PassedOverMember> members, size_t count);

// name is how messages call it (a quoted file name, "standard input");
// member names the document wanted inside an archive. A listing shows each
// title in the code page asked for (auto: the one its title looks like),
// else in 437.
[[nodiscard]] LoadedDocument loadDocument(const std::string& path, const std::string& name,
                                          const std::optional<std::string>& member = {}, bool utf8 = true,
                                          std::optional<CodePageChoice> codePage = {});
// What was read, checked as an image: the document, or the one line that
// says what the file is instead.
[[nodiscard]] LoadedDocument checkDocument(DocumentRead read, const std::string& name);

// The code page a document is read in: the one asked for (auto: the guess
// from its text), else the one its file records, else 437.
[[nodiscard]] CodePage readingCodePage(std::optional<CodePageChoice> asked, const LoadedDocument& loaded);

}  // namespace selfdoc
