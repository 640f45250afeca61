// Output paths, bars and drawing of lines and pages.
#include "screen/screen.h"

#include <algorithm>

namespace selfdoc {

namespace {

// Inclusive at both corners, hence the last column screenColumns - 1. Clearing and both one-line
// scrolls share it.
constexpr CellRect windowRect{windowTop, 0, windowBottom, screenColumns - 1};

// Nothing is erased here, so the caller sets drawRow and has that row blanked first. A row
// scrolled past its line's end counts as completed, which lets drawPage go on to the next line.
DrawOutcome drawLineAt(ViewerContext& v, int line) noexcept {
    const std::optional<uint32_t> pos = rowStart(v.image, v.image.lineStart(line), v.state.hOffset);
    if (!pos) return DrawOutcome::completed();
    return drawLine(v, *pos);
}

// Fills from the right, so short values get leading zeros: 7 with count 4 gives "0007". Digits
// beyond count are dropped.
void putDigits(uint8_t* at, int count, uint16_t value) noexcept {
    for (int k = count - 1; k >= 0; --k) {
        at[k] = static_cast<uint8_t>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

uint32_t bytesBeforeLineEnd(const DocumentImage& image, uint32_t start, uint32_t limit) noexcept {
    uint32_t k = 0;
    while (k < limit && image.byteAt(start + k) != ctl::cr && image.byteAt(start + k) != ctl::lf) ++k;
    return k;
}

std::optional<uint32_t> rowStart(const DocumentImage& image, uint32_t start, int hOffset) noexcept {
    // A negative offset must not reach the cast below, where it would become a huge unsigned skip.
    if (hOffset <= 0) return start;
    const auto skipped = static_cast<uint32_t>(hOffset);
    // For "abc" and a CR, an offset of 5 counts 3 bytes and leaves the row blank. An offset of 3
    // passes and starts on the CR itself, where drawLine stops at once.
    if (bytesBeforeLineEnd(image, start, skipped) < skipped) return std::nullopt;
    return start + skipped;
}

bool initScreen(ViewerContext& v) noexcept {
    // Bit 7 is masked off, so that mode 83h is taken as 3.
    const auto mode = static_cast<uint8_t>(v.pc.readVideoMode() & ~videoMode::screenKept);
    const bool mono = mode == videoMode::mono80;
    if (mono || mode == videoMode::grey80 || mode == videoMode::colour80) {
        const uint8_t rows = v.pc.biosScreenRows();
        // The BIOS keeps the number of the last row, 24 for 25 rows. A BIOS from before that field
        // leaves 0, which is accepted too.
        if (rows == 0 || rows == screenRows - 1) {
            v.state.videoSegment = mono ? monoVideoSegment : colourVideoSegment;
            v.state.statusPort = mono ? monoStatusPort : colourStatusPort;
            return true;
        }
    }
    v.pc.printString(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(wrongModeText.data()), wrongModeText.size()));
    v.pc.terminate(0);
    // Should control come back from terminate, this flag and the false result tell the caller that
    // the program is over.
    v.ended = true;
    return false;
}

namespace {

// The mode-dependent output pair: the BIOS path moves the visible cursor and
// writes through the BIOS; the direct path stores into video memory at the
// start of a retrace.
void setPosition(ViewerContext& v, int row, int col) noexcept {
    // A cell takes two bytes: with 80 columns, row 2 and column 5 give (160 + 5) * 2 = 330. This
    // path leaves the visible cursor where it was.
    if (v.state.directVideo)
        v.state.directOffset = static_cast<uint16_t>((row * screenColumns + col) * 2);
    else
        v.pc.setCursor(static_cast<uint8_t>(row), static_cast<uint8_t>(col));
}

// Neither path moves on by itself, so each cell needs a setPosition before it.
void writeCell(ViewerContext& v, uint8_t ch, uint8_t attr) noexcept {
    if (!v.state.directVideo) {
        v.pc.writeCharAttr(ch, attr, 1);
        return;
    }
    // Wait out a retrace in progress, then store as the next one begins, so
    // the store never shows as snow on the display. A wait that runs out of
    // reads stores anyway and ends the waiting for the rest of the run.
    const auto waitFor = [&](bool retrace, int reads) {
        for (int k = 0; k < reads; ++k)
            if (((v.pc.readPort(v.state.statusPort) & retraceBit) != 0) == retrace) return true;
        return false;
    };
    // Waiting for the display first keeps the tail of a retrace from passing for its start. If
    // that wait fails, the second is not tried.
    if (!v.state.retraceLost) v.state.retraceLost = !waitFor(false, blankReads) || !waitFor(true, displayReads);
    // The character is the low byte and the attribute the high one: 41h in colour 07h is stored as
    // 0741h.
    v.pc.storeVideoWord(v.state.videoSegment, v.state.directOffset, static_cast<uint16_t>(attr << 8 | ch));
}

void drawTitleBar(ViewerContext& v) noexcept {
    for (int col = 0; col < screenColumns; ++col) {
        setPosition(v, 0, col);
        writeCell(v, v.state.titleText[col], attr::bar);
    }
}

void drawStatusBar(ViewerContext& v) noexcept {
    // On the direct path the cursor stays here, since the cells below do not move it.
    v.pc.setCursor(windowBottom, 0);
    for (int col = 0; col < screenColumns; ++col) {
        setPosition(v, statusRow, col);
        writeCell(v, v.state.statusText[col], attr::bar);
    }
}

}  // namespace

int writeMessageRow(ViewerContext& v, int row, std::initializer_list<std::span<const uint8_t>> parts) noexcept {
    const uint8_t r = static_cast<uint8_t>(row);
    v.pc.setCursor(r, 0);
    // One call blanks the row without moving the cursor, so a shorter message leaves nothing of a
    // longer one behind.
    v.pc.writeCharAttr(' ', attr::bar, screenColumns);
    int col = 0;
    for (std::span<const uint8_t> part : parts)
        for (uint8_t b : part) {
            // Tested before the write, so an overlong message is cut and the result can equal
            // screenColumns. showOnStatusRow therefore limits it to a real column.
            if (col == screenColumns) return col;
            v.pc.setCursor(r, static_cast<uint8_t>(col++));
            v.pc.writeCharAttr(b, attr::bar, 1);
        }
    return col;
}

void showOnStatusRow(ViewerContext& v, std::initializer_list<std::span<const uint8_t>> parts) noexcept {
    const int col = writeMessageRow(v, statusRow, parts);
    v.pc.setCursor(statusRow, static_cast<uint8_t>(std::min(col, screenColumns - 1)));
}

void clearWindow(ViewerContext& v) noexcept {
    // To the BIOS, a scroll by 0 lines means blanking the whole rectangle.
    v.pc.scrollDown(0, v.state.textAttr, windowRect);
    drawTitleBar(v);
}

void updateStatus(ViewerContext& v) noexcept {
    // Counted from 1 and wrapped to fit: topLine 0 shows 1, and 9999 shows 0.
    putDigits(&v.state.statusText[lineCounterColumn], lineCounterDigits,
              static_cast<uint16_t>(static_cast<uint16_t>(v.state.topLine + 1) % 10000));
    putDigits(&v.state.statusText[columnCounterColumn], columnCounterDigits,
              static_cast<uint16_t>(static_cast<uint16_t>(v.state.hOffset + 1) % 1000));
    drawStatusBar(v);
}

DrawOutcome drawLine(ViewerContext& v, uint32_t pos, LineSink& sink, LineRules rules) noexcept {
    // A quit counts as completed, not abandoned, so drawPage still runs through its remaining rows
    // but each returns here.
    if (v.state.quitRequested) return DrawOutcome::completed();
    for (int col = 0; col < rules.columns; ++col) {
        if (!sink.goOn(pos, col)) return DrawOutcome::completed();
        sink.column(col);
        uint8_t glyph = 0;
        // Markup that shows no glyph takes no column: the loop reads on until a glyph, a line end
        // or an abandon.
        for (;;) {
            uint8_t b = v.image.byteAt(pos++);
            if (b == ctl::cr || b == ctl::lf) return DrawOutcome::completed();
            if (b != '~') {
                glyph = b;
                break;
            }
            TildeResult t = interpretTilde(v, pos, rules.commands);
            // Reported before the abandon test, so the sink also hears of a command that ends the
            // drawing.
            if (t.commandMet) sink.commandMet(t.command);
            if (t.kind == TildeResult::Kind::Abandon) return DrawOutcome::abandon(t.action);
            if (t.barChanged != TildeResult::Bar::None) {
                sink.barChanged(t.barChanged);
                // Redrawing a bar moved the output position, so it is set back to this column
                // before the glyph is written.
                sink.column(col);
            }
            if (t.kind == TildeResult::Kind::ShowGlyph) {
                glyph = t.glyph;
                break;
            }
        }
        // Colour and hiding are read after the markup before the glyph, so changes made there
        // already apply to it.
        sink.glyph(glyph, v.state.textAttr, v.state.hideText);
    }
    return DrawOutcome::completed();
}

DrawOutcome drawLine(ViewerContext& v, uint32_t pos) noexcept {
    // The screen's cells: the cursor (or the next store) at each column of
    // the row, the bars redrawn at once when markup changes them.
    class ScreenRow final : public LineSink {
    public:
        explicit ScreenRow(ViewerContext& v) noexcept : v_(v) {}
        void column(int col) noexcept override { setPosition(v_, v_.state.drawRow, col); }
        void glyph(uint8_t ch, uint8_t attr, bool hidden) noexcept override {
            // The cell keeps what it held, yet the column is used up, so later text stays in
            // place.
            if (!hidden) writeCell(v_, ch, attr);
        }
        void barChanged(TildeResult::Bar bar) noexcept override {
            if (bar == TildeResult::Bar::Title)
                drawTitleBar(v_);
            else
                drawStatusBar(v_);
        }

    private:
        ViewerContext& v_;
    };
    ScreenRow row(v);
    return drawLine(v, pos, row, LineRules{});
}

DrawOutcome drawPage(ViewerContext& v) noexcept {
    v.state.drawRow = windowTop;
    for (int k = 0; k < windowRows; ++k) {
        int line = v.state.topLine + k;
        if (line >= v.image.entryCount() - 1) break;
        DrawOutcome o = drawLineAt(v, line);
        if (o.abandoned()) return o;
        ++v.state.drawRow;
    }
    return DrawOutcome::completed();
}

// Makes no test for the top of the text, so topLine must be above 0 on entry. The counters stay as
// they were until updateStatus.
DrawOutcome lineUp(ViewerContext& v) noexcept {
    --v.state.topLine;
    v.pc.scrollDown(1, v.state.textAttr, windowRect);
    v.state.drawRow = windowTop;
    return drawLineAt(v, v.state.topLine);
}

DrawOutcome lineDown(ViewerContext& v) noexcept {
    const int entries = v.image.entryCount();
    if (entries <= windowRows) return DrawOutcome::completed();
    // At the last top line nothing changes, neither the view nor the screen.
    if (v.state.topLine >= lastTopLine(v.image)) return DrawOutcome::completed();
    ++v.state.topLine;
    v.pc.scrollUp(1, v.state.textAttr, windowRect);
    v.state.drawRow = windowBottom;
    return drawLineAt(v, v.state.topLine + windowRows - 1);
}

DrawOutcome redrawAll(ViewerContext& v) noexcept {
    clearWindow(v);
    DrawOutcome o = drawPage(v);
    if (o.abandoned()) return o;
    // Comes after the page because markup in it can change the status text that the digits are
    // written into. An abandoned page leaves the counters alone.
    updateStatus(v);
    return DrawOutcome::completed();
}

}  // namespace selfdoc
