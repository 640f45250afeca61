// The only place that reads the terminfo database (ncursesw's terminfo layer).
#include "platform/terminal/terminfo_probe.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <curses.h>
#include <term.h>

#include "platform/posix/shell_quoting.h"

namespace selfdoc {

namespace {

const char* capability(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    return (s == nullptr || s == reinterpret_cast<char*>(-1)) ? nullptr : s;
}

// What xterm-256color's entry says of the traits the renderer uses: 256
// colours, the background colour erase, inserting and deleting characters,
// erasing them. Its keys are the decoder's own.
void describeAsXterm(TerminalProbe& probe) {
    probe.builtIn = true;
    probe.colours = 256;
    probe.traits.monochrome = false;
    probe.traits.brightColours = true;
    probe.traits.backColourErase = true;
    probe.traits.shiftsCells = true;
    probe.traits.erasesCharacters = true;
}

}  // namespace

bool speaksXtermWithoutEntry(std::string_view term) noexcept {
    static constexpr std::string_view names[] = {"kitty", "xterm-kitty", "foot",      "ghostty", "xterm-ghostty",
                                                 "vte",   "wezterm",     "alacritty", "contour", "rio"};
    for (std::string_view name : names)
        if (term == name) return true;
    // Their variants: xterm-direct, foot-extra, vte-256color and the like.
    for (std::string_view family : {"xterm-", "vte", "foot-", "wezterm-", "alacritty-", "contour-", "rio-"})
        if (term.size() > family.size() && term.substr(0, family.size()) == family) return true;
    return false;
}

TerminalProbe probeTerminal(int fd) {
    TerminalProbe probe;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        probe.whyNot = "TERM is not set, so the terminal's type is unknown";
        return probe;
    }
    int error = 0;
    // A description read before (by an earlier probe) is let go, so that
    // probing again does not keep the old one.
    if (cur_term != nullptr) del_curterm(cur_term);
    if (setupterm(term, fd, &error) != OK) {
        if (!speaksXtermWithoutEntry(term)) {
            probe.whyNot = "terminal type " + shellQuote(term, environmentNamesUtf8(), Quoting::Always) + " is unknown";
            return probe;
        }
        describeAsXterm(probe);
        probe.usable = true;
        probe.directColour = namesDirectColour(std::getenv("COLORTERM"), false);
        probe.traits.utf8 = localeNamesUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
        return probe;
    }
    const char* cup = capability("cup");
    if (cup == nullptr || tigetflag(const_cast<char*>("hc")) > 0) {
        probe.whyNot =
            "terminal type " + shellQuote(term, environmentNamesUtf8(), Quoting::Always) + " cannot place its cursor";
        return probe;
    }
    // The renderer speaks ANSI (ECMA-48) as VT100 and its heirs do: a
    // terminal that places its cursor otherwise (VT52's ESC Y) would show
    // the sequences as text.
    if (std::strncmp(cup, "\x1b[", 2) != 0) {
        probe.whyNot = "terminal type " + shellQuote(term, environmentNamesUtf8(), Quoting::Always) +
                       " does not use ANSI cursor addressing";
        return probe;
    }
    probe.usable = true;
    int colours = tigetnum(const_cast<char*>("colors"));
    probe.traits.monochrome = colours < 8;
    probe.traits.brightColours = colours >= 16;
    probe.traits.backColourErase = tigetflag(const_cast<char*>("bce")) > 0;
    probe.traits.shiftsCells = capability("dch") != nullptr && capability("ich") != nullptr;
    probe.traits.erasesCharacters = capability("ech") != nullptr;
    probe.colours = colours;
    // RGB is a flag, a number or a string in different descriptions; Tc is
    // tmux's flag for the same.
    const bool rgb = tigetflag(const_cast<char*>("RGB")) > 0 || tigetnum(const_cast<char*>("RGB")) > 0 ||
                     capability("RGB") != nullptr || tigetflag(const_cast<char*>("Tc")) > 0;
    probe.directColour = namesDirectColour(std::getenv("COLORTERM"), rgb);
    probe.traits.utf8 = localeNamesUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    return probe;
}

void chooseColours(TerminalTraits& traits, bool monoOption, const char* noColor) noexcept {
    if (monoOption || (noColor != nullptr && *noColor != '\0')) traits.monochrome = true;
}

bool namesDirectColour(const char* colorterm, bool rgbOrTc) {
    if (rgbOrTc) return true;
    return colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

Palette vgaPaletteFor(const TerminalProbe& probe) {
    if (probe.traits.monochrome) return Palette::terminal;
    if (probe.directColour) return Palette::direct;
    if (probe.colours >= 256) return Palette::nearest256;
    return Palette::terminal;
}

void addTerminfoKeys(KeyDecoder& decoder) {
    // Without a description (the built-in one stands in) the decoder's own
    // xterm sequences are all there is.
    if (cur_term == nullptr) return;
    struct Named {
        const char* name;
        KeyEvent key;
    };
    // clang-format off
    static constexpr Named keys[] = {
        {"kcuu1", keys::up},   {"kcud1", keys::down},   {"kcuf1", keys::right},  {"kcub1", keys::left},
        {"khome", keys::home}, {"kend",  keys::end},    {"kpp",   keys::pageUp}, {"knp",   keys::pageDown},
        {"kich1", keys::insert}, {"kdch1", keys::del},
        {"kf1", keys::function(1)}, {"kf2", keys::function(2)}, {"kf3", keys::function(3)},
        {"kf4", keys::function(4)}, {"kf5", keys::function(5)}, {"kf6", keys::function(6)},
        {"kf7", keys::function(7)}, {"kf8", keys::function(8)}, {"kf9", keys::function(9)},
        {"kf10", keys::function(10)},
    };
    // clang-format on
    for (const Named& k : keys) {
        const char* s = capability(k.name);
        if (s != nullptr && s[0] == 0x1B) decoder.addSequence(s, k.key);
    }
}

}  // namespace selfdoc
