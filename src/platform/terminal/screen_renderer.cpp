// Terminal output for the emulated screen.
#include "platform/terminal/screen_renderer.h"

#include "platform/cp437.h"
#include "platform/pc_palette.h"

#include <algorithm>
#include <cstring>

namespace selfdoc {

namespace {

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

// From a known attribute only what differs is sent: the foreground, the
// background, blinking, or (without bright colours) bold. Whichever is
// shorter, that or a full reset, goes out.
void ScreenRenderer::setAttribute(uint8_t attr, std::string& out) {
    if (attr_ == attr) return;
    std::string full;
    appendAttribute(attr, full);
    if (attr_ < 0 || traits_.monochrome) {
        out += full;
        attr_ = attr;
        return;
    }
    const uint8_t was = static_cast<uint8_t>(attr_);
    std::string diff = "\x1b[";
    bool first = true;
    auto part = [&](int n) {
        if (!first) diff += ';';
        appendNumber(n, diff);
        first = false;
    };
    const int fg = attr & 0x0F, oldFg = was & 0x0F;
    if (traits_.brightColours) {
        if (fg != oldFg) part(fg < 8 ? 30 + ansiColour[fg] : 90 + ansiColour[fg - 8]);
    } else {
        const bool bold = fg >= 8, oldBold = oldFg >= 8;
        if (bold != oldBold) part(bold ? 1 : 22);
        if ((fg & 7) != (oldFg & 7)) part(30 + ansiColour[fg & 7]);
    }
    if ((attr & 0x70) != (was & 0x70)) part(40 + ansiColour[(attr >> 4) & 7]);
    if ((attr & 0x80) != (was & 0x80)) part(attr & 0x80 ? 5 : 25);
    diff += 'm';
    out += diff.size() < full.size() ? diff : full;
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
    selfdoc::appendGlyph(out, c.character);
}

bool ScreenRenderer::blank(Cell c) { return cp437ToUnicode(c.character) == U' '; }

// Erasing paints cells with the current background (back colour erase), so
// it stands in for a run of blanks only in colour, without blinking.
bool ScreenRenderer::erasable(Cell c) const {
    return traits_.backColourErase && !traits_.monochrome && !(c.attribute & 0x80) && blank(c);
}

// The cheapest way from where the cursor is: the absolute move, or a
// carriage return, line feeds (never where one would scroll), a move along
// the row, or writing again the cells it would pass over when they are
// known and in the current colours.
void ScreenRenderer::moveTo(int row, int col, std::string& out) {
    if (row == row_ && col == col_) return;
    std::string best = "\x1b[";
    if (row != 0 || col != 0) appendNumber(row + 1, best);
    if (col != 0) {
        best += ';';
        appendNumber(col + 1, best);
    }
    best += 'H';
    auto consider = [&](const std::string& way) {
        if (way.size() < best.size()) best = way;
    };
    if (row_ >= 0) {
        if (row == row_ && col_ == screenColumns) {
            if (col == 0) consider("\r");
        } else if (row == row_) {
            if (col > col_) {
                std::string ahead = "\x1b[";
                if (col - col_ > 1) appendNumber(col - col_, ahead);
                ahead += 'C';
                consider(ahead);
                std::string again;
                bool usable = true;
                for (int c = col_; c < col && usable && static_cast<int>(again.size()) < static_cast<int>(best.size());
                     ++c) {
                    const int i = row * screenColumns + c;
                    usable = known_[i] && shown_[i].attribute == attr_;
                    if (usable) appendGlyph(shown_[i], again);
                }
                if (usable) consider(again);
            } else if (col == 0) {
                consider("\r");
            } else {
                std::string back = "\x1b[";
                if (col_ - col > 1) appendNumber(col_ - col, back);
                back += 'D';
                consider(back);
                if (col_ - col <= 2) consider(std::string(static_cast<size_t>(col_ - col), '\b'));
            }
        } else if (row > row_ && row - row_ <= 4) {
            bool scrolls = false;
            for (int r = row_; r < row; ++r) scrolls = scrolls || r == regionBottom_ || r == screenRows - 1;
            if (!scrolls) {
                std::string down = "\r" + std::string(static_cast<size_t>(row - row_), '\n');
                if (col > 0) {
                    down += "\x1b[";
                    if (col > 1) appendNumber(col, down);
                    down += 'C';
                }
                consider(down);
            }
        }
    }
    out += best;
    row_ = row;
    col_ = col;
}

// A full-width scroll is done by the terminal inside a scrolling region; the
// copy of what it shows moves the same way. Other scrolls are left to the
// cell comparison. The region stays set for the next scroll like it.
void ScreenRenderer::replayScroll(const ScrollRecord& s, std::string& out) {
    if (s.rect.left != 0 || s.rect.right != screenColumns - 1) return;
    const int top = s.rect.top, bottom = s.rect.bottom, n = s.lines;
    if (top != regionTop_ || bottom != regionBottom_) {
        out += "\x1b[";
        appendNumber(top + 1, out);
        out += ';';
        appendNumber(bottom + 1, out);
        out += 'r';
        regionTop_ = top;
        regionBottom_ = bottom;
        row_ = col_ = 0;  // setting the region homes the cursor
    }
    if (traits_.backColourErase) setAttribute(s.blankAttr, out);
    // Line feeds at the region's foot scroll it; moveTo never uses one there.
    moveTo(s.up ? bottom : top, 0, out);
    for (int k = 0; k < n; ++k) out += s.up ? "\n" : "\x1bM";

    const int height = bottom - top + 1;
    for (int k = 0; k < height; ++k) {
        int row = s.up ? top + k : bottom - k;
        int from = s.up ? row + n : row - n;
        bool inside = s.up ? from <= bottom : from >= top;
        const int to = row * screenColumns;
        if (inside) {
            std::copy_n(&shown_[from * screenColumns], screenColumns, &shown_[to]);
            std::copy_n(&known_[from * screenColumns], screenColumns, &known_[to]);
        } else {
            std::fill_n(&shown_[to], screenColumns, Cell{0x20, s.blankAttr});
            std::fill_n(&known_[to], screenColumns, traits_.backColourErase);
        }
    }
}

// The cells of a row that would still need writing if the terminal's row
// moved by shift cells first (left when positive, right when negative); the
// cells it brings in are blanks in the fill attribute when filled. Counting
// stops at limit.
int ScreenRenderer::staleCells(const TextScreen& screen, int row, int shift, bool filled, uint8_t fill,
                               int limit) const {
    const int first = row * screenColumns;
    int stale = 0;
    for (int col = 0; col < screenColumns && stale < limit; ++col) {
        const int from = col + shift;
        const Cell& want = screen.at(row, col);
        if (from < 0 || from >= screenColumns)
            stale += !(filled && want == Cell{0x20, fill});
        else
            stale += !(known_[first + from] && shown_[first + from] == want);
    }
    return stale;
}

// A row whose text moved sideways (the view went left or right) is moved by
// the terminal: deleting cells at the row's start pulls the rest left,
// inserting them pushes it right. Only when that saves bytes.
void ScreenRenderer::shiftRow(const TextScreen& screen, int row, std::string& out) {
    const int first = row * screenColumns;
    // The shifts worth counting line the row's first or last glyph up with
    // the same glyph where the terminal shows it; a row of blanks has none.
    int firstGlyph = 0, lastGlyph = screenColumns - 1;
    while (firstGlyph < screenColumns && blank(screen.at(row, firstGlyph))) ++firstGlyph;
    if (firstGlyph == screenColumns) return;
    while (blank(screen.at(row, lastGlyph))) --lastGlyph;
    // The cells brought in are erased in the current colours; when the row
    // ends in blanks of other colours, those are set first.
    const Cell last = screen.at(row, screenColumns - 1);
    const bool setsFill = erasable(last) && attr_ != last.attribute;
    const bool filled = erasable(last) || (attr_ >= 0 && erasable(Cell{0x20, static_cast<uint8_t>(attr_)}));
    const uint8_t fill = erasable(last) ? last.attribute : static_cast<uint8_t>(attr_ < 0 ? 0 : attr_);
    const int unshifted = staleCells(screen, row, 0, filled, fill, screenColumns);
    // The move to the row's start and CSI n P, and the colour when it changes.
    const int cost = 10 + (setsFill ? 8 : 0);
    if (unshifted <= cost) return;
    int best = 0, bestStale = unshifted - cost;
    std::array<bool, 2 * screenColumns> tried{};
    for (int anchor : {firstGlyph, lastGlyph}) {
        const Cell& want = screen.at(row, anchor);
        for (int from = 0; from < screenColumns; ++from) {
            const int shift = from - anchor;
            if (shift == 0 || tried[shift + screenColumns] || !known_[first + from] || !(shown_[first + from] == want))
                continue;
            tried[shift + screenColumns] = true;
            const int stale = staleCells(screen, row, shift, filled, fill, bestStale);
            if (stale < bestStale) {
                bestStale = stale;
                best = shift;
            }
        }
    }
    if (best == 0) return;
    if (setsFill) setAttribute(fill, out);
    moveTo(row, 0, out);
    const int n = best > 0 ? best : -best;
    out += "\x1b[";
    if (n > 1) appendNumber(n, out);
    out += best > 0 ? 'P' : '@';
    const Cell filler{0x20, fill};
    if (best > 0) {
        std::copy(&shown_[first + n], &shown_[first + screenColumns], &shown_[first]);
        std::copy(&known_[first + n], &known_[first + screenColumns], &known_[first]);
        std::fill_n(&shown_[first + screenColumns - n], n, filler);
        std::fill_n(&known_[first + screenColumns - n], n, filled);
    } else {
        std::copy_backward(&shown_[first], &shown_[first + screenColumns - n], &shown_[first + screenColumns]);
        std::copy_backward(&known_[first], &known_[first + screenColumns - n], &known_[first + screenColumns]);
        std::fill_n(&shown_[first], n, filler);
        std::fill_n(&known_[first], n, filled);
    }
}

void ScreenRenderer::render(const TextScreen& screen, const EmulatedPc::ScrollLog& scrolls,
                            CursorPosition cursor, std::string& out) {
    if (!valid_) {
        // Cleared in the colours most of the screen has: its blank cells
        // then need nothing more.
        int counts[256] = {};
        for (int i = 0; i < TextScreen::cellCount; ++i) ++counts[screen.at(i / screenColumns, i % screenColumns).attribute];
        const uint8_t fill = static_cast<uint8_t>(std::max_element(counts, counts + 256) - counts);
        const bool erasing = erasable(Cell{0x20, fill});
        attr_ = -1;
        if (erasing)
            setAttribute(fill, out);
        else
            out += "\x1b[0m";
        out += "\x1b[r\x1b[2J";  // setting the region homes the cursor
        if (!erasing) attr_ = -1;
        regionTop_ = 0;
        regionBottom_ = screenRows - 1;
        row_ = col_ = 0;
        shown_.fill(Cell{0x20, fill});
        known_.fill(erasing);
        valid_ = true;
    } else if (!scrolls.overflowed) {
        for (int i = 0; i < scrolls.count; ++i) replayScroll(scrolls.records[i], out);
    }

    for (int row = 0; row < screenRows; ++row) {
        const int first = row * screenColumns;
        if (std::memcmp(&screen.at(row, 0), &shown_[first], screenColumns * sizeof(Cell)) == 0 &&
            std::memchr(&known_[first], false, screenColumns) == nullptr)
            continue;  // most rows of most frames
        // Some terminals shift cells only inside the scrolling region.
        if (traits_.shiftsCells && row >= regionTop_ && row <= regionBottom_) shiftRow(screen, row, out);
        // Where the row's tail of erasable blanks in one colour begins.
        int tail = screenColumns;
        while (tail > 0 && erasable(screen.at(row, tail - 1)) &&
               screen.at(row, tail - 1).attribute == screen.at(row, screenColumns - 1).attribute)
            --tail;
        for (int col = 0; col < screenColumns; ++col) {
            const Cell& want = screen.at(row, col);
            const int at = first + col;
            if (known_[at] && shown_[at] == want) continue;
            if (col >= tail) {
                int stale = 0;
                for (int c = col; c < screenColumns; ++c) {
                    stale += !(known_[first + c] && shown_[first + c] == screen.at(row, c));
                }
                if (stale > 3) {
                    moveTo(row, col, out);
                    setAttribute(want.attribute, out);
                    out += "\x1b[K";
                    std::fill_n(&shown_[at], screenColumns - col, want);
                    std::fill_n(&known_[at], screenColumns - col, true);
                    break;
                }
            }
            moveTo(row, col, out);
            setAttribute(want.attribute, out);
            appendGlyph(want, out);
            shown_[at] = want;
            known_[at] = true;
            // After the last column the cursor waits to wrap: only a carriage
            // return or an absolute move is sure to place it.
            ++col_;
        }
    }
    moveTo(cursor.row < screenRows ? cursor.row : screenRows - 1,
           cursor.col < screenColumns ? cursor.col : screenColumns - 1, out);
}

}  // namespace selfdoc
