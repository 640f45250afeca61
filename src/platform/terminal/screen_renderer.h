// Brings a terminal from what it shows to what the emulated screen holds,
// sending only what changed: BIOS scrolls are replayed with the terminal's
// scrolling region, then changed cells are written. Pure: it appends bytes to
// a buffer and keeps its own copy of what the terminal shows. The PC screen
// is the terminal's top-left 80 x 25 cells; any cells beyond them are left
// blank in the terminal's own colours. A terminal of 24 rows shows the PC's
// rows 1-24 (the text window and the status bar) on its own rows 0-23, and
// the title bar on row 0 becomes the terminal's own title.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/code_page.h"
#include "platform/emulated_pc.h"
#include "platform/sgr.h"
#include "platform/text_screen.h"

namespace selfdoc {

struct TerminalTraits {
    bool monochrome = false;       // show attributes as the monochrome adapter does
    bool utf8 = true;              // the code page's glyphs as Unicode, else ASCII stand-ins
    bool brightColours = true;     // SGR 90-97 and 100-107 for colours 8-15, else bold
    bool backColourErase = true;   // erased cells take the current background
    bool shiftsCells = true;       // CSI n P and CSI n @ delete and insert cells in a row
    bool erasesCharacters = true;  // CSI n X erases n cells from the cursor
    Palette palette = Palette::terminal;
    bool noBlink = false;  // bit 7 brightens the background instead of blinking
    // The font the PC shows its bytes through: which glyph each cell's
    // byte is, and which byte a typed character is.
    CodePage codePage{};
};

class ScreenRenderer {
public:
    explicit ScreenRenderer(TerminalTraits traits) noexcept : traits_(traits) {}

    // The terminal's content is unknown (start, resize, a child ran): the
    // next render clears it and paints every cell, and sets the title again.
    void invalidate() noexcept {
        valid_ = false;
        titleKnown_ = false;
    }

    // The terminal's size, which decides whether erasing and shifting may
    // spill past the PC's screen, and which PC rows it shows. Until it is
    // given, the terminal is taken to be larger than 80 x 25 (always right,
    // at some bytes' cost). Repaints.
    void setTerminalSize(int rows, int cols) noexcept;
    // The PC row on the terminal's top row: 1 on a terminal of exactly 24
    // rows, whose own title then shows the title bar; else 0.
    [[nodiscard]] int firstShownRow() const noexcept { return top_; }

    // The most cells a row is shifted sideways by one CSI n P or CSI n @: the
    // viewer's sideways step. Some terminals (tmux 3.3) insert only part of a
    // larger count; a row moved further is written instead.
    static constexpr int maxShift = 20;

    // The screen's changes since the last render, and, when the title bar is
    // the terminal's title, that title once row 0's glyphs change.
    void render(const TextScreen& screen, const EmulatedPc::ScrollLog& scrolls, CursorPosition cursor,
                std::string& out);

    // SGR for a PC attribute, e.g. "\x1b[0;97;44m" for 0x1F in colour.
    void appendAttribute(std::string& out, uint8_t attr) const;
    // A cell's character as the terminal shows it.
    void appendGlyph(std::string& out, Cell c) const;

private:
    void replayScroll(const ScrollRecord& s, std::string& out);
    // How the cells a shift brings in are filled: in which attribute,
    // whether that is known to be what they show, whether it is set first.
    struct ShiftFill {
        uint8_t attribute = 0;
        bool known = false;
        bool setsColour = false;
    };
    void clearAll(const TextScreen& screen, std::string& out);
    void paintRow(const TextScreen& screen, int row, std::string& out);
    [[nodiscard]] bool eraseTail(const TextScreen& screen, int row, int col, std::string& out);
    void shiftRow(const TextScreen& screen, int row, std::string& out);
    [[nodiscard]] int bestShift(const TextScreen& screen, int row, const ShiftFill& fill) const;
    void applyShift(int row, int shift, const ShiftFill& fill, std::string& out);
    [[nodiscard]] int staleCells(const TextScreen& screen, int row, int shift, bool filled, uint8_t fill,
                                 int limit) const;
    [[nodiscard]] bool blank(Cell c) const;
    [[nodiscard]] bool erasable(Cell c) const;
    [[nodiscard]] std::string along(int row, int from, int to) const;
    void moveTo(int row, int col, std::string& out);
    void updateTitle(const TextScreen& screen, std::string& out);
    void appendTitleGlyph(std::string& out, Cell c) const;
    void setAttribute(uint8_t attr, std::string& out);
    // The pen for blanks in attr: its background, the foreground kept.
    void setBackground(uint8_t attr, std::string& out);
    // The terminal's own colours (SGR 0), for erasing that may reach past
    // the PC's screen.
    void setPlain(std::string& out);
    [[nodiscard]] bool blinks(uint8_t attr) const;
    [[nodiscard]] int shownForeground(uint8_t attr) const;
    [[nodiscard]] int shownBackground(uint8_t attr) const;
    [[nodiscard]] bool boldFor(uint8_t attr) const;

    TerminalTraits traits_;
    bool valid_ = false;
    // What the terminal shows, row after row like the screen; a cell not
    // known_ (its content unsure after a clear or scroll) is always written.
    std::array<Cell, TextScreen::cellCount> shown_{};
    std::array<bool, TextScreen::cellCount> known_{};
    // The terminal's cursor, by the PC row it stands on; -1 when unknown,
    // col_ 80 when it waits to wrap.
    int row_ = -1, col_ = -1;
    // The first PC row shown (see firstShownRow()): PC row r is the
    // terminal's row r - top_.
    int top_ = 0;
    // The title bar as last sent for the terminal's title, and the row it
    // came from; not known after invalidate().
    bool titleKnown_ = false;
    std::array<Cell, screenColumns> titleRow_{};
    std::string title_;
    int regionTop_ = 0, regionBottom_ = screenRows - 1;  // the scrolling region, in PC rows
    int attr_ = unknownPen;                              // the attribute of the current SGR, or one of the pens below
    static constexpr int unknownPen = -1, plainPen = -2;
    // The terminal may have columns right of the PC's screen (erasing to the
    // end of a row, scrolling, deleting and inserting cells reach them) or
    // rows below it (clearing reaches them).
    bool wide_ = true, tall_ = true;
};

}  // namespace selfdoc
