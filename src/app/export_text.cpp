// The linear rendering and its text forms.
#include "app/export_text.h"

#include <algorithm>

#include "app/document_info.h"
#include "platform/cp437.h"
#include "platform/still_pc.h"
#include "platform/pc_palette.h"
#include "screen/screen.h"

namespace selfdoc {

namespace {

// Keeps the glyphs of a drawn line.
class CellCollector final : public LineSink {
public:
    // Keeps a reference to the caller's vector, which must outlive the collector.
    CellCollector(std::vector<Cell>& cells, uint8_t blankAttr) : cells_(cells), blankAttr_(blankAttr) {}
    void column(int) noexcept override {}
    void glyph(uint8_t ch, uint8_t attr, bool hidden) noexcept override {
        // A hidden glyph still takes a cell, as a blank in the line's starting colour, so that the
        // glyphs after it keep their columns.
        cells_.push_back(hidden ? Cell{' ', blankAttr_} : Cell{ch, attr});
    }

private:
    std::vector<Cell>& cells_;
    uint8_t blankAttr_;
};

// Drawing a line also changes the viewer's colour and hiding; this sink serves a pass made for
// those effects alone.
class NoCells final : public LineSink {
public:
    void column(int) noexcept override {}
    void glyph(uint8_t, uint8_t, bool) noexcept override {}
};

bool blankGlyph(uint8_t ch) { return ch == 0x00 || ch == ' '; }

// Only the character counts, so trailing blanks go even when they have a coloured background. A
// blank line gives 0.
size_t shownLength(const std::vector<Cell>& cells) {
    size_t n = cells.size();
    while (n > 0 && blankGlyph(cells[n - 1].character)) --n;
    return n;
}

void appendGlyph(uint8_t ch, std::string& out) {
    char utf8[4];
    out.append(utf8, static_cast<size_t>(encodeUtf8(cp437ToUnicode(ch), utf8)));
}

void appendRgb(const char* prefix, Rgb c, std::string& out) {
    out += prefix;
    // Gives decimal parts, such as "170;85;0".
    out += std::to_string(c.red) + ';' + std::to_string(c.green) + ';' + std::to_string(c.blue);
}

}  // namespace

// Lines must be drawn in order from the first: each starts with the colour and the hiding that the
// line before left in viewer.state.
std::vector<RenderedLine> renderDocument(const DocumentImage& image, int columns) {
    StillPc pc;
    Viewer viewer(pc, image);
    applyInitialColour(viewer);
    const LineRules rules{columns, CommandRule::PassOver};
    std::vector<RenderedLine> lines;
    lines.reserve(image.lineCount());
    for (int i = 0; i < image.lineCount(); ++i) {
        const uint32_t start = image.lineStart(i);
        RenderedLine line;
        // Taken before drawing, since the line's own markup may change it.
        line.blankAttr = viewer.state.textAttr;
        const bool hiddenBefore = viewer.state.hideText;
        CellCollector collector(line.cells, line.blankAttr);
        (void)drawLine(viewer, start, collector, rules);
        if (columns != screenColumns) {
            // What is carried on is what the window's 80 columns leave.
            viewer.state.textAttr = line.blankAttr;
            // Both values go back to those at the line's start, then the line is drawn again at
            // screen width. So a colour set beyond column 80 shows in this line but does not reach
            // the next.
            viewer.state.hideText = hiddenBefore;
            NoCells none;
            (void)drawLine(viewer, start, none, LineRules{screenColumns, CommandRule::PassOver});
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void appendSgr(uint8_t attr, AnsiStyle style, std::string& out) {
    // The low four bits are the text colour, the next three the background and the top bit
    // blinking. 0x9F gives 15 on 1 with blinking, or 15 on 9 when blinking becomes a bright
    // background.
    const int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    const bool blink = (attr & 0x80) != 0;
    if (blink && style.blink == BlinkAs::BrightBackground) bg += 8;
    // The leading 0 clears what earlier sequences set, blinking included, so each sequence stands
    // alone.
    out += "\x1b[0";
    if (style.palette == Palette::Vga) {
        appendRgb(";38;2;", vgaPalette[fg], out);
        appendRgb(";48;2;", vgaPalette[bg], out);
    } else {
        // ansiColour puts the PC's colour numbers in the terminal's order; 8 to 15 use the bright
        // codes, from 90 for text and 100 for backgrounds.
        out += ';' + std::to_string(fg < 8 ? 30 + ansiColour[fg] : 90 + ansiColour[fg - 8]);
        out += ';' + std::to_string(bg < 8 ? 40 + ansiColour[bg] : 100 + ansiColour[bg - 8]);
    }
    if (blink && style.blink == BlinkAs::Blink) out += ";5";
    out += 'm';
}

std::string plainText(const std::vector<RenderedLine>& lines) {
    std::string out;
    for (const RenderedLine& line : lines) {
        const size_t n = shownLength(line.cells);
        for (size_t k = 0; k < n; ++k) appendGlyph(line.cells[k].character, out);
        out += '\n';
    }
    return out;
}

std::string ansiText(const std::vector<RenderedLine>& lines, AnsiStyle style) {
    std::string out;
    for (const RenderedLine& line : lines) {
        const size_t n = shownLength(line.cells);
        // No attribute byte equals -1, so the first cell of a line always writes its colours;
        // later cells do so only on a change.
        int attr = -1;
        for (size_t k = 0; k < n; ++k) {
            const Cell c = line.cells[k];
            if (c.attribute != attr) {
                appendSgr(c.attribute, style, out);
                attr = c.attribute;
            }
            appendGlyph(c.character, out);
        }
        // The reset comes before the newline so that a background does not run on past the text. A
        // line with no cells shown needs none.
        if (attr >= 0) out += "\x1b[0m";
        out += '\n';
    }
    return out;
}

// The same test as the total in describeDocument, so both give one number.
int shellCommandCount(const DocumentImage& image) {
    const std::vector<CommandPlace> commands = findCommands(image);
    return static_cast<int>(
        std::count_if(commands.begin(), commands.end(), [](const CommandPlace& c) { return c.letter == 'X' && c.braced; }));
}

}  // namespace selfdoc
