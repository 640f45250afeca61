// What a document holds, for a reader to see before opening it: its title,
// starting colour and size, its labels, and every command in its markup.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/document_image.h"
#include "output/command_shell.h"
#include "platform/code_page.h"

namespace selfdoc {

struct LabelPlace {
    uint8_t name = 0;
    int line = 0;    // from 1
    int column = 0;  // of the label's tilde, from 1
};

struct CommandPlace {
    uint8_t letter = 0;         // the byte after "~/"
    int line = 0;               // from 1
    int column = 0;             // of the tilde, from 1
    std::vector<uint8_t> text;  // the brace text of X, H, F and "{", as the viewer keeps it
    bool braced = false;
    // A "~/X{...}" that never runs, and why.
    CommandFault fault = CommandFault::None;
    // A shell command the viewer can run.
    [[nodiscard]] bool runsAProgram() const noexcept { return letter == 'X' && braced && fault == CommandFault::None; }
};

// What a command letter after "~/" does, as the reports say it; none for a
// digit (a label jump) or a byte that is no command.
[[nodiscard]] const char* commandMeaning(uint8_t letter) noexcept;

// The line (from 0) that holds the byte at pos.
[[nodiscard]] int lineOf(const DocumentImage& image, uint32_t pos);

// Labels as the function keys find them.
[[nodiscard]] std::vector<LabelPlace> findLabels(const DocumentImage& image);
// The sideways offsets a reader can view a line from: 0 to 1020 in steps of
// 20 (Left and Right), each label's column (a jump), and what Left and Right
// reach from there. Ascending.
[[nodiscard]] std::vector<int> reachableOffsets(const DocumentImage& image);
// Whether the text holds "~/" (followed by letter, unless 0): without it
// no view of any line meets a command (of that letter).
[[nodiscard]] bool holdsCommandMarkup(std::span<const uint8_t> text, uint8_t letter = 0) noexcept;
// Every command that drawing meets in a line viewed from any reachable
// offset, once each, in the order of the text.
[[nodiscard]] std::vector<CommandPlace> findCommands(const DocumentImage& image);

// A title without the NULs and blanks that centre or pad it.
[[nodiscard]] std::span<const uint8_t> trimTitle(std::span<const uint8_t> title) noexcept;

// The function key that jumps to a label ("F1" for 1, "F10" for 0), or none.
[[nodiscard]] std::optional<std::string> labelKeyName(uint8_t label);

// Each byte as its glyph in the code page: in UTF-8, or (utf8 false) as the
// screen's ASCII stand-in.
void appendGlyphs(std::string& out, std::span<const uint8_t> bytes, bool utf8, CodePage page = {});

// A JSON string of the PC's bytes: each byte above ASCII and each control
// code as its glyph in the code page, in UTF-8.
void appendJsonString(std::string& out, std::span<const uint8_t> bytes, CodePage page = {});
void appendJsonString(std::string& out, std::string_view text);
// UTF-8 text as a JSON string, its control characters escaped.
void appendJsonUtf8(std::string& out, std::string_view text);

// The report of selfdoc --info; every byte of the document's character set
// shows as its glyph in the code page it is read in (page), control codes
// included: in UTF-8, or (utf8 false, a locale that is not UTF-8) as the
// ASCII stand-ins the screen shows. It names that code page when it is not
// 437, and the one the text looks like (guessCodePage) when that is neither
// 437 nor the one it is read in, with the option that reads it so.
[[nodiscard]] std::string describeDocument(const DocumentImage& image, bool utf8 = true, CodePage page = {});

// The same report as one JSON object, for programs: the title and where it
// stands, the starting colour, the text's size and lines, the labels with
// their keys, every command with its line, column, text, what it does and
// whether it can run, how many programs it runs, the number of the code
// page it is read in ("codePage") and of the one its text looks like
// ("looksLike", guessCodePage). Strings are UTF-8, the glyphs of every byte
// in that code page (page). fileBytes is the image file's size, bound
// whether it came from a self-displaying executable, member the archive
// member it was read from (empty: none), shown as nameForShowing shows it.
[[nodiscard]] std::string describeDocumentJson(const DocumentImage& image, size_t fileBytes, bool bound,
                                               std::string_view member = {}, CodePage page = {});
// The same from the document's labels and commands, found already.
[[nodiscard]] std::string describeDocumentJson(const DocumentImage& image, const std::vector<LabelPlace>& labels,
                                               const std::vector<CommandPlace>& commands, size_t fileBytes, bool bound,
                                               std::string_view member = {}, CodePage page = {});

}  // namespace selfdoc
