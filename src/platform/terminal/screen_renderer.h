// Brings a terminal from what it shows to what the emulated screen holds,
// sending only what changed: BIOS scrolls are replayed with the terminal's
// scrolling region, then changed cells are written. Pure: it appends bytes to
// a buffer and keeps its own copy of what the terminal shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/emulated_pc.h"
#include "platform/text_screen.h"

namespace selfdoc {

struct TerminalTraits {
    bool monochrome = false;       // show attributes as the monochrome adapter does
    bool utf8 = true;              // CP437 glyphs as Unicode, else ASCII stand-ins
    bool brightColours = true;     // SGR 90-97 for colours 8-15, else bold
    bool backColourErase = true;   // scrolled-in lines take the current background
    bool shiftsCells = true;       // CSI n P and CSI n @ delete and insert cells in a row
};

class ScreenRenderer {
public:
    explicit ScreenRenderer(TerminalTraits traits) noexcept : traits_(traits) {}

    // The terminal's content is unknown (start, resize, a child ran): the
    // next render clears it and paints every cell.
    void invalidate() noexcept { valid_ = false; }

    void render(const TextScreen& screen, const EmulatedPc::ScrollLog& scrolls,
                CursorPosition cursor, std::string& out);

    // SGR for a PC attribute, e.g. "\x1b[0;97;44m" for 0x1F in colour.
    void appendAttribute(uint8_t attr, std::string& out) const;
    // A cell's character as the terminal shows it.
    void appendGlyph(Cell c, std::string& out) const;

private:
    void replayScroll(const ScrollRecord& s, std::string& out);
    void shiftRow(const TextScreen& screen, int row, std::string& out);
    [[nodiscard]] int staleCells(const TextScreen& screen, int row, int shift, bool filled, uint8_t fill,
                                 int limit) const;
    [[nodiscard]] static bool blank(Cell c);
    [[nodiscard]] bool erasable(Cell c) const;
    void moveTo(int row, int col, std::string& out);
    void setAttribute(uint8_t attr, std::string& out);

    TerminalTraits traits_;
    bool valid_ = false;
    // What the terminal shows, row after row like the screen; a cell not
    // known_ (its content unsure after a clear or scroll) is always written.
    std::array<Cell, TextScreen::cellCount> shown_{};
    std::array<bool, TextScreen::cellCount> known_{};
    // The terminal's cursor; -1 when unknown, col_ 80 when it waits to wrap.
    int row_ = -1, col_ = -1;
    int regionTop_ = 0, regionBottom_ = screenRows - 1;  // the scrolling region
    int attr_ = -1;            // the attribute of the current SGR; -1 when unknown
};

}  // namespace selfdoc
