// Terminal output for the emulated screen.
#include "platform/terminal/screen_renderer.h"

#include "platform/cp437.h"
#include "platform/sgr.h"

#include <algorithm>
#include <cstring>
#include <string_view>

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

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

// Whether text holds no control character, C0, DEL or C1 (in UTF-8, U+0080
// to U+009F), any of which could end a sequence it is sent in, or begin one.
bool printable(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) return false;
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return false;
    }
    return true;
}

}  // namespace

void ScreenRenderer::setTerminalSize(int rows, int cols) noexcept {
    top_ = rows == screenRows - 1 ? 1 : 0;
    wide_ = cols != screenColumns;
    tall_ = rows != screenRows - top_;
    invalidate();
}

bool ScreenRenderer::blinks(uint8_t attr) const { return (attr & 0x80) && !traits_.noBlink; }

// The colour each half of an attribute is sent as: on the terminal's own
// palette without bright colours, 8-15 are the dark ones (with bold for the
// foreground).
int ScreenRenderer::shownForeground(uint8_t attr) const {
    const int fg = attr & 0x0F;
    return traits_.palette == Palette::terminal && !traits_.brightColours ? fg & 7 : fg;
}

int ScreenRenderer::shownBackground(uint8_t attr) const {
    const int bg = ((attr >> 4) & 0x07) | (traits_.noBlink && (attr & 0x80) ? 0x08 : 0);
    return traits_.palette == Palette::terminal && !traits_.brightColours ? bg & 7 : bg;
}

void ScreenRenderer::appendAttribute(std::string& out, uint8_t attr) const {
    if (traits_.monochrome) {
        out += "\x1b[0";
        MonoLook look = monoLook(attr);
        if (look == MonoLook::Reverse) out += ";7";
        if (look == MonoLook::Normal) {
            if (attr & 0x08) out += ";1";
            if ((attr & 0x07) == 0x01) out += ";4";
        }
        if (look != MonoLook::Hidden && blinks(attr)) out += ";5";
        out += 'm';
        return;
    }
    appendSgr(out, SgrPen{shownForeground(attr), shownBackground(attr), boldFor(attr), blinks(attr)}, traits_.palette);
}

bool ScreenRenderer::boldFor(uint8_t attr) const {
    return traits_.palette == Palette::terminal && !traits_.brightColours && (attr & 0x08);
}

void ScreenRenderer::setPlain(std::string& out) {
    if (attr_ == plainPen) return;
    out += "\x1b[0m";
    attr_ = plainPen;
}

// From a known attribute only what differs is sent: the foreground, the
// background, blinking, or bold. Whichever is shorter, that or a full reset,
// goes out.
void ScreenRenderer::setAttribute(uint8_t attr, std::string& out) {
    if (attr_ == attr) return;
    std::string full;
    appendAttribute(full, attr);
    if (attr_ < 0 || traits_.monochrome) {
        out += full;
        attr_ = attr;
        return;
    }
    const uint8_t was = static_cast<uint8_t>(attr_);
    std::string diff = "\x1b[";
    bool first = true;
    auto next = [&]() -> std::string& {
        if (!first) diff += ';';
        first = false;
        return diff;
    };
    if (boldFor(attr) != boldFor(was)) next() += boldFor(attr) ? "1" : "22";
    if (shownForeground(attr) != shownForeground(was))
        appendSgrColour(next(), shownForeground(attr), false, traits_.palette);
    if (shownBackground(attr) != shownBackground(was))
        appendSgrColour(next(), shownBackground(attr), true, traits_.palette);
    if (blinks(attr) != blinks(was)) next() += blinks(attr) ? "5" : "25";
    diff += 'm';
    out += diff.size() < full.size() ? diff : full;
    attr_ = attr;
}

// A blank is drawn, and an erase fills, with the background alone: the
// foreground (and bold, which only brightens glyphs) stays as it is, so that
// no colour is sent that no glyph uses. Blinking is the cell's own.
void ScreenRenderer::setBackground(uint8_t attr, std::string& out) {
    if (attr_ < 0 || traits_.monochrome) {
        setAttribute(attr, out);
        return;
    }
    setAttribute(static_cast<uint8_t>((attr_ & 0x0F) | (attr & 0xF0)), out);
}

void ScreenRenderer::appendGlyph(std::string& out, Cell c) const {
    if (traits_.monochrome && monoLook(c.attribute) == MonoLook::Hidden) {
        out += ' ';
        return;
    }
    if (!traits_.utf8) {
        out += traits_.codePage.ascii(c.character);
        return;
    }
    selfdoc::appendGlyph(out, c.character, traits_.codePage);
}

bool ScreenRenderer::blank(Cell c) const { return traits_.codePage.glyph(c.character) == U' '; }

// Erasing paints cells with the current background (back colour erase), so
// it stands in for a run of blanks only in colour, without blinking.
bool ScreenRenderer::erasable(Cell c) const {
    return traits_.backColourErase && !traits_.monochrome && !(c.attribute & 0x80) && blank(c);
}

// The cheapest move along a row from a column to another: a carriage
// return, a move forward or back, backspaces, or writing again the cells it
// would pass over when they are known and in the current colours.
std::string ScreenRenderer::along(int row, int from, int to) const {
    std::string best;
    if (to == from) return best;
    if (to == 0) return "\r";
    auto consider = [&](const std::string& way) {
        if (best.empty() || way.size() < best.size()) best = way;
    };
    if (to > from) {
        std::string ahead = "\x1b[";
        if (to - from > 1) appendNumber(ahead, to - from);
        ahead += 'C';
        consider(ahead);
        std::string again;
        bool usable = true;
        for (int c = from; c < to && usable && again.size() < best.size(); ++c) {
            const int i = row * screenColumns + c;
            usable = known_[i] && shown_[i].attribute == attr_;
            if (usable) appendGlyph(again, shown_[i]);
        }
        if (usable) consider(again);
    } else {
        std::string back = "\x1b[";
        if (from - to > 1) appendNumber(back, from - to);
        back += 'D';
        consider(back);
        if (from - to <= 2) consider(std::string(static_cast<size_t>(from - to), '\b'));
    }
    return best;
}

// The cheapest way from where the cursor is: the absolute move, or a move
// along the row, or line feeds (never where one would scroll; a line feed
// keeps the column) and then a move along the row.
void ScreenRenderer::moveTo(int row, int col, std::string& out) {
    if (row == row_ && col == col_) return;
    std::string best = "\x1b[";
    if (row != top_ || col != 0) appendNumber(best, row - top_ + 1);
    if (col != 0) {
        best += ';';
        appendNumber(best, col + 1);
    }
    best += 'H';
    auto consider = [&](const std::string& way) {
        if (way.size() < best.size()) best = way;
    };
    // After the last column the cursor waits to wrap (or, on a wider
    // terminal, stands past the PC's screen): only a carriage return or an
    // absolute move is sure to place it.
    const bool placed = col_ >= 0 && col_ < screenColumns;
    if (row_ >= 0) {
        if (row == row_) {
            if (placed)
                consider(along(row, col_, col));
            else if (col == 0)
                consider("\r");
        } else if (row > row_ && row - row_ <= 4) {
            bool scrolls = false;
            for (int r = row_; r < row; ++r) scrolls = scrolls || r == regionBottom_ || r == screenRows - 1;
            if (!scrolls) {
                const std::string feeds(static_cast<size_t>(row - row_), '\n');
                consider("\r" + feeds + along(row, 0, col));
                if (placed) consider(feeds + along(row, col_, col));
            }
        }
    }
    out += best;
    row_ = row;
    col_ = col;
}

// A full-width scroll is done by the terminal inside a scrolling region; the
// copy of what it shows moves the same way. Other scrolls are left to the
// cell comparison, and so are those that take in a row the terminal does not
// show. The region stays set for the next scroll like it.
void ScreenRenderer::replayScroll(const ScrollRecord& s, std::string& out) {
    if (s.rect.left != 0 || s.rect.right != screenColumns - 1 || s.rect.top < top_) return;
    const int top = s.rect.top, bottom = s.rect.bottom, n = s.lines;
    if (top != regionTop_ || bottom != regionBottom_) {
        out += "\x1b[";
        appendNumber(out, top - top_ + 1);
        out += ';';
        appendNumber(out, bottom - top_ + 1);
        out += 'r';
        regionTop_ = top;
        regionBottom_ = bottom;
        row_ = top_;  // setting the region homes the cursor
        col_ = 0;
    }
    // Lines scrolled in take the current background, from edge to edge of a
    // wider terminal: there they come in the terminal's own colours, and the
    // PC's cells are written afterwards.
    const bool filled = traits_.backColourErase && !wide_;
    if (wide_)
        setPlain(out);
    else if (filled)
        setBackground(s.blankAttr, out);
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
            std::fill_n(&known_[to], screenColumns, filled);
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

namespace {

// What a sideways shift costs in bytes beside the cells it leaves stale:
// the move to the row's start and CSI n P or CSI n @; the colour of the
// cells brought in when it is not the current one; on a terminal wider than
// the PC's screen, the reset to its own colours and, before an insertion,
// the deletion at the PC screen's right edge.
constexpr int shiftCost = 10;
constexpr int fillColourCost = 8;
constexpr int plainColourCost = 4;
constexpr int edgeDeletionCost = 12;
// A row's tail of blanks is erased rather than written when more of its
// cells than this are stale: with CSI K, or on a wider terminal (where
// erasing must stop at the PC screen's edge) with CSI n X.
constexpr int eraseAfterStale = 3;
constexpr int eraseCharactersAfterStale = 5;

}  // namespace

// A row whose text moved sideways (the view went left or right) is moved by
// the terminal: deleting cells at the row's start pulls the rest left,
// inserting them pushes it right, by at most maxShift cells. Only when that
// saves bytes. On a terminal that may be wider than the PC's screen the
// cells move in its own colours, and before cells are inserted as many are
// deleted at the PC screen's right edge, so that its blanks, not the PC's
// cells, are pushed past it.
void ScreenRenderer::shiftRow(const TextScreen& screen, int row, std::string& out) {
    // The cells brought in are erased in the current colours; when the row
    // ends in blanks of other colours, those are set first.
    const Cell last = screen.at(row, screenColumns - 1);
    ShiftFill fill;
    fill.setsColour = !wide_ && erasable(last) && attr_ != last.attribute;
    fill.known = !wide_ && (erasable(last) || (attr_ >= 0 && erasable(Cell{0x20, static_cast<uint8_t>(attr_)})));
    fill.attribute = erasable(last) ? last.attribute : static_cast<uint8_t>(attr_ < 0 ? 0 : attr_);
    const int shift = bestShift(screen, row, fill);
    if (shift != 0) applyShift(row, shift, fill, out);
}

// The shift that leaves the fewest bytes to send, 0 for none. The shifts
// worth counting line the row's first or last glyph up with the same glyph
// where the terminal shows it; a row of blanks has none.
int ScreenRenderer::bestShift(const TextScreen& screen, int row, const ShiftFill& fill) const {
    const int first = row * screenColumns;
    int firstGlyph = 0, lastGlyph = screenColumns - 1;
    while (firstGlyph < screenColumns && blank(screen.at(row, firstGlyph))) ++firstGlyph;
    if (firstGlyph == screenColumns) return 0;
    while (blank(screen.at(row, lastGlyph))) --lastGlyph;
    auto cost = [&](int shift) {
        return shiftCost + (fill.setsColour ? fillColourCost : 0) +
               (wide_ ? (attr_ == plainPen ? 0 : plainColourCost) + (shift < 0 ? edgeDeletionCost : 0) : 0);
    };
    int best = 0, bestScore = staleCells(screen, row, 0, fill.known, fill.attribute, screenColumns);
    std::array<bool, 2 * maxShift + 1> tried{};
    for (int anchor : {firstGlyph, lastGlyph}) {
        const Cell& want = screen.at(row, anchor);
        for (int from = std::max(0, anchor - maxShift); from <= std::min(screenColumns - 1, anchor + maxShift);
             ++from) {
            const int shift = from - anchor;
            if (shift == 0 || tried[shift + maxShift] || !known_[first + from] || !(shown_[first + from] == want))
                continue;
            tried[shift + maxShift] = true;
            const int limit = bestScore - cost(shift);
            if (limit <= 0) continue;
            const int stale = staleCells(screen, row, shift, fill.known, fill.attribute, limit);
            if (stale < limit) {
                bestScore = stale + cost(shift);
                best = shift;
            }
        }
    }
    return best;
}

// Sends the shift and moves the copy of what the terminal shows with it.
void ScreenRenderer::applyShift(int row, int shift, const ShiftFill& fill, std::string& out) {
    const int first = row * screenColumns;
    const int n = shift > 0 ? shift : -shift;
    auto shiftCells = [&](char how) {
        out += "\x1b[";
        if (n > 1) appendNumber(out, n);
        out += how;
    };
    if (wide_) {
        setPlain(out);
        if (shift < 0) {
            moveTo(row, screenColumns - n, out);
            shiftCells('P');
        }
    } else if (fill.setsColour) {
        setBackground(fill.attribute, out);
    }
    moveTo(row, 0, out);
    shiftCells(shift > 0 ? 'P' : '@');
    const Cell filler{0x20, fill.attribute};
    if (shift > 0) {
        std::copy(&shown_[first + n], &shown_[first + screenColumns], &shown_[first]);
        std::copy(&known_[first + n], &known_[first + screenColumns], &known_[first]);
        std::fill_n(&shown_[first + screenColumns - n], n, filler);
        std::fill_n(&known_[first + screenColumns - n], n, fill.known);
    } else {
        std::copy_backward(&shown_[first], &shown_[first + screenColumns - n], &shown_[first + screenColumns]);
        std::copy_backward(&known_[first], &known_[first + screenColumns - n], &known_[first + screenColumns]);
        std::fill_n(&shown_[first], n, filler);
        std::fill_n(&known_[first], n, fill.known);
    }
}

// The terminal cleared, in the colours most of the screen has: its blank
// cells then need nothing more. A terminal larger than the PC's screen is
// cleared in its own colours, which the cells outside the PC's screen keep.
void ScreenRenderer::clearAll(const TextScreen& screen, std::string& out) {
    int counts[256] = {};
    for (int i = top_ * screenColumns; i < TextScreen::cellCount; ++i)
        ++counts[screen.at(i / screenColumns, i % screenColumns).attribute];
    const uint8_t fill = static_cast<uint8_t>(std::max_element(counts, counts + 256) - counts);
    const bool erasing = !wide_ && !tall_ && erasable(Cell{0x20, fill});
    attr_ = unknownPen;
    if (erasing) {
        // The clear uses the background alone; the pen is then set whole
        // for the first glyph.
        out += "\x1b[0;";
        appendSgrColour(out, shownBackground(fill), true, traits_.palette);
        out += 'm';
    } else {
        setPlain(out);
    }
    // Line feeds keep the column (newline mode off); setting the region
    // homes the cursor.
    out += "\x1b[20l\x1b[r\x1b[2J";
    regionTop_ = top_;
    regionBottom_ = screenRows - 1;
    row_ = top_;
    col_ = 0;
    shown_.fill(Cell{0x20, fill});
    known_.fill(erasing);
    valid_ = true;
}

// The cells of one row that differ from what the terminal shows.
void ScreenRenderer::paintRow(const TextScreen& screen, int row, std::string& out) {
    const int first = row * screenColumns;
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
        if (col >= tail && eraseTail(screen, row, col, out)) return;
        moveTo(row, col, out);
        if (!traits_.monochrome && blank(want))
            setBackground(want.attribute, out);
        else
            setAttribute(want.attribute, out);
        appendGlyph(out, want);
        shown_[at] = want;
        known_[at] = true;
        // After the last column the cursor waits to wrap, or on a wider
        // terminal stands past the PC's screen.
        ++col_;
    }
}

// Erases the row from col, inside its tail of blanks, when that is cheaper
// than writing them: to the end of the row, or on a wider terminal the
// cells up to the PC screen's edge. Gives whether it did.
bool ScreenRenderer::eraseTail(const TextScreen& screen, int row, int col, std::string& out) {
    const int first = row * screenColumns;
    int stale = 0;
    for (int c = col; c < screenColumns; ++c) stale += !(known_[first + c] && shown_[first + c] == screen.at(row, c));
    if (stale <= eraseAfterStale || (wide_ && !(traits_.erasesCharacters && stale > eraseCharactersAfterStale)))
        return false;
    const Cell& want = screen.at(row, col);
    moveTo(row, col, out);
    setBackground(want.attribute, out);
    if (wide_) {
        out += "\x1b[";
        appendNumber(out, screenColumns - col);
        out += 'X';
    } else {
        out += "\x1b[K";
    }
    std::fill_n(&shown_[first + col], screenColumns - col, want);
    std::fill_n(&known_[first + col], screenColumns - col, true);
    return true;
}

void ScreenRenderer::render(const TextScreen& screen, const EmulatedPc::ScrollLog& scrolls, CursorPosition cursor,
                            std::string& out) {
    if (!valid_)
        clearAll(screen, out);
    else if (!scrolls.overflowed)
        for (int i = 0; i < scrolls.count; ++i) replayScroll(scrolls.records[i], out);
    for (int row = top_; row < screenRows; ++row) {
        const int first = row * screenColumns;
        if (std::memcmp(&screen.at(row, 0), &shown_[first], screenColumns * sizeof(Cell)) == 0 &&
            std::memchr(&known_[first], 0, screenColumns) == nullptr)
            continue;  // most rows of most frames
        paintRow(screen, row, out);
    }
    // A cursor in a row the terminal does not show waits on its top row.
    moveTo(std::clamp<int>(cursor.row, top_, screenRows - 1),
           cursor.col < screenColumns ? cursor.col : screenColumns - 1, out);
    if (top_ == 1) updateTitle(screen, out);
}

// The title bar as the terminal's title (OSC 2): row 0's glyphs as the
// screen would show them, sent only when they change. The blanks around
// them are left out: a title bar centres its text, and a window's tab or
// tmux's status line shows a title's start.
void ScreenRenderer::updateTitle(const TextScreen& screen, std::string& out) {
    if (titleKnown_ && std::memcmp(&screen.at(0, 0), titleRow_.data(), sizeof titleRow_) == 0) return;
    std::copy_n(&screen.at(0, 0), screenColumns, titleRow_.begin());
    std::string title;
    size_t start = std::string::npos, end = 0;
    for (const Cell& c : titleRow_) {
        const size_t at = title.size();
        appendTitleGlyph(title, c);
        if (title.compare(at, std::string::npos, " ") == 0) continue;
        if (start == std::string::npos) start = at;
        end = title.size();
    }
    title = start == std::string::npos ? std::string() : title.substr(start, end - start);
    if (titleKnown_ && title == title_) return;
    out += "\x1b]2;";
    out += title;
    out += '\a';
    title_ = std::move(title);
    titleKnown_ = true;
}

// The title comes from the document, a stranger's bytes: each cell gives
// its glyph as the screen shows it, and a glyph that would be a control
// character (ending the sequence, or beginning another) a question mark.
void ScreenRenderer::appendTitleGlyph(std::string& out, Cell c) const {
    const size_t at = out.size();
    appendGlyph(out, c);
    if (printable(std::string_view(out).substr(at))) return;
    out.resize(at);
    out += '?';
}

}  // namespace selfdoc
