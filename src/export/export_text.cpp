// The linear rendering and its text forms.
#include "export/export_text.h"

#include <algorithm>

#include "export/document_info.h"
#include "platform/cp437.h"
#include "platform/still_pc.h"
#include "platform/sgr.h"
#include "screen/screen.h"

namespace selfdoc {

namespace {

// Keeps the glyphs of a drawn line.
class CellCollector final : public LineSink {
public:
    CellCollector(std::vector<Cell>& cells, uint8_t blankAttr) : cells_(cells), blankAttr_(blankAttr) {}
    void column(int) noexcept override {}
    void glyph(uint8_t ch, uint8_t attr, bool hidden) noexcept override {
        cells_.push_back(hidden ? Cell{' ', blankAttr_} : Cell{ch, attr});
    }

private:
    std::vector<Cell>& cells_;
    uint8_t blankAttr_;
};

class NoCells final : public LineSink {
public:
    void column(int) noexcept override {}
    void glyph(uint8_t, uint8_t, bool) noexcept override {}
};

bool blankGlyph(uint8_t ch) { return ch == 0x00 || ch == ' '; }

size_t shownLength(const std::vector<Cell>& cells) {
    size_t n = cells.size();
    while (n > 0 && blankGlyph(cells[n - 1].character)) --n;
    return n;
}

}  // namespace

std::vector<RenderedLine> renderDocument(const DocumentImage& image, int columns) {
    StillPc pc;
    ViewerContext viewer(pc, image);
    applyInitialColour(viewer);
    const LineRules rules{columns, CommandRule::PassOver};
    std::vector<RenderedLine> lines;
    lines.reserve(image.lineCount());
    for (int i = 0; i < image.lineCount(); ++i) {
        const uint32_t start = image.lineStart(i);
        RenderedLine line;
        line.blankAttr = viewer.state.textAttr;
        const bool hiddenBefore = viewer.state.hideText;
        CellCollector collector(line.cells, line.blankAttr);
        (void)drawLine(viewer, start, collector, rules);
        if (columns != screenColumns) {
            // What is carried on is what the window's 80 columns leave.
            viewer.state.textAttr = line.blankAttr;
            viewer.state.hideText = hiddenBefore;
            NoCells none;
            (void)drawLine(viewer, start, none, LineRules{screenColumns, CommandRule::PassOver});
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void appendAnsiAttribute(std::string& out, uint8_t attr, AnsiStyle style) {
    const bool blink = (attr & attr::blinkBit) != 0;
    const bool brightBackground = blink && style.blink == BlinkAs::BrightBackground;
    const SgrPen pen{attr & 0x0F, (attr >> 4 & 0x07) | (brightBackground ? 0x08 : 0), false,
                     blink && style.blink == BlinkAs::Blink};
    appendSgr(out, pen, style.palette);
}

std::string plainText(const std::vector<RenderedLine>& lines) {
    std::string out;
    for (const RenderedLine& line : lines) {
        const size_t n = shownLength(line.cells);
        for (size_t k = 0; k < n; ++k) appendGlyph(out, line.cells[k].character);
        out += '\n';
    }
    return out;
}

std::string ansiText(const std::vector<RenderedLine>& lines, AnsiStyle style) {
    std::string out;
    for (const RenderedLine& line : lines) {
        const size_t n = shownLength(line.cells);
        int attr = -1;
        for (size_t k = 0; k < n; ++k) {
            const Cell c = line.cells[k];
            if (c.attribute != attr) {
                appendAnsiAttribute(out, c.attribute, style);
                attr = c.attribute;
            }
            appendGlyph(out, c.character);
        }
        if (attr >= 0) out += "\x1b[0m";
        out += '\n';
    }
    return out;
}

int shellCommandCount(const DocumentImage& image) {
    const std::vector<CommandPlace> commands = findCommands(image);
    return static_cast<int>(
        std::count_if(commands.begin(), commands.end(), [](const CommandPlace& c) { return c.letter == 'X' && c.braced; }));
}

}  // namespace selfdoc
