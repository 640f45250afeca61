// The DOS code pages: which glyph the PC's font drew for each byte, in the
// country a document was written for. The format says nothing of it (the
// PC's font did it all), so the reader chooses; 437 is the PC's own.
//
// Bytes 0x00-0x1F and 0x7F are drawn as code page 437 draws them in every
// code page (the fonts share them); 0x20-0x7E are ASCII; 0x80-0xFF are the
// code page's own, as iconv maps them (IBMnnn). A byte iconv maps to no
// character (857's D5, E7 and F2; 869's 80-85, 87, 93 and 94) is a blank
// cell, as the code page's font draws it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace selfdoc {

// What a byte is to a reader of words: a capital, a small letter, a letter
// that has no case (Hebrew's), or none (a sign, a line, a digit).
enum class LetterKind : uint8_t { None, Capital, Small, Caseless };
enum class Script : uint8_t { None, Latin, Greek, Cyrillic, Hebrew };

class CodePage {
public:
    // Code page 437.
    constexpr CodePage() noexcept = default;

    // The fourteen, 437 first and then by number.
    [[nodiscard]] static std::span<const CodePage> all() noexcept;
    // The code page of this number, if selfdoc knows it.
    [[nodiscard]] static std::optional<CodePage> numbered(int number) noexcept;

    [[nodiscard]] int number() const noexcept;
    // What it was made for, as a reader knows it: "Cyrillic", "Greek",
    // "Central European", "Nordic", ... 437's is "US".
    [[nodiscard]] std::string_view region() const noexcept;
    // The script of its letters from 0x80 up.
    [[nodiscard]] Script script() const noexcept;

    // The character the PC's font drew for the byte; NUL and 0x20 are blanks.
    [[nodiscard]] char32_t glyph(uint8_t byte) const noexcept;
    // An ASCII stand-in for the glyph, for a terminal that is not UTF-8:
    // letters without their accents or in Latin letters, lines - | +,
    // blocks #, the rest a look-alike or '?'.
    [[nodiscard]] char ascii(uint8_t byte) const noexcept;
    // The byte from 0x80 up that draws c, if there is one.
    [[nodiscard]] std::optional<uint8_t> upperByteFor(char32_t c) const noexcept;
    // The glyph as a letter of a word, and its script; ASCII letters are
    // Latin, every other byte below 0x80 no letter.
    [[nodiscard]] LetterKind letterKind(uint8_t byte) const noexcept;
    [[nodiscard]] Script letterScript(uint8_t byte) const noexcept;

    friend bool operator==(CodePage, CodePage) noexcept = default;

private:
    explicit constexpr CodePage(uint8_t index) noexcept : index_(index) {}
    uint8_t index_ = 0;
};

// "code page 866 (Cyrillic)"
[[nodiscard]] std::string codePageName(CodePage page);

}  // namespace selfdoc
