// The SGR sequences that set the PC's colours on a terminal: one way to
// spell them, for the terminal front end and the ANSI export, which differ
// only in the colours they choose.
#pragma once

#include <cstdint>
#include <string>

namespace selfdoc {

// How the sixteen PC colours are shown in colour.
enum class Palette : uint8_t {
    terminal,    // the terminal's own sixteen (the user's theme): SGR 30-37, 90-97, 40-47, 100-107
    direct,      // the VGA's sixteen exactly, in direct colour (SGR 38;2 and 48;2)
    nearest256,  // the VGA's sixteen as the nearest of the 256-colour cube and greys (SGR 38;5 and 48;5)
};

// The parameters that set one PC colour (0-15) as the foreground or the
// background: "94", "44", "38;2;0;0;170", "48;5;19".
void appendSgrColour(std::string& out, int colour, bool background, Palette palette);

// A whole sequence from a reset: "\x1b[0", ";1" when bold, the foreground,
// the background, ";5" when blinking, "m". 0x1F on the terminal's own
// palette is "\x1b[0;97;44m".
struct SgrPen {
    int foreground = 7;
    int background = 0;
    bool bold = false;
    bool blink = false;
};
void appendSgr(std::string& out, SgrPen pen, Palette palette);

// The colour of the 256-colour palette's cube (16-231) or greys (232-255)
// nearest to 0xRRGGBB; the first sixteen are left out, as they follow the
// user's theme.
[[nodiscard]] int nearest256(uint32_t rgb) noexcept;

}  // namespace selfdoc
