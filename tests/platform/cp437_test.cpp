// The code page 437 chart.
#include <gtest/gtest.h>

#include <set>

#include "platform/cp437.h"

namespace selfdoc {
namespace {

// Checks the glyph table at chosen bytes, then walks the byte range to show that glyphs do not
// repeat and that the ASCII fallback is printable.
TEST(Cp437, GlyphsFollowTheChart) {
    struct Case {
        uint8_t byte;
        char32_t glyph;
    };
    const Case cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x0D, U'\u266A'}, {0x18, U'\u2191'}, {0x1B, U'\u2190'},
        {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'},
        {0xB0, U'\u2591'}, {0xB2, U'\u2593'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
        {0xE6, U'\u00B5'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(cp437ToUnicode(c.byte)), static_cast<uint32_t>(c.glyph)) << int(c.byte);
    // Apart from NUL and blank, no two bytes share a glyph.
    std::set<char32_t> seen;
    // Starts at 1 because bytes 0x00 and 0x20 both give a blank. Byte 0xFF is a no-break space, a
    // different code point, so it may stay in.
    for (int b = 1; b < 256; ++b) EXPECT_TRUE(seen.insert(cp437ToUnicode(static_cast<uint8_t>(b))).second) << b;
    // NUL is included here, as it too needs a printable fallback.
    for (int b = 0; b < 256; ++b) {
        char a = cp437ToAscii(static_cast<uint8_t>(b));
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << b;
    }
}

}  // namespace
}  // namespace selfdoc
