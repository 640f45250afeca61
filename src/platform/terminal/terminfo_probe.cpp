// The only place that reads the terminfo database (ncursesw's terminfo layer).
#include "platform/terminal/terminfo_probe.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include <curses.h>
#include <term.h>

namespace selfdoc {

namespace {

const char* capability(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    return (s == nullptr || s == reinterpret_cast<char*>(-1)) ? nullptr : s;
}

}  // namespace

TerminalProbe probeTerminal(int fd) {
    TerminalProbe probe;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        probe.whyNot = "TERM is not set, so the terminal's type is unknown";
        return probe;
    }
    int error = 0;
    if (setupterm(term, fd, &error) != OK) {
        probe.whyNot = std::string("terminal type '") + term + "' is unknown";
        return probe;
    }
    if (capability("cup") == nullptr || tigetflag(const_cast<char*>("hc")) > 0) {
        probe.whyNot = std::string("terminal type '") + term + "' cannot place its cursor";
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

bool namesDirectColour(const char* colorterm, bool rgbOrTc) {
    if (rgbOrTc) return true;
    return colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

Palette vgaPalette(const TerminalProbe& probe) {
    if (probe.traits.monochrome) return Palette::terminal;
    if (probe.directColour) return Palette::direct;
    if (probe.colours >= 256) return Palette::nearest256;
    return Palette::terminal;
}

bool localeNamesUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
    const char* name = nullptr;
    for (const char* candidate : {lcAll, lcCtype, lang}) {
        if (candidate != nullptr && *candidate != '\0') {
            name = candidate;
            break;
        }
    }
    if (name == nullptr) return false;
    // The codeset follows the dot: "en_GB.UTF-8", "C.utf8", "de_DE.UTF-8@euro".
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr) return false;
    std::string codeset;
    for (const char* p = dot + 1; *p != '\0' && *p != '@'; ++p)
        if (*p != '-') codeset += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return codeset == "utf8";
}

void addTerminfoKeys(KeyDecoder& decoder) {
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
