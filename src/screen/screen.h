// Screen output: the video-mode check, the BIOS and direct output paths, the
// title and status bars, and the drawing of document lines into the window.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "context/draw_outcome.h"
#include "context/viewer_context.h"
#include "markup/markup.h"

namespace selfdoc {

// Checks the video mode and picks the direct path's memory and status port.
// On a mode other than 2, 3 or 7 (bit 7 aside), or a screen of other than 25
// rows, it prints the refusal, ends the program and returns false. At start,
// and again after each command the viewer runs.
[[nodiscard]] bool initScreen(ViewerContext& v) noexcept;
// The refusal, "$"-terminated for DOS.
inline constexpr std::string_view wrongModeText = "\x07Wrong video mode, cannot display text\r\n$";

// The window blanked in the text colour, and the title bar drawn.
void clearWindow(ViewerContext& v) noexcept;
// The counters set from the view, and the status bar drawn.
void updateStatus(ViewerContext& v) noexcept;

// A message on a row, through the BIOS whatever the output path: the row
// blanked in the bars' colour, then the parts one cell after another from
// column 0, as far as the row goes. Gives the column after the message.
int writeMessageRow(ViewerContext& v, int row, std::initializer_list<std::span<const uint8_t>> parts) noexcept;
// The same on the status row, with the cursor after the message (on its
// last cell when the message fills the row).
void showOnStatusRow(ViewerContext& v, std::initializer_list<std::span<const uint8_t>> parts) noexcept;

// Where the cells of a drawn line go: the screen, or a rendering of the
// whole text.
class LineSink {
public:
    // Before each column's bytes are read from pos: false ends the line
    // there (a reader of commands that has already been this way).
    virtual bool goOn(uint32_t /*pos*/, int /*col*/) noexcept { return true; }
    // Before each column's bytes are read.
    virtual void column(int col) noexcept = 0;
    // The column's glyph and colour; hidden text is drawn as nothing.
    virtual void glyph(uint8_t ch, uint8_t attr, bool hidden) noexcept = 0;
    // A bar's text changed in the middle of the line.
    virtual void barChanged(TildeResult::Bar) noexcept {}
    // A command was read, whether it acted or not.
    virtual void commandMet(const Construct&) noexcept {}

protected:
    ~LineSink() = default;
};

struct LineRules {
    // How many glyphs the line gives at most: the screen's width, or as many
    // as the line holds.
    int columns = screenColumns;
    CommandRule commands = CommandRule::Act;
};
constexpr int wholeLine = 0x7FFFFFFF;

// The bytes of a line, from start, that come before its line end (CR or
// LF), counted up to limit. Scrolled sideways past them, the view passes
// over a line end, and the line's row stays blank.
[[nodiscard]] uint32_t bytesBeforeLineEnd(const DocumentImage& image, uint32_t start, uint32_t limit) noexcept;
// Where the row of the line from start is drawn from when the view is
// scrolled hOffset bytes sideways; none when the row stays blank.
[[nodiscard]] std::optional<uint32_t> rowStart(const DocumentImage& image, uint32_t start, int hOffset) noexcept;

// The line drawer: reads the line from pos as the markup says, up to its
// end or rules.columns glyphs, and gives each column to sink.
DrawOutcome drawLine(ViewerContext& v, uint32_t pos, LineSink& sink, LineRules rules) noexcept;
// The same onto the screen's row drawRow.
DrawOutcome drawLine(ViewerContext& v, uint32_t pos) noexcept;
DrawOutcome drawPage(ViewerContext& v) noexcept;
DrawOutcome lineUp(ViewerContext& v) noexcept;
DrawOutcome lineDown(ViewerContext& v) noexcept;
DrawOutcome redrawAll(ViewerContext& v) noexcept;

}  // namespace selfdoc
