// The locale's name alone decides whether glyphs go out as UTF-8.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace selfdoc
