// The locale's name alone decides whether glyphs go out as UTF-8; the
// terminal's description and COLORTERM decide how the VGA's colours go out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/terminal/terminfo_probe.h"

namespace selfdoc {
namespace {

TEST(LocaleNames, TheFirstNameSetDecidesAndOnlyItsCodesetCounts) {
    struct Case {
        const char *lcAll, *lcCtype, *lang;
        bool utf8;
    };
    const Case cases[] = {
        {nullptr, nullptr, "en_GB.UTF-8", true},
        {nullptr, nullptr, "C.utf8", true},
        {nullptr, nullptr, "de_DE.UTF-8@euro", true},
        {nullptr, nullptr, "ja_JP.eucJP", false},
        {nullptr, nullptr, "en_US", false},
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, "POSIX", false},
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "", false},
        {"C", nullptr, "en_GB.UTF-8", false},  // LC_ALL overrides
        {"", "fr_FR.UTF-8", "C", true},        // an empty LC_ALL is not set
        {nullptr, "C", "en_GB.UTF-8", false},  // LC_CTYPE before LANG
        {"en_GB.ISO-8859-1", "C.UTF-8", "C.UTF-8", false},
        {nullptr, nullptr, "UTF-8", false},  // no codeset without a dot
        {nullptr, nullptr, "xx.UTF-16", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localeNamesUtf8(c.lcAll, c.lcCtype, c.lang), c.utf8)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " " << (c.lang ? c.lang : "-");
}

TEST(DirectColour, ColortermOrTheDescriptionSaysSo) {
    EXPECT_TRUE(namesDirectColour("truecolor", false));
    EXPECT_TRUE(namesDirectColour("24bit", false));
    EXPECT_TRUE(namesDirectColour(nullptr, true));
    EXPECT_FALSE(namesDirectColour(nullptr, false));
    EXPECT_FALSE(namesDirectColour("", false));
    EXPECT_FALSE(namesDirectColour("yes", false));
    EXPECT_FALSE(namesDirectColour("truecolour", false));
}

// Sets an environment variable for the life of the object (unset when the
// value is null), and puts back what it was.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* was = std::getenv(name)) was_ = was;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (was_)
            setenv(name_, was_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> was_;
};

// The installed descriptions of common terminals, read through terminfo.
TEST(TerminalProbe, TheVgaPaletteIsWhatTheTerminalCanShow) {
    struct Case {
        const char* term;
        const char* colorterm;
        Palette vga;
        bool monochrome, erases;
    };
    const Case cases[] = {
        {"xterm-256color", nullptr, Palette::nearest256, false, true},
        {"xterm-256color", "truecolor", Palette::direct, false, true},
        {"tmux-256color", "24bit", Palette::direct, false, false},
        {"xterm", nullptr, Palette::terminal, false, true},  // eight colours: the note, and the terminal's own
        {"linux", "truecolor", Palette::direct, false, true},
        {"vt100", "truecolor", Palette::terminal, true, false},  // no colours at all
    };
    for (const Case& c : cases) {
        ScopedEnv term("TERM", c.term), colorterm("COLORTERM", c.colorterm);
        const TerminalProbe probe = probeTerminal(-1);
        SCOPED_TRACE(testing::Message() << c.term << " COLORTERM=" << (c.colorterm ? c.colorterm : "-"));
        ASSERT_TRUE(probe.usable) << probe.whyNot;
        EXPECT_EQ(vgaPaletteFor(probe), c.vga);
        EXPECT_EQ(probe.traits.monochrome, c.monochrome);
        EXPECT_EQ(probe.traits.erasesCharacters, c.erases);
        EXPECT_EQ(probe.traits.palette, Palette::terminal);
    }
}

// Terminals newer than the machine's terminfo: their names stand for xterm's
// sequences, and selfdoc's own description gives them what xterm-256color's
// entry gives. Other unknown names stay refused.
TEST(TerminalProbe, XtermCompatibleNamesWithoutAnEntryTakeXtermsTraits) {
    ScopedEnv colorterm("COLORTERM", nullptr), lang("LANG", "C.UTF-8"), lcAll("LC_ALL", nullptr);
    TerminalProbe xterm;
    {
        ScopedEnv term("TERM", "xterm-256color");
        xterm = probeTerminal(-1);
    }
    ASSERT_TRUE(xterm.usable) << xterm.whyNot;
    ASSERT_FALSE(xterm.builtIn);
    // Names no terminfo here knows, and the listed ones where it does not.
    for (const char* name : {"xterm-kitty", "kitty", "foot", "foot-extra", "ghostty", "xterm-ghostty", "wezterm",
                             "alacritty", "vte-256color", "contour", "rio", "xterm-from-the-future"}) {
        ScopedEnv term("TERM", name);
        const TerminalProbe probe = probeTerminal(-1);
        SCOPED_TRACE(name);
        ASSERT_TRUE(probe.usable) << probe.whyNot;
        if (!probe.builtIn) continue;  // this machine's terminfo has an entry for it after all
        EXPECT_EQ(probe.colours, xterm.colours);
        EXPECT_EQ(vgaPaletteFor(probe), vgaPaletteFor(xterm));
        EXPECT_EQ(probe.traits.monochrome, xterm.traits.monochrome);
        EXPECT_EQ(probe.traits.utf8, xterm.traits.utf8);
        EXPECT_EQ(probe.traits.brightColours, xterm.traits.brightColours);
        EXPECT_EQ(probe.traits.backColourErase, xterm.traits.backColourErase);
        EXPECT_EQ(probe.traits.shiftsCells, xterm.traits.shiftsCells);
        EXPECT_EQ(probe.traits.erasesCharacters, xterm.traits.erasesCharacters);
    }
    {
        ScopedEnv term("TERM", "xterm-from-the-future"), truecolor("COLORTERM", "truecolor");
        EXPECT_EQ(vgaPaletteFor(probeTerminal(-1)), Palette::direct);
    }
    for (const char* name : {"no-such-terminal-type", "kitty2", "xterm", "footer", "vt", "rio2"})
        EXPECT_EQ(speaksXtermWithoutEntry(name), false) << name;
    ScopedEnv term("TERM", "kitty-but-not-quite");
    const TerminalProbe refused = probeTerminal(-1);
    EXPECT_FALSE(refused.usable);
    EXPECT_EQ(refused.whyNot, "terminal type 'kitty-but-not-quite' is unknown");
}

}  // namespace
}  // namespace selfdoc
