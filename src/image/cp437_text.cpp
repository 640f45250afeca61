// UTF-8 to a DOS code page's bytes, and back.
#include "image/cp437_text.h"

#include <string_view>

#include "platform/cp437.h"

namespace selfdoc {

namespace {

// The byte that draws a Unicode character in the code page, or -1. ASCII
// maps to itself; the glyphs of the control codes, which every code page
// draws as 437 does, to their bytes, after the code page's own characters.
int unicodeToByte(char32_t c, CodePage page) noexcept {
    if (c < 0x80) return static_cast<int>(c);
    if (std::optional<uint8_t> b = page.upperByteFor(c)) return *b;
    for (int b = 0x01; b < 0x20; ++b)
        if (cp437ToUnicode(static_cast<uint8_t>(b)) == c) return b;
    if (c == U'\u2302') return 0x7F;
    return -1;
}

// Typographic characters, symbols and letters an author's editor puts in,
// with their nearest forms: the first whose every character the code page
// has, else the second (a glyph of the PC's own where it has one, as the
// check mark's square root). A code page that has the character itself
// never needs them.
struct Symbol {
    char32_t c;
    std::string_view nearest;
    std::string_view otherwise;
    std::string_view name;
};
// clang-format off
constexpr Symbol symbols[] = {
    {0x2018, "'", "", "LEFT SINGLE QUOTATION MARK"},        {0x2019, "'", "", "RIGHT SINGLE QUOTATION MARK"},
    {0x201A, ",", "", "SINGLE LOW-9 QUOTATION MARK"},       {0x201B, "'", "", "SINGLE HIGH-REVERSED-9 QUOTATION MARK"},
    {0x201C, "\"", "", "LEFT DOUBLE QUOTATION MARK"},       {0x201D, "\"", "", "RIGHT DOUBLE QUOTATION MARK"},
    {0x201E, "\"", "", "DOUBLE LOW-9 QUOTATION MARK"},      {0x201F, "\"", "", "DOUBLE HIGH-REVERSED-9 QUOTATION MARK"},
    {0x2039, "<", "", "SINGLE LEFT-POINTING ANGLE QUOTATION MARK"},
    {0x203A, ">", "", "SINGLE RIGHT-POINTING ANGLE QUOTATION MARK"},
    {0x00AB, "\"", "", "LEFT-POINTING DOUBLE ANGLE QUOTATION MARK"},
    {0x00BB, "\"", "", "RIGHT-POINTING DOUBLE ANGLE QUOTATION MARK"},
    {0x02BC, "'", "", "MODIFIER LETTER APOSTROPHE"},
    {0x2032, "'", "", "PRIME"},                             {0x2033, "\"", "", "DOUBLE PRIME"},
    {0x2010, "-", "", "HYPHEN"},                            {0x2011, "-", "", "NON-BREAKING HYPHEN"},
    {0x2012, "-", "", "FIGURE DASH"},                       {0x2013, "-", "", "EN DASH"},
    {0x2014, "--", "", "EM DASH"},                          {0x2015, "--", "", "HORIZONTAL BAR"},
    {0x2212, "-", "", "MINUS SIGN"},                        {0x2026, "...", "", "HORIZONTAL ELLIPSIS"},
    {0x2002, " ", "", "EN SPACE"},                          {0x2003, " ", "", "EM SPACE"},
    {0x2004, " ", "", "THREE-PER-EM SPACE"},                {0x2005, " ", "", "FOUR-PER-EM SPACE"},
    {0x2006, " ", "", "SIX-PER-EM SPACE"},                  {0x2007, " ", "", "FIGURE SPACE"},
    {0x2008, " ", "", "PUNCTUATION SPACE"},                 {0x2009, " ", "", "THIN SPACE"},
    {0x200A, " ", "", "HAIR SPACE"},                        {0x202F, "\u00A0", " ", "NARROW NO-BREAK SPACE"},
    {0x2023, "\u25BA", "", "TRIANGULAR BULLET"},            {0x2043, "-", "", "HYPHEN BULLET"},
    {0x25E6, "\u25CB", "", "WHITE BULLET"},                 {0x2713, "\u221A", "", "CHECK MARK"},
    {0x2714, "\u221A", "", "HEAVY CHECK MARK"},             {0x2717, "x", "", "BALLOT X"},
    {0x2718, "x", "", "HEAVY BALLOT X"},                    {0x00D7, "x", "", "MULTIPLICATION SIGN"},
    {0x2044, "/", "", "FRACTION SLASH"},                    {0x2215, "/", "", "DIVISION SLASH"},
    {0x00BC, "1/4", "", "VULGAR FRACTION ONE QUARTER"},     {0x00BD, "1/2", "", "VULGAR FRACTION ONE HALF"},
    {0x00BE, "3/4", "", "VULGAR FRACTION THREE QUARTERS"},  {0x2153, "1/3", "", "VULGAR FRACTION ONE THIRD"},
    {0x2154, "2/3", "", "VULGAR FRACTION TWO THIRDS"},      {0x00B1, "+/-", "", "PLUS-MINUS SIGN"},
    {0x2030, "%o", "", "PER MILLE SIGN"},                   {0x2116, "No", "", "NUMERO SIGN"},
    {0x2122, "(TM)", "", "TRADE MARK SIGN"},                {0x00A9, "(C)", "", "COPYRIGHT SIGN"},
    {0x00AE, "(R)", "", "REGISTERED SIGN"},                 {0x20AC, "EUR", "", "EURO SIGN"},
    {0x21D2, "=>", "", "RIGHTWARDS DOUBLE ARROW"},          {0x2260, "!=", "", "NOT EQUAL TO"},
    {0x00C6, "AE", "", "LATIN CAPITAL LETTER AE"},          {0x00E6, "ae", "", "LATIN SMALL LETTER AE"},
    {0x00DF, "ss", "", "LATIN SMALL LETTER SHARP S"},       {0x00FF, "y", "", "LATIN SMALL LETTER Y WITH DIAERESIS"},
    {0x00D0, "D", "", "LATIN CAPITAL LETTER ETH"},          {0x00F0, "d", "", "LATIN SMALL LETTER ETH"},
    {0x00DE, "Th", "", "LATIN CAPITAL LETTER THORN"},       {0x00FE, "th", "", "LATIN SMALL LETTER THORN"},
    {0x0131, "i", "", "LATIN SMALL LETTER DOTLESS I"},      {0x0138, "k", "", "LATIN SMALL LETTER KRA"},
    {0x0132, "IJ", "", "LATIN CAPITAL LIGATURE IJ"},        {0x0133, "ij", "", "LATIN SMALL LIGATURE IJ"},
    {0x0149, "'n", "", "LATIN SMALL LETTER N PRECEDED BY APOSTROPHE"},
    {0x014A, "N", "", "LATIN CAPITAL LETTER ENG"},          {0x014B, "n", "", "LATIN SMALL LETTER ENG"},
    {0x0152, "OE", "", "LATIN CAPITAL LIGATURE OE"},        {0x0153, "oe", "", "LATIN SMALL LIGATURE OE"},
    {0x0178, "Y", "", "LATIN CAPITAL LETTER Y WITH DIAERESIS"},
    {0x017F, "s", "", "LATIN SMALL LETTER LONG S"},         {0x0192, "f", "", "LATIN SMALL LETTER F WITH HOOK"},
    // Romanian's comma below, which its DOS writers gave as the cedilla.
    {0x0218, "\u015E", "S", "LATIN CAPITAL LETTER S WITH COMMA BELOW"},
    {0x0219, "\u015F", "s", "LATIN SMALL LETTER S WITH COMMA BELOW"},
    {0x021A, "\u0162", "T", "LATIN CAPITAL LETTER T WITH COMMA BELOW"},
    {0x021B, "\u0163", "t", "LATIN SMALL LETTER T WITH COMMA BELOW"},
    // Ukrainian's i, which code page 866 lacks: its writers used the Latin
    // letter; and the ghe with upturn as the plain ghe.
    {0x0406, "I", "", "CYRILLIC CAPITAL LETTER BYELORUSSIAN-UKRAINIAN I"},
    {0x0456, "i", "", "CYRILLIC SMALL LETTER BYELORUSSIAN-UKRAINIAN I"},
    {0x0490, "\u0413", "", "CYRILLIC CAPITAL LETTER GHE WITH UPTURN"},
    {0x0491, "\u0433", "", "CYRILLIC SMALL LETTER GHE WITH UPTURN"},
    // Greek: the dialytika kept where the tonos cannot be (code page 737).
    {0x0390, "\u03CA", "\u03B9", "GREEK SMALL LETTER IOTA WITH DIALYTIKA AND TONOS"},
    {0x03B0, "\u03CB", "\u03C5", "GREEK SMALL LETTER UPSILON WITH DIALYTIKA AND TONOS"},
    {0x037E, ";", "", "GREEK QUESTION MARK"},
    {0x0387, "\u00B7", ".", "GREEK ANO TELEIA"},
    // Hebrew's punctuation, typed as ASCII where the code page lacks it.
    {0x05BE, "-", "", "HEBREW PUNCTUATION MAQAF"},
    {0x05F3, "'", "", "HEBREW PUNCTUATION GERESH"},
    {0x05F4, "\"", "", "HEBREW PUNCTUATION GERSHAYIM"},
};

// Latin letters with an accent, as a capital and its small letter (the
// capital's value plus the step): in a code page that lacks one, its
// nearest form is the letter alone.
struct Accented {
    char32_t capital;
    // The capital in ASCII; nearestCp437Form works out the small letter from it.
    char letter;
    // The end of the Unicode name, which characterName puts after "WITH".
    std::string_view accent;
    // 0x20 for the letters below 0x0100 and 1 for later pairs. 0 means the entry stands for the
    // capital alone.
    char32_t step;
};
constexpr Accented accented[] = {
    {0x00C4, 'A', "DIAERESIS", 0x20}, {0x00C5, 'A', "RING ABOVE", 0x20}, {0x00C7, 'C', "CEDILLA", 0x20},
    {0x00C9, 'E', "ACUTE", 0x20},  {0x00D1, 'N', "TILDE", 0x20},  {0x00D6, 'O', "DIAERESIS", 0x20},
    {0x00DC, 'U', "DIAERESIS", 0x20},
    {0x00C0, 'A', "GRAVE", 0x20},  {0x00C1, 'A', "ACUTE", 0x20},  {0x00C2, 'A', "CIRCUMFLEX", 0x20},
    {0x00C3, 'A', "TILDE", 0x20},  {0x00C8, 'E', "GRAVE", 0x20},  {0x00CA, 'E', "CIRCUMFLEX", 0x20},
    {0x00CB, 'E', "DIAERESIS", 0x20}, {0x00CC, 'I', "GRAVE", 0x20}, {0x00CD, 'I', "ACUTE", 0x20},
    {0x00CE, 'I', "CIRCUMFLEX", 0x20}, {0x00CF, 'I', "DIAERESIS", 0x20}, {0x00D2, 'O', "GRAVE", 0x20},
    {0x00D3, 'O', "ACUTE", 0x20},  {0x00D4, 'O', "CIRCUMFLEX", 0x20}, {0x00D5, 'O', "TILDE", 0x20},
    {0x00D8, 'O', "STROKE", 0x20}, {0x00D9, 'U', "GRAVE", 0x20},  {0x00DA, 'U', "ACUTE", 0x20},
    {0x00DB, 'U', "CIRCUMFLEX", 0x20}, {0x00DD, 'Y', "ACUTE", 0x20},
    {0x0100, 'A', "MACRON", 1},    {0x0102, 'A', "BREVE", 1},     {0x0104, 'A', "OGONEK", 1},
    {0x0106, 'C', "ACUTE", 1},     {0x0108, 'C', "CIRCUMFLEX", 1}, {0x010A, 'C', "DOT ABOVE", 1},
    {0x010C, 'C', "CARON", 1},     {0x010E, 'D', "CARON", 1},     {0x0110, 'D', "STROKE", 1},
    {0x0112, 'E', "MACRON", 1},    {0x0114, 'E', "BREVE", 1},     {0x0116, 'E', "DOT ABOVE", 1},
    {0x0118, 'E', "OGONEK", 1},    {0x011A, 'E', "CARON", 1},     {0x011C, 'G', "CIRCUMFLEX", 1},
    {0x011E, 'G', "BREVE", 1},     {0x0120, 'G', "DOT ABOVE", 1}, {0x0122, 'G', "CEDILLA", 1},
    {0x0124, 'H', "CIRCUMFLEX", 1}, {0x0126, 'H', "STROKE", 1},   {0x0128, 'I', "TILDE", 1},
    {0x012A, 'I', "MACRON", 1},    {0x012C, 'I', "BREVE", 1},     {0x012E, 'I', "OGONEK", 1},
    {0x0130, 'I', "DOT ABOVE", 0}, {0x0134, 'J', "CIRCUMFLEX", 1}, {0x0136, 'K', "CEDILLA", 1},
    {0x0139, 'L', "ACUTE", 1},     {0x013B, 'L', "CEDILLA", 1},   {0x013D, 'L', "CARON", 1},
    {0x013F, 'L', "MIDDLE DOT", 1}, {0x0141, 'L', "STROKE", 1},   {0x0143, 'N', "ACUTE", 1},
    {0x0145, 'N', "CEDILLA", 1},   {0x0147, 'N', "CARON", 1},     {0x014C, 'O', "MACRON", 1},
    {0x014E, 'O', "BREVE", 1},     {0x0150, 'O', "DOUBLE ACUTE", 1}, {0x0154, 'R', "ACUTE", 1},
    {0x0156, 'R', "CEDILLA", 1},   {0x0158, 'R', "CARON", 1},     {0x015A, 'S', "ACUTE", 1},
    {0x015C, 'S', "CIRCUMFLEX", 1}, {0x015E, 'S', "CEDILLA", 1},  {0x0160, 'S', "CARON", 1},
    {0x0162, 'T', "CEDILLA", 1},   {0x0164, 'T', "CARON", 1},     {0x0166, 'T', "STROKE", 1},
    {0x0168, 'U', "TILDE", 1},     {0x016A, 'U', "MACRON", 1},    {0x016C, 'U', "BREVE", 1},
    {0x016E, 'U', "RING ABOVE", 1}, {0x0170, 'U', "DOUBLE ACUTE", 1}, {0x0172, 'U', "OGONEK", 1},
    {0x0174, 'W', "CIRCUMFLEX", 1}, {0x0176, 'Y', "CIRCUMFLEX", 1}, {0x0179, 'Z', "ACUTE", 1},
    {0x017B, 'Z', "DOT ABOVE", 1}, {0x017D, 'Z', "CARON", 1},
};
// clang-format on

// The accented letter c is, if any, and whether it is the small one.
const Accented* accentedLetter(char32_t c, bool& small) noexcept {
    for (const Accented& a : accented) {
        // The flag is set just before the pointer is returned; without a match it keeps the
        // caller's value. The pointer leads into the constant table, so it stays valid.
        if (c == a.capital) return small = false, &a;
        // U+010D is 0x010C plus 1, so it finds the entry for C with a caron and sets small.
        if (a.step != 0 && c == a.capital + a.step) return small = true, &a;
    }
    return nullptr;
}

}  // namespace

std::string storedToText(std::span<const uint8_t> stored, CodePage page) {
    std::string out;
    out.reserve(stored.size() + stored.size() / 4);
    for (size_t i = 0; i < stored.size(); ++i) {
        const uint8_t b = stored[i];
        if (b == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') {
            // selfdoc-make puts a CR before an LF that has none; after a CR
            // the pair's own CR is written out, or it would be lost.
            if (i > 0 && stored[i - 1] == '\r') appendGlyph(out, b, page);
            out += '\n';
            ++i;
        } else if (b == '\t' || b == 0) {
            out += static_cast<char>(b);
        } else {
            appendGlyph(out, b, page);
        }
    }
    return out;
}

namespace {

// Whether the code page has every character of a UTF-8 form.
bool pageHas(std::string_view form, CodePage page) noexcept {
    const std::span<const uint8_t> in(reinterpret_cast<const uint8_t*>(form.data()), form.size());
    for (size_t i = 0; i < in.size();) {
        const Utf8Character d = decodeUtf8(in, i);
        if (d.malformed || unicodeToByte(d.c, page) < 0) return false;
        i += d.length;
    }
    return true;
}

// A nearest form (UTF-8 the code page has wholly) in the page's bytes, put
// after out; how many characters it is.
size_t appendForm(std::vector<uint8_t>& out, std::string_view form, CodePage page) {
    const std::span<const uint8_t> in(reinterpret_cast<const uint8_t*>(form.data()), form.size());
    size_t characters = 0;
    for (size_t i = 0; i < in.size(); ++characters) {
        const Utf8Character d = decodeUtf8(in, i);
        out.push_back(static_cast<uint8_t>(unicodeToByte(d.c, page)));
        i += d.length;
    }
    return characters;
}

}  // namespace

std::string nearestForm(char32_t c, CodePage page) {
    for (const Symbol& s : symbols) {
        if (s.c != c) continue;
        if (pageHas(s.nearest, page)) return std::string(s.nearest);
        if (!s.otherwise.empty() && pageHas(s.otherwise, page)) return std::string(s.otherwise);
        return {};
    }
    bool small = false;
    if (const Accented* a = accentedLetter(c, small))
        return std::string(1, small ? static_cast<char>(a->letter - 'A' + 'a') : a->letter);
    return {};
}

std::string characterName(char32_t c) {
    for (const Symbol& s : symbols)
        if (s.c == c) return std::string(s.name);
    bool small = false;
    // U+010D is put together as "LATIN SMALL LETTER C WITH CARON".
    if (const Accented* a = accentedLetter(c, small))
        return std::string("LATIN ") + (small ? "SMALL" : "CAPITAL") + " LETTER " + a->letter + " WITH " +
               std::string(a->accent);
    return {};
}

StoredText textToCodePage(std::span<const uint8_t> in, const TextOptions& options) {
    StoredText out;
    out.bytes.reserve(in.size());
    size_t line = 1, column = 1;  // the author's place, in characters
    size_t shown = 0;             // the columns the line has so far, tabs expanded
    size_t i = 0;
    // A byte-order mark says the text is UTF-8; it is no character of it.
    if (in.size() >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF) i = 3;
    while (i < in.size()) {
        const Utf8Character d = decodeUtf8(in, i);
        auto problem = [&] {
            out.problems.push_back(
                {line, column, d.malformed, d.malformed ? 0 : d.c, d.malformed ? in[i] : uint8_t{0}});
        };
        if (d.malformed) {
            problem();
        } else if (d.c == '\t' && options.tabs > 0) {
            const size_t stop = static_cast<size_t>(options.tabs);
            const size_t spaces = stop - shown % stop;
            out.bytes.insert(out.bytes.end(), spaces, ' ');
            shown += spaces;
        } else if (int mapped = unicodeToByte(d.c, options.page); mapped >= 0) {
            out.bytes.push_back(static_cast<uint8_t>(mapped));
            ++shown;
        } else if (std::string nearest = options.transliterate ? nearestForm(d.c, options.page) : std::string();
                   !nearest.empty()) {
            shown += appendForm(out.bytes, nearest, options.page);
            ++out.transliterated;
        } else {
            problem();
        }
        i += d.length;
        if (d.c == '\n' && !d.malformed) {
            ++line;
            column = 1;
            shown = 0;
        } else {
            ++column;
        }
    }
    return out;
}

bool looksLikeCp437(const std::vector<TextProblem>& problems) noexcept {
    // 0xB0-0xDF: the shades, the box drawing and the blocks.
    auto drawing = [](const TextProblem& p) { return p.malformed && p.byte >= 0xB0 && p.byte <= 0xDF; };
    int run = 0;
    for (size_t k = 0; k < problems.size(); ++k) {
        const bool next =
            k > 0 && problems[k].line == problems[k - 1].line && problems[k].column == problems[k - 1].column + 1;
        run = drawing(problems[k]) ? (next ? run + 1 : 1) : 0;
        if (run >= 3) return true;
    }
    return false;
}

std::vector<uint8_t> nameToCodePage(std::string_view name, CodePage page) {
    const std::span<const uint8_t> in(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    std::vector<uint8_t> out;
    for (size_t i = 0; i < in.size();) {
        const Utf8Character d = decodeUtf8(in, i);
        i += d.length;
        if (const int mapped = d.malformed ? -1 : unicodeToByte(d.c, page); mapped >= 0) {
            out.push_back(static_cast<uint8_t>(mapped));
        } else if (const std::string nearest = d.malformed ? std::string() : nearestForm(d.c, page); !nearest.empty()) {
            (void)appendForm(out, nearest, page);
        } else {
            out.push_back('?');
        }
    }
    return out;
}

std::string nameForShowing(std::string_view name) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    bool showable = true;
    for (size_t i = 0; i < bytes.size() && showable;) {
        const Utf8Character d = decodeUtf8(bytes, i);
        // Controls, C1's among them, would act on a terminal.
        showable = !d.malformed && d.c >= 0x20 && d.c != 0x7F && !(d.c >= 0x80 && d.c < 0xA0);
        i += d.length;
    }
    if (showable) return std::string(name);
    std::string out;
    for (uint8_t b : bytes) appendGlyph(out, b);
    return out;
}

}  // namespace selfdoc
