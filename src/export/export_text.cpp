// The linear rendering and its text forms.
#include "export/export_text.h"

#include <string_view>

#include <algorithm>
#include <optional>

#include "export/document_info.h"
#include "platform/cp437.h"
#include "platform/pc_palette.h"
#include "platform/sgr.h"
#include "screen/screen.h"

namespace selfdoc {

namespace {

// Keeps the glyphs of a drawn line, and the colour and hidden-text state
// that stood at the window's last column: a draw of the window's 80 glyphs
// ends just after that one, and leaves them.
class CellCollector final : public LineSink {
public:
    CellCollector(std::vector<Cell>& cells, uint8_t blankAttr) : cells_(cells), blankAttr_(blankAttr) {}
    void column(int) noexcept override {}
    void glyph(uint8_t ch, uint8_t attr, bool hidden) noexcept override {
        cells_.push_back(hidden ? Cell{' ', blankAttr_} : Cell{ch, attr});
        if (cells_.size() == screenColumns) atWindowsEnd_ = WindowsEnd{attr, hidden};
    }
    struct WindowsEnd {
        uint8_t attr;
        bool hidden;
    };
    // None when the line ended before the window's last column.
    [[nodiscard]] const std::optional<WindowsEnd>& atWindowsEnd() const noexcept { return atWindowsEnd_; }

private:
    std::vector<Cell>& cells_;
    uint8_t blankAttr_;
    std::optional<WindowsEnd> atWindowsEnd_;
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

LineRenderer::LineRenderer(const DocumentImage& image, int columns)
    : image_(image), columns_(columns), viewer_(pc_, image) {
    applyInitialColour(viewer_);
}

void LineRenderer::next(RenderedLine& line) {
    const uint32_t start = image_.lineStart(line_++);
    line.blankAttr = viewer_.state.textAttr;
    line.cells.clear();
    const bool hiddenBefore = viewer_.state.hideText;
    CellCollector collector(line.cells, line.blankAttr);
    (void)drawLine(viewer_, start, collector, LineRules{columns_, CommandRule::PassOver});
    // What is carried on is what the window's 80 columns leave.
    if (columns_ > screenColumns) {
        if (const auto& end = collector.atWindowsEnd()) {
            viewer_.state.textAttr = end->attr;
            viewer_.state.hideText = end->hidden;
        }
    } else if (columns_ < screenColumns) {
        viewer_.state.textAttr = line.blankAttr;
        viewer_.state.hideText = hiddenBefore;
        NoCells none;
        (void)drawLine(viewer_, start, none, LineRules{screenColumns, CommandRule::PassOver});
    }
}

std::vector<RenderedLine> renderDocument(const DocumentImage& image, int columns) {
    LineRenderer renderer(image, columns);
    std::vector<RenderedLine> lines(image.lineCount());
    for (RenderedLine& line : lines) renderer.next(line);
    return lines;
}

void appendAnsiAttribute(std::string& out, uint8_t attr, AnsiStyle style) {
    const bool blink = (attr & attr::blinkBit) != 0;
    const bool brightBackground = blink && style.blink == BlinkAs::BrightBackground;
    const SgrPen pen{attr & 0x0F, (attr >> 4 & 0x07) | (brightBackground ? 0x08 : 0), false,
                     blink && style.blink == BlinkAs::Blink};
    appendSgr(out, pen, style.palette);
}

namespace {

void appendPlainLine(std::string& out, const RenderedLine& line, CodePage page) {
    const size_t n = shownLength(line.cells);
    for (size_t k = 0; k < n; ++k) appendGlyph(out, line.cells[k].character, page);
    out += '\n';
}

void appendAnsiLine(std::string& out, const RenderedLine& line, AnsiStyle style, CodePage page) {
    int attr = -1;
    auto put = [&](Cell c) {
        if (c.attribute != attr) {
            appendAnsiAttribute(out, c.attribute, style);
            attr = c.attribute;
        }
        appendGlyph(out, c.character, page);
    };
    // The row as the window shows it: the line's cells, then its blank
    // to the 80th column, so that a pager shows the PC's full rows.
    const size_t n = shownLength(line.cells);
    for (size_t k = 0; k < n; ++k) put(line.cells[k]);
    for (size_t k = n; k < line.cells.size() || k < static_cast<size_t>(screenColumns); ++k)
        put(k < line.cells.size() ? line.cells[k] : Cell{' ', line.blankAttr});
    out += "\x1b[0m\n";
}

// Each line rendered whole and appended as it comes, none of them kept.
template <typename Append>
std::string renderEachLine(const DocumentImage& image, Append append) {
    std::string out;
    out.reserve(image.textLength() + image.textLength() / 4);
    LineRenderer renderer(image, wholeLine);
    RenderedLine line;
    for (int i = 0; i < image.lineCount(); ++i) {
        renderer.next(line);
        append(out, line);
    }
    return out;
}

}  // namespace

std::string plainText(const std::vector<RenderedLine>& lines, CodePage page) {
    std::string out;
    for (const RenderedLine& line : lines) appendPlainLine(out, line, page);
    return out;
}

std::string ansiText(const std::vector<RenderedLine>& lines, AnsiStyle style, CodePage page) {
    std::string out;
    for (const RenderedLine& line : lines) appendAnsiLine(out, line, style, page);
    return out;
}

std::string plainText(const DocumentImage& image, CodePage page) {
    return renderEachLine(image,
                          [page](std::string& out, const RenderedLine& line) { appendPlainLine(out, line, page); });
}

std::string ansiText(const DocumentImage& image, AnsiStyle style, CodePage page) {
    return renderEachLine(
        image, [style, page](std::string& out, const RenderedLine& line) { appendAnsiLine(out, line, style, page); });
}

namespace {

// ANSI art's colour sequence, from a reset: the foreground's bright half as
// bold, bit 7 as blink (a bright background where iCE colours are on).
void appendArtAttribute(std::string& out, uint8_t attr) {
    out += "\x1b[0";
    if (attr & 0x08) out += ";1";
    if (attr & attr::blinkBit) out += ";5";
    out += ";3";
    out += static_cast<char>('0' + ansiColour[attr & 0x07]);
    out += ";4";
    out += static_cast<char>('0' + ansiColour[attr >> 4 & 0x07]);
    out += 'm';
}

void putField(std::string& out, std::string_view text, size_t size, char pad) {
    const std::string_view kept = text.substr(0, std::min(text.size(), size));
    out += kept;
    out.append(size - kept.size(), pad);
}

void putNumber(std::string& out, uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out += static_cast<char>(value >> (8 * k) & 0xFF);
}

}  // namespace

// The standard's name for 855 too. ansilove 4.1.6 draws "IBM VGA 855" in
// 437's font, and 855's only for "IBM VGA50 855", which by the standard
// names the 8 x 8 font of 50-row screens: other readers would take it so.
std::string sauceFontName(CodePage page) {
    if (page == CodePage()) return "IBM VGA";
    return "IBM VGA " + std::to_string(page.number());
}

std::string ansiArt(const std::vector<RenderedLine>& lines, const AnsiArtRecord& record) {
    std::string out;
    for (const RenderedLine& line : lines) {
        int attr = -1;
        // Exactly 80 cells a row and no line end: a viewer of ANSI art wraps
        // at the 80th column by itself. Bytes it would act on (a tab, line
        // ends, Esc, and the end-of-file byte before the record) show blank.
        for (int k = 0; k < screenColumns; ++k) {
            const Cell c = k < static_cast<int>(line.cells.size()) ? line.cells[static_cast<size_t>(k)]
                                                                   : Cell{' ', line.blankAttr};
            if (c.attribute != attr) {
                appendArtAttribute(out, c.attribute);
                attr = c.attribute;
            }
            const bool acts = c.character == 0x09 || c.character == 0x0A || c.character == 0x0D ||
                              c.character == 0x1A || c.character == 0x1B;
            out += static_cast<char>(acts || c.character == 0 ? ' ' : c.character);
        }
    }
    out += "\x1b[0m";
    // The SAUCE record: the file's title, its size, 80 columns of character
    // cells in the IBM VGA font of the code page, and whether blink is a
    // bright background.
    const uint32_t size = static_cast<uint32_t>(out.size());
    out += '\x1a';
    out += "SAUCE00";
    putField(out, record.title, 35, ' ');
    putField(out, "", 20, ' ');  // author
    putField(out, "", 20, ' ');  // group
    putField(out, record.date, 8, ' ');
    putNumber(out, size, 4);
    out += '\x01';  // data type: character
    out += '\x01';  // file type: ANSi
    putNumber(out, screenColumns, 2);
    putNumber(out, static_cast<uint32_t>(std::min<size_t>(lines.size(), 0xFFFF)), 2);
    putNumber(out, 0, 4);  // the third and fourth numbers
    out += '\0';           // no comment lines
    // iCE colours, and letter spacing 8 pixels.
    out += static_cast<char>((record.iceColours ? 0x01 : 0x00) | 0x02);
    putField(out, sauceFontName(record.codePage), 22, '\0');
    return out;
}

int shellCommandCount(const DocumentImage& image) {
    if (!holdsCommandMarkup(image.text(), 'X')) return 0;
    const std::vector<CommandPlace> commands = findCommands(image);
    return static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                          [](const CommandPlace& c) { return c.letter == 'X' && c.braced; }));
}

}  // namespace selfdoc
