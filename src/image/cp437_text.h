// Text as authors write it (UTF-8) turned into the code page 437 bytes a
// document holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace selfdoc {

struct Cp437Conversion {
    bool ok = true;
    size_t length = 0;  // bytes written
    // When !ok: where the offending character stands (1-based), and whether
    // it was malformed UTF-8 rather than a character CP437 lacks.
    size_t line = 0, column = 0;
    bool malformed = false;
    char32_t character = 0;
};

// out must hold at least utf8.size() bytes: no character grows. Stops at
// the first character that has no code page 437 form.
[[nodiscard]] Cp437Conversion utf8ToCp437(std::span<const uint8_t> utf8, std::span<uint8_t> out) noexcept;

// A character the text could not take: where it stands (1-based line, and
// column in characters), and what it is.
struct Cp437Problem {
    size_t line = 0, column = 0;
    bool malformed = false;  // not UTF-8 at all
    char32_t character = 0;
    uint8_t byte = 0;  // malformed: the byte that begins no UTF-8 character
};

struct Cp437TextOptions {
    // Tab stops every this many columns, the tab filled with spaces to the
    // next; 0 keeps a tab as its byte (the PC shows it as a glyph).
    int tabs = 8;
    // A character code page 437 lacks takes its nearest form, where it has one.
    bool transliterate = false;
};

struct Cp437Text {
    std::vector<uint8_t> bytes;
    std::vector<Cp437Problem> problems;  // every one, in order; bytes is then incomplete
    size_t transliterated = 0;           // characters that took their nearest form
};

// The whole text converted: a byte-order mark at its start is skipped, tabs
// expanded as asked, and every character that cannot be converted listed.
[[nodiscard]] Cp437Text textToCp437(std::span<const uint8_t> utf8, const Cp437TextOptions& options);

// A document's stored text as the UTF-8 text selfdoc-make reads back into
// the same bytes (with --tabs 0): CR LF as a line end (its CR kept as a
// glyph after another CR), a tab as a tab, every
// other byte as the character the PC shows for it (the glyphs of the
// control range included, so that no byte acts on a terminal), NUL as NUL.
[[nodiscard]] std::string cp437ToText(std::span<const uint8_t> stored);

// Whether text that is not UTF-8 looks like code page 437 already: three
// or more of its bytes that are no UTF-8 in a row are ones code page 437
// draws lines and blocks with (a rule, a box's edge), as Latin-1 text, whose
// capitals and signs those bytes are, hardly ever has them.
[[nodiscard]] bool looksLikeCp437(const std::vector<Cp437Problem>& problems) noexcept;

// A name (a file's, as the system gives it) as code page 437 bytes for a
// title: each character itself or its nearest form, "?" for one that has
// neither or a byte that is not UTF-8.
[[nodiscard]] std::vector<uint8_t> nameToCp437(std::string_view name);

// The nearest code page 437 form of a character that has none of its own
// (a curly quote's straight one, "..." for an ellipsis, a letter without
// its accent), empty when there is none.
[[nodiscard]] std::string nearestCp437Form(char32_t c);
// The Unicode name of such a character ("LEFT DOUBLE QUOTATION MARK"),
// empty for one the table of nearest forms does not know.
[[nodiscard]] std::string characterName(char32_t c);

// A file or member name, which may be any bytes, as UTF-8 to show: itself
// when it is UTF-8 without control characters, else each byte as its
// code page 437 glyph (what a DOS archive's names are).
[[nodiscard]] std::string nameForShowing(std::string_view name);

}  // namespace selfdoc
