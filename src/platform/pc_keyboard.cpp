// The US layout as data: the two characters of each key and its scan code,
// and the named keys.
#include "platform/pc_keyboard.h"

#include <array>

namespace selfdoc {

namespace {

// Scan codes of the US layout; the two characters of a key share its code.
struct KeyCap {
    std::string_view characters;
    uint8_t scanCode;
};
// clang-format off
constexpr KeyCap keyCaps[] = {
    {"1!", 0x02}, {"2@", 0x03}, {"3#", 0x04}, {"4$", 0x05}, {"5%", 0x06}, {"6^", 0x07},
    {"7&", 0x08}, {"8*", 0x09}, {"9(", 0x0A}, {"0)", 0x0B}, {"-_", 0x0C}, {"=+", 0x0D},
    {"qQ", 0x10}, {"wW", 0x11}, {"eE", 0x12}, {"rR", 0x13}, {"tT", 0x14}, {"yY", 0x15},
    {"uU", 0x16}, {"iI", 0x17}, {"oO", 0x18}, {"pP", 0x19}, {"[{", 0x1A}, {"]}", 0x1B},
    {"aA", 0x1E}, {"sS", 0x1F}, {"dD", 0x20}, {"fF", 0x21}, {"gG", 0x22}, {"hH", 0x23},
    {"jJ", 0x24}, {"kK", 0x25}, {"lL", 0x26}, {";:", 0x27}, {"'\"", 0x28}, {"`~", 0x29},
    {"\\|", 0x2B}, {"zZ", 0x2C}, {"xX", 0x2D}, {"cC", 0x2E}, {"vV", 0x2F}, {"bB", 0x30},
    {"nN", 0x31}, {"mM", 0x32}, {",<", 0x33}, {".>", 0x34}, {"/?", 0x35}, {" ", 0x39},
};
static_assert(std::size(keyCaps) == 48);

// The control characters without a letter of their own: Ctrl with the key
// that carries them on the US layout (Ctrl+@ is NUL, Ctrl+\ 0x1C, Ctrl+]
// 0x1D, Ctrl+6 0x1E, Ctrl+- 0x1F).
constexpr KeyEvent ctrlNul{0x03, 0x00};
constexpr KeyEvent ctrlBackslash{0x2B, 0x1C};
constexpr KeyEvent ctrlBracket{0x1B, 0x1D};
constexpr KeyEvent ctrlSix{0x07, 0x1E};
constexpr KeyEvent ctrlMinus{0x0C, 0x1F};

constexpr NamedKey named[] = {
    {"Esc",   keys::esc},    {"Enter", keys::enter}, {"Backspace", keys::backspace}, {"Tab", keys::tab},
    {"Space", {scan::space, ' '}},
    {"Up",    keys::up},     {"Down",  keys::down},  {"Left",  keys::left},  {"Right", keys::right},
    {"PgUp",  keys::pageUp}, {"PgDn",  keys::pageDown}, {"Home", keys::home}, {"End",  keys::end},
    {"Ins",   keys::insert}, {"Del",   keys::del},
    {"F1", keys::function(1)}, {"F2", keys::function(2)}, {"F3", keys::function(3)}, {"F4", keys::function(4)},
    {"F5", keys::function(5)}, {"F6", keys::function(6)}, {"F7", keys::function(7)}, {"F8", keys::function(8)},
    {"F9", keys::function(9)}, {"F10", keys::function(10)},
};
// clang-format on
static_assert(std::size(named) == 25);

char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

bool sameName(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

uint8_t scanCodeForCharacter(uint8_t ch) noexcept {
    for (const KeyCap& cap : keyCaps)
        if (cap.characters.find(static_cast<char>(ch)) != std::string_view::npos) return cap.scanCode;
    return 0;
}

KeyEvent keyForByte(uint8_t b) noexcept {
    switch (b) {
    case ctl::nul:
        return ctrlNul;
    case ctl::bs:
    case ctl::del:
        return keys::backspace;
    case ctl::tab:
        return keys::tab;
    case ctl::cr:
        return keys::enter;
    case ctl::esc:
        return keys::esc;
    case 0x1C:
        return ctrlBackslash;
    case 0x1D:
        return ctrlBracket;
    case 0x1E:
        return ctrlSix;
    case 0x1F:
        return ctrlMinus;
    default:
        break;
    }
    if (b >= 0x01 && b <= 0x1A) return KeyEvent{scanCodeForCharacter(static_cast<uint8_t>('a' + b - 1)), b};
    if (b < 0x80) return KeyEvent{scanCodeForCharacter(b), b};
    return KeyEvent{0x00, b};
}

KeyEvent altKey(uint8_t letter) noexcept { return KeyEvent{scanCodeForCharacter(letter), 0}; }

std::span<const NamedKey> namedKeys() noexcept { return named; }

std::optional<KeyEvent> keyNamed(std::string_view name) noexcept {
    for (const NamedKey& k : named)
        if (sameName(k.name, name)) return k.key;
    return std::nullopt;
}

}  // namespace selfdoc
