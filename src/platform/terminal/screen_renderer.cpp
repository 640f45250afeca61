// Terminal output for the emulated screen.
#include "platform/terminal/screen_renderer.h"

#include "platform/cp437.h"

namespace selfdoc {

namespace {

// PC colour index (black, blue, green, cyan, red, magenta, brown, light grey)
// to ANSI colour index.
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

enum class MonoLook { Hidden, Normal, Reverse };

// How the monochrome adapter shows an attribute: background and foreground
// both black hide the cell, light grey on black is reverse video, foreground
// blue is underlined; bit 3 brightens and bit 7 blinks.
MonoLook monoLook(uint8_t attr) {
    if ((attr & 0x77) == 0) return MonoLook::Hidden;
    if ((attr & 0x77) == 0x70) return MonoLook::Reverse;
    return MonoLook::Normal;
}

void appendNumber(int n, std::string& out) { out += std::to_string(n); }

}  // namespace

void ScreenRenderer::appendAttribute(uint8_t attr, std::string& out) const {
    out += "\x1b[0";
    if (traits_.monochrome) {
        MonoLook look = monoLook(attr);
        if (look == MonoLook::Reverse) out += ";7";
        if (look == MonoLook::Normal) {
            if (attr & 0x08) out += ";1";
            if ((attr & 0x07) == 0x01) out += ";4";
        }
        if (look != MonoLook::Hidden && (attr & 0x80)) out += ";5";
        out += 'm';
        return;
    }
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    if (fg < 8) {
        out += ';';
        appendNumber(30 + ansiColour[fg], out);
    } else if (traits_.brightColours) {
        out += ';';
        appendNumber(90 + ansiColour[fg - 8], out);
    } else {
        out += ";1;";
        appendNumber(30 + ansiColour[fg - 8], out);
    }
    out += ';';
    appendNumber(40 + ansiColour[bg], out);
    if (attr & 0x80) out += ";5";
    out += 'm';
}

void ScreenRenderer::setAttribute(uint8_t attr, std::string& out) {
    if (attr_ == attr) return;
    appendAttribute(attr, out);
    attr_ = attr;
}

void ScreenRenderer::appendGlyph(Cell c, std::string& out) const {
    if (traits_.monochrome && monoLook(c.attribute) == MonoLook::Hidden) {
        out += ' ';
        return;
    }
    if (!traits_.utf8) {
        out += cp437ToAscii(c.character);
        return;
    }
    char bytes[4];
    out.append(bytes, static_cast<size_t>(encodeUtf8(cp437ToUnicode(c.character), bytes)));
}

void ScreenRenderer::moveTo(int row, int col, std::string& out) {
    if (row == row_ && col == col_) return;
    out += "\x1b[";
    appendNumber(row + 1, out);
    out += ';';
    appendNumber(col + 1, out);
    out += 'H';
    row_ = row;
    col_ = col;
}

// A full-width scroll is done by the terminal inside a scrolling region; the
// copy of what it shows moves the same way. Other scrolls are left to the
// cell comparison.
void ScreenRenderer::replayScroll(const ScrollRecord& s, std::string& out) {
    if (s.rect.left != 0 || s.rect.right != screenColumns - 1) return;
    const int top = s.rect.top, bottom = s.rect.bottom, n = s.lines;
    if (traits_.backColourErase) setAttribute(s.blankAttr, out);
    out += "\x1b[";
    appendNumber(top + 1, out);
    out += ';';
    appendNumber(bottom + 1, out);
    out += 'r';
    row_ = col_ = -1;  // setting the region homes the cursor
    moveTo(s.up ? bottom : top, 0, out);
    for (int k = 0; k < n; ++k) out += s.up ? "\n" : "\x1bM";
    out += "\x1b[r";
    row_ = col_ = -1;

    const Shown blank{Cell{0x20, s.blankAttr}, traits_.backColourErase};
    const int height = bottom - top + 1;
    for (int k = 0; k < height; ++k) {
        int row = s.up ? top + k : bottom - k;
        int from = s.up ? row + n : row - n;
        bool inside = s.up ? from <= bottom : from >= top;
        for (int col = 0; col < screenColumns; ++col)
            shown_[row * screenColumns + col] = inside ? shown_[from * screenColumns + col] : blank;
    }
}

void ScreenRenderer::render(const TextScreen& screen, const EmulatedPc::ScrollLog& scrolls,
                            CursorPosition cursor, std::string& out) {
    if (!valid_) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        attr_ = -1;
        row_ = col_ = -1;
        for (Shown& s : shown_) s.known = false;
        valid_ = true;
    } else if (!scrolls.overflowed) {
        for (int i = 0; i < scrolls.count; ++i) replayScroll(scrolls.records[i], out);
    }

    for (int row = 0; row < screenRows; ++row) {
        for (int col = 0; col < screenColumns; ++col) {
            const Cell& want = screen.at(row, col);
            Shown& has = shown_[row * screenColumns + col];
            if (has.known && has.cell == want) continue;
            moveTo(row, col, out);
            setAttribute(want.attribute, out);
            appendGlyph(want, out);
            has = Shown{want, true};
            // After the last column the cursor waits to wrap: its place is
            // no longer sure.
            if (++col_ == screenColumns) row_ = col_ = -1;
        }
    }
    moveTo(cursor.row < screenRows ? cursor.row : screenRows - 1,
           cursor.col < screenColumns ? cursor.col : screenColumns - 1, out);
}

}  // namespace selfdoc
