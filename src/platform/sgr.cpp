// SGR colour parameters for the three palettes.
#include "platform/sgr.h"

#include <array>

#include "platform/pc_palette.h"

namespace selfdoc {

namespace {

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

// The 256-colour palette's entries 16-255: a 6 x 6 x 6 cube, then 24 greys.
constexpr uint32_t palette256(int index) {
    constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
        const uint32_t grey = static_cast<uint32_t>(8 + 10 * (index - 232));
        return grey << 16 | grey << 8 | grey;
    }
    // Blue changes fastest, then green, then red: index 19 gives k = 3, so red and green take
    // level 0 and blue levels[3] = 175, which is 0x0000AF.
    const int k = index - 16;
    return static_cast<uint32_t>(levels[k / 36]) << 16 | static_cast<uint32_t>(levels[k / 6 % 6]) << 8 |
           static_cast<uint32_t>(levels[k % 6]);
}

// Tries all 240 entries by squared distance in red, green and blue. The strict comparison keeps
// the lowest index on a tie: 0x040404 lies 48 from both entry 16 (black) and entry 232 (0x080808),
// and gives 16.
constexpr int nearestOf256(uint32_t rgb) {
    // The parts are signed so that a difference below zero does not wrap.
    auto part = [](uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    int best = 16;
    long bestDistance = -1;
    for (int i = 16; i < 256; ++i) {
        const uint32_t c = palette256(i);
        long distance = 0;
        for (int shift : {16, 8, 0}) {
            const long d = part(rgb, shift) - part(c, shift);
            distance += d * d;
        }
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Worked out at compile time, so that writing a colour costs a lookup and not a search.
constexpr std::array<int, 16> vga256 = [] {
    std::array<int, 16> table{};
    for (int i = 0; i < 16; ++i) table[i] = nearestOf256(vgaRgb(i));
    return table;
}();

}  // namespace

int nearest256(uint32_t rgb) noexcept { return nearestOf256(rgb); }

// Indexes its tables with colour unchecked, so the caller must keep it within 0-15. The separators
// around the parameters are the caller's too.
void appendSgrColour(std::string& out, int colour, bool background, Palette palette) {
    switch (palette) {
    case Palette::direct: {
        const Rgb c = vgaPalette[colour];
        out += background ? "48;2;" : "38;2;";
        appendNumber(out, c.red);
        out += ';';
        appendNumber(out, c.green);
        out += ';';
        appendNumber(out, c.blue);
        return;
    }
    case Palette::nearest256:
        out += background ? "48;5;" : "38;5;";
        appendNumber(out, vga256[colour]);
        return;
    case Palette::terminal:
        break;
    }
    const int base = background ? 40 : 30;
    // The upper eight colours reuse the lower eight's order, 60 higher: foreground 15 is 30 + 60 +
    // ansiColour[7] = 97.
    appendNumber(out, colour < 8 ? base + ansiColour[colour] : base + 60 + ansiColour[colour - 8]);
}

void appendSgr(std::string& out, SgrPen pen, Palette palette) {
    // The 0 must come first: it clears bold and blink left by an earlier pen, and placed later it
    // would undo the colours.
    out += "\x1b[0";
    if (pen.bold) out += ";1";
    out += ';';
    appendSgrColour(out, pen.foreground, false, palette);
    out += ';';
    appendSgrColour(out, pen.background, true, palette);
    if (pen.blink) out += ";5";
    out += 'm';
}

}  // namespace selfdoc
