// Text as authors write it (UTF-8) turned into the bytes a document holds,
// in code page 437 or another DOS code page, and those bytes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"

namespace selfdoc {

// A character the text could not take: where it stands (1-based line, and
// column in characters), and what it is.
struct TextProblem {
    size_t line = 0, column = 0;
    bool malformed = false;  // not UTF-8 at all
    char32_t character = 0;
    uint8_t byte = 0;  // malformed: the byte that begins no UTF-8 character
};

struct TextOptions {
    // The code page the document is written in.
    CodePage page;
    // Tab stops every this many columns, the tab filled with spaces to the
    // next; 0 keeps a tab as its byte (the PC shows it as a glyph).
    int tabs = 8;
    // A character the code page lacks takes its nearest form, where it has one.
    bool transliterate = false;
};

struct StoredText {
    std::vector<uint8_t> bytes;
    std::vector<TextProblem> problems;  // every one, in order; bytes is then incomplete
    size_t transliterated = 0;          // characters that took their nearest form
};

// The whole text converted into the code page's bytes: a byte-order mark at
// its start is skipped, tabs expanded as asked, and every character that
// cannot be converted listed. A character is the byte from 0x80 up that
// draws it, else the control byte whose PC glyph it is (0x01-0x1F, 0x7F).
[[nodiscard]] StoredText textToCodePage(std::span<const uint8_t> utf8, const TextOptions& options);

// A document's stored text, read in a code page, as the UTF-8 text
// selfdoc-make reads back into the same bytes (with --tabs 0 and that
// --codepage): CR LF as a line end (its CR kept as a glyph after another
// CR), a tab as a tab, every other byte as the character the PC shows for
// it (the glyphs of the control range included, so that no byte acts on a
// terminal), NUL as NUL. Two kinds of byte come back as others: one the
// code page leaves unmapped (857's D5, E7, F2; 869's 80-85, 87, 93, 94) is
// a blank, as its font draws it, and a control byte whose glyph the code
// page also has from 0x80 up (850's pilcrow and section sign) comes back
// as that byte.
[[nodiscard]] std::string storedToText(std::span<const uint8_t> stored, CodePage page = {});
// The same in code page 437, where every byte comes back as itself.
[[nodiscard]] inline std::string cp437ToText(std::span<const uint8_t> stored) { return storedToText(stored); }

// Whether text that is not UTF-8 looks like code page 437 already: three
// or more of its bytes that are no UTF-8 in a row are ones code page 437
// draws lines and blocks with (a rule, a box's edge), as Latin-1 text, whose
// capitals and signs those bytes are, hardly ever has them.
[[nodiscard]] bool looksLikeCp437(const std::vector<TextProblem>& problems) noexcept;

// A name (a file's, as the system gives it) as a code page's bytes for a
// title: each character itself or its nearest form, "?" for one that has
// neither or a byte that is not UTF-8.
[[nodiscard]] std::vector<uint8_t> nameToCodePage(std::string_view name, CodePage page = {});

// The nearest form in the code page of a character the code page lacks, as
// UTF-8 whose every character it has (a curly quote's straight one, "..."
// for an ellipsis, a letter without its accent, Ukrainian's i as the Latin
// one in code page 866), empty when there is none.
[[nodiscard]] std::string nearestForm(char32_t c, CodePage page = {});
// The Unicode name of such a character ("LEFT DOUBLE QUOTATION MARK"),
// empty for one the table of nearest forms does not know.
[[nodiscard]] std::string characterName(char32_t c);

// A file or member name, which may be any bytes, as UTF-8 to show: itself
// when it is UTF-8 without control characters, else each byte as its
// code page 437 glyph (what a DOS archive's names are).
[[nodiscard]] std::string nameForShowing(std::string_view name);

}  // namespace selfdoc
