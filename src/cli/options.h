// The command lines of selfdoc, selfdoc-make and selfdoc-export, read into
// what each program is to do, or the one line that says why the command line
// is wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "context/viewer_context.h"
#include "files/archive_reading.h"
#include "files/document_reading.h"
#include "platform/code_page.h"

namespace selfdoc {

enum class ViewerJob : uint8_t { Show, Info, Text, Help, Version };

struct ViewerOptions {
    ViewerJob job = ViewerJob::Show;
    bool mono = false;
    bool vgaPalette = false;                    // --palette vga: the VGA's own sixteen colours
    bool noBlink = false;                       // bit 7 as a bright background
    bool mouse = false;                         // the wheel moves lines
    bool utf8Text = false;                      // --text --utf8: the text as UTF-8, as selfdoc-make reads it
    bool json = false;                          // --info --json
    std::optional<CommandPolicy> policy;        // none: ask, or run for a bound document
    std::optional<std::string> file;            // none: the document bound to this program; "-": standard input
    std::optional<std::string> member;          // the document to open inside an archive FILE
    uint64_t unpackLimit = defaultUnpackLimit;  // --unpack-limit: what an archive may unpack
    std::optional<CodePageChoice> codePage;     // none: the one the file records, else 437
    std::string error;                          // not empty: the command line is wrong (status 2)
};

enum class MakeJob : uint8_t { Write, Check, Help, Version };

struct MakeOptions {
    MakeJob job = MakeJob::Write;
    std::string input;       // the text; "-" for standard input
    std::string output;      // -o OUT
    std::string exeOutput;   // --exe OUT
    std::string htmlOutput;  // --html OUT
    std::string viewer;      // --viewer SELFDOC; empty: the default one
    std::string title;
    bool titleGiven = false;  // --title, empty too; else the title is TEXT's name
    bool centred = true;      // false: --raw-title
    bool cp437 = false;
    CodePage codePage;           // --codepage N: the code page TEXT is written in
    int tabs = 8;                // --tabs N: tab stops; 0 keeps tabs as bytes
    bool transliterate = false;  // --translit
    uint8_t attr = 0x1F;         // bright white on blue unless --attr says otherwise
    std::string error;           // not empty: the command line is wrong (status 2)
};

enum class ExportJob : uint8_t { Text, Ansi, AnsiArt, Png, Html, Site, Help, Version };

struct ExportOptions {
    ExportJob job = ExportJob::Text;
    std::string file;                   // "-": standard input
    std::optional<std::string> member;  // the document to export inside an archive FILE
    std::string output;                 // --png OUT, --html OUT, or -o OUT for --text and --ansi; "-": standard output;
                                        // --site OUTDIR
    std::vector<std::string> inputs;    // --site: the files, folders and archives to publish
    bool vgaPalette = false;            // --palette vga
    bool noBlink = false;
    bool all = false;       // --all: the whole document as one picture
    bool nineDots = false;  // --9
    // --line N as typed (digits only) and its value, which may lie past any
    // document (it saturates); the document says which lines it has.
    std::string lineText;
    std::optional<int> line;
    uint64_t unpackLimit = defaultUnpackLimit;  // --unpack-limit: what each input may unpack
    // None: the one the file records, else 437; --site guesses each document's.
    std::optional<CodePageChoice> codePage;
    std::string error;  // not empty: the command line is wrong (status 2)
};

// What becomes of the document's commands: the option given, else a
// program's own document runs them as written and one opened from a file
// asks first. With rights its caller does not have (set-user-ID, a secure
// execution) the program never runs them, whatever was asked.
[[nodiscard]] CommandPolicy commandPolicyFor(std::optional<CommandPolicy> asked, bool fromFile, bool secure) noexcept;

// The arguments after the program's name. Read in order: --help and
// --version act where they stand, the first mistake ends the reading, and
// after "--" every argument is a file. Names and values in an error are
// quoted for a message (utf8: the locale is UTF-8).
[[nodiscard]] ViewerOptions parseViewerOptions(std::span<const char* const> args, bool utf8);
[[nodiscard]] MakeOptions parseMakeOptions(std::span<const char* const> args, bool utf8);
// selfdoc-export also takes "--name=value" for an option with a value.
[[nodiscard]] ExportOptions parseExportOptions(std::span<const char* const> args, bool utf8);

// "1G", "512M", "64K" (powers of 1024, either case) or a number of bytes,
// at least 1 MiB: the --unpack-limit of selfdoc and selfdoc-export.
[[nodiscard]] std::optional<uint64_t> parseUnpackLimit(std::string_view text) noexcept;

// "866" or "auto": one of the code pages selfdoc knows, or its guess.
[[nodiscard]] std::optional<CodePageChoice> parseCodePageChoice(std::string_view text) noexcept;
// The error for a --codepage value that is neither (automatic false: one
// that only names a code page, as for writing).
[[nodiscard]] std::string codePageMistake(std::string_view text, bool utf8, bool automatic = true);

// "1F" to 0x1F: exactly two hex digits, either case.
[[nodiscard]] std::optional<uint8_t> parseAttribute(std::string_view text) noexcept;

}  // namespace selfdoc
