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
        {"C", nullptr, "en_GB.UTF-8", false},            // LC_ALL overrides
        {"", "fr_FR.UTF-8", "C", true},                  // an empty LC_ALL is not set
        {nullptr, "C", "en_GB.UTF-8", false},            // LC_CTYPE before LANG
        {"en_GB.ISO-8859-1", "C.UTF-8", "C.UTF-8", false},
        {nullptr, nullptr, "UTF-8", false},              // no codeset without a dot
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
        {"xterm", nullptr, Palette::terminal, false, true},    // eight colours: the note, and the terminal's own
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

}  // namespace
}  // namespace selfdoc
