// The code page a text was written for, by how its words read in each.
#include "platform/code_page_guess.h"

#include <array>
#include <string_view>

#include "platform/cp437.h"

namespace selfdoc {

namespace {

// The letters from 0x80 up that each code page's languages use most, in
// UTF-8, besides those it shares with code page 437 at the same byte; 437's
// languages and those of the code pages of other scripts use all of theirs.
struct Common {
    int page;
    std::string_view letters;
};
constexpr Common commonLetters[] = {
    {437, "éèàçêâôûùîëïäöüßñáíóúÉÇÄÖÜÑåÅæÆ"},
    {775, "āčēģīķļņšūžąęėįųõäöüĀČĒĢĪĶĻŅŠŪŽĄĘĖĮŲÕÄÖÜ"},
    {850, "éèàçêâôûîäöüßñáíóúãõøåæÉÇÄÖÜÑÃÕØÅÆÀÁÂÈÊÍÓÚ"},
    {852, "ąćęłńóśźżčďěňřšťůýžáéíúőűöüäôĺľŕĄĆĘŁŃÓŚŹŻČĎĚŇŘŠŤŮÝŽÁÉÍÚŐŰÖÜ"},
    {857, "çğıöşüâîûÇĞİÖŞÜ"},
    {860, "ãõçáéíóúâêôàÃÕÇÁÉÍÓÚÂÊÔÀ"},
    {861, "ðþæáéíóúýöÐÞÆÁÉÍÓÚÝÖ"},
    {863, "éèàçêâôûîëïüùÉÈÀÇÊÂÔÛÎ"},
    {865, "æøåéÆØÅ"},
};

// The order a tie is settled in: 437, the national code pages, 850.
constexpr int tieOrder[] = {437, 862, 866, 737, 852, 857, 865, 861, 860, 863, 775, 855, 869, 850};

// What a code page makes of each byte, weighed once.
struct Reading {
    CodePage page;
    std::array<LetterKind, 256> kind{};
    std::array<Script, 256> script{};
    std::array<int, 256> worth{};  // a letter's score: 2 if its languages use it most, else 1
};

char32_t nextUtf8(std::string_view& s) {
    const Utf8Character d = decodeUtf8(s, 0);
    s.remove_prefix(d.length);
    return d.c;
}

// pc: code page 437's reading, whose worth a letter at the same byte keeps.
Reading readingOf(CodePage page, const Reading& pc) {
    Reading r{page};
    std::string_view common;
    for (const Common& c : commonLetters)
        if (c.page == page.number()) common = c.letters;
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        r.kind[byte] = page.letterKind(byte);
        r.script[byte] = page.letterScript(byte);
        bool used = page.script() != Script::Latin;
        for (std::string_view s = common; !s.empty() && !used;) used = nextUtf8(s) == page.glyph(byte);
        r.worth[byte] = used ? 2 : 1;
        if (page != CodePage() && page.glyph(byte) == CodePage().glyph(byte)) r.worth[byte] = pc.worth[byte];
    }
    return r;
}

const std::array<Reading, 14>& readings() {
    static const std::array<Reading, 14> all = [] {
        std::array<Reading, 14> r{};
        for (size_t i = 0; i < r.size(); ++i) r[i] = readingOf(*CodePage::numbered(tieOrder[i]), r[0]);
        return r;
    }();
    return all;
}

bool asciiLetter(uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
bool inWord(uint8_t b) { return b >= 0x80 || asciiLetter(b); }
bool drawsInPc(uint8_t b) { return b >= 0xB0 && b <= 0xDF; }  // 437's lines and blocks

// A word whose bytes from 0x80 up all draw lines or blocks in code page 437
// and which has no ASCII letter: part of a drawing.
bool drawing(std::span<const uint8_t> word) {
    for (uint8_t b : word)
        if (asciiLetter(b) || (b >= 0x80 && !drawsInPc(b))) return false;
    return true;
}

// What the word scores in one code page.
int scoreOf(const Reading& r, std::span<const uint8_t> word) {
    size_t first = 0, last = word.size();
    while (first < last && r.kind[word[first]] == LetterKind::None) ++first;
    while (last > first && r.kind[word[last - 1]] == LetterKind::None) --last;
    const std::span<const uint8_t> letters = word.subspan(first, last - first);
    int upper = 0, worth = 0;
    bool ascii = false, sound = true, caseless = false, cased = false, laterCapital = false, laterSmall = false;
    Script script = Script::None;
    for (size_t i = 0; i < letters.size(); ++i) {
        const uint8_t b = letters[i];
        if (b >= 0x80) {
            ++upper;
            worth += r.worth[b];
        }
        if (i >= 2 && b == letters[i - 1] && b == letters[i - 2]) sound = false;  // a rule, not a word
        const LetterKind kind = r.kind[b];
        if (kind == LetterKind::None) {
            sound = false;
            continue;
        }
        ascii = ascii || b < 0x80;
        caseless = caseless || kind == LetterKind::Caseless;
        cased = cased || kind != LetterKind::Caseless;
        laterCapital = laterCapital || (i > 0 && kind == LetterKind::Capital);
        laterSmall = laterSmall || (i > 0 && kind == LetterKind::Small);
        // Code page 866 has no Ukrainian i: its writers used the Latin one.
        const bool latinI = (b | 0x20) == 'i' && r.page.script() == Script::Cyrillic;
        const Script s = latinI ? r.page.script() : r.script[b];
        if (script == Script::None) script = s;
        if (s != script) sound = false;
    }
    // One letter alone says nothing: a sign of 437 is a letter elsewhere.
    if (upper == 0 || letters.size() < 2) return 0;
    if (caseless && cased) sound = false;
    // Small letters after the first, or capitals throughout.
    if (laterCapital && (laterSmall || r.kind[letters[0]] != LetterKind::Capital)) sound = false;
    if (!sound) return -2 * upper;
    // Nor does a Latin word of accented letters alone, as another script reads.
    if (script == Script::Latin && !ascii) return 0;
    // Words in capitals alone are headings: they weigh less than running text.
    return laterCapital ? upper : worth;
}

}  // namespace

CodePage guessCodePage(std::span<const uint8_t> text) noexcept {
    std::array<long, 14> score{};
    for (size_t i = 0; i < text.size();) {
        if (!inWord(text[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        bool upper = false;
        for (; end < text.size() && inWord(text[end]); ++end) upper = upper || text[end] >= 0x80;
        const std::span<const uint8_t> word = text.subspan(i, end - i);
        i = end;
        if (!upper || drawing(word)) continue;
        for (size_t p = 0; p < score.size(); ++p) score[p] += scoreOf(readings()[p], word);
    }
    size_t best = 0;
    for (size_t p = 1; p < score.size(); ++p)
        if (score[p] > score[best]) best = p;
    return readings()[best].page;
}

}  // namespace selfdoc
