// The code pages' charts: code page 437's lower half, which every code page
// shares, and each code page's upper half as iconv maps it.
#include "platform/code_page.h"

#include <array>
#include <string>

namespace selfdoc {

namespace {

// clang-format off
constexpr std::array<char32_t, 128> lowerHalf = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022', U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8', U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
};

// The lower half's ASCII stand-ins.
constexpr char lowerAscii[129] =
    " @@******o0**!!*"   "><|!PS_|^v><L-^v"
    " !\"#$%&'()*+,-./"  "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"   "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"   "pqrstuvwxyz{|}~^";
// clang-format on

struct Chart {
    int number;
    std::array<char32_t, 128> upper;  // 0: iconv maps none
    char ascii[129];
    char kinds[129];    // u, l, o, '.'
    char scripts[129];  // L, G, C, H, '.'
};

constexpr Chart charts[] = {
#include "platform/code_page_tables.inc"
};
constexpr size_t chartCount = sizeof charts / sizeof charts[0];
static_assert(chartCount == 14 && charts[0].number == 437);

constexpr std::string_view regions[chartCount] = {
    "US",         "Greek",     "Baltic", "Western European", "Central European", "Cyrillic", "Turkish",
    "Portuguese", "Icelandic", "Hebrew", "Canadian French",  "Nordic",           "Cyrillic", "Greek",
};
constexpr Script scripts[chartCount] = {
    Script::Latin, Script::Greek, Script::Latin,  Script::Latin, Script::Latin, Script::Cyrillic, Script::Latin,
    Script::Latin, Script::Latin, Script::Hebrew, Script::Latin, Script::Latin, Script::Cyrillic, Script::Greek,
};

}  // namespace

std::span<const CodePage> CodePage::all() noexcept {
    static const std::array<CodePage, chartCount> pages = [] {
        std::array<CodePage, chartCount> p{};
        for (size_t i = 0; i < chartCount; ++i) p[i] = CodePage(static_cast<uint8_t>(i));
        return p;
    }();
    return pages;
}

std::optional<CodePage> CodePage::numbered(int number) noexcept {
    for (size_t i = 0; i < chartCount; ++i)
        if (charts[i].number == number) return CodePage(static_cast<uint8_t>(i));
    return std::nullopt;
}

int CodePage::number() const noexcept { return charts[index_].number; }

std::string_view CodePage::region() const noexcept { return regions[index_]; }

Script CodePage::script() const noexcept { return scripts[index_]; }

char32_t CodePage::glyph(uint8_t byte) const noexcept {
    if (byte < 0x80) return lowerHalf[byte];
    const char32_t c = charts[index_].upper[byte - 0x80];
    return c != 0 ? c : U' ';
}

char CodePage::ascii(uint8_t byte) const noexcept {
    return byte < 0x80 ? lowerAscii[byte] : charts[index_].ascii[byte - 0x80];
}

std::optional<uint8_t> CodePage::upperByteFor(char32_t c) const noexcept {
    if (c == 0) return std::nullopt;
    for (int b = 0x80; b < 0x100; ++b)
        if (charts[index_].upper[b - 0x80] == c) return static_cast<uint8_t>(b);
    return std::nullopt;
}

LetterKind CodePage::letterKind(uint8_t byte) const noexcept {
    if (byte < 0x80) {
        if (byte >= 'A' && byte <= 'Z') return LetterKind::Capital;
        if (byte >= 'a' && byte <= 'z') return LetterKind::Small;
        return LetterKind::None;
    }
    switch (charts[index_].kinds[byte - 0x80]) {
    case 'u':
        return LetterKind::Capital;
    case 'l':
        return LetterKind::Small;
    case 'o':
        return LetterKind::Caseless;
    default:
        return LetterKind::None;
    }
}

Script CodePage::letterScript(uint8_t byte) const noexcept {
    if (byte < 0x80) return letterKind(byte) == LetterKind::None ? Script::None : Script::Latin;
    switch (charts[index_].scripts[byte - 0x80]) {
    case 'L':
        return Script::Latin;
    case 'G':
        return Script::Greek;
    case 'C':
        return Script::Cyrillic;
    case 'H':
        return Script::Hebrew;
    default:
        return Script::None;
    }
}

std::string codePageName(CodePage page) {
    return "code page " + std::to_string(page.number()) + " (" + std::string(page.region()) + ")";
}

}  // namespace selfdoc
