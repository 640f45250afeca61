// A document as a reader sees it scrolling from the top to the end, every
// line in order: the cells the line drawer gives with every command passed
// over, and those cells as plain UTF-8 text or as text with SGR colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/document_image.h"
#include "platform/code_page.h"
#include "platform/sgr.h"
#include "platform/still_pc.h"
#include "platform/text_screen.h"
#include "screen/screen.h"

namespace selfdoc {

struct RenderedLine {
    // The row's blank: the colour that stood before the line was drawn, which
    // the window's scroll fills the row with.
    uint8_t blankAttr = 0;
    // The glyphs the line gives, in order; hidden ones as blanks in blankAttr.
    std::vector<Cell> cells;
};

// Each line drawn from its start, at most `columns` glyphs (wholeLine for
// all of them). The colour and the hidden-text state carried to the next
// line are those the 80-glyph draw leaves, as a reader going down sees them,
// starting from the document's starting colour.
[[nodiscard]] std::vector<RenderedLine> renderDocument(const DocumentImage& image, int columns);

// The same, a line at a time, for a rendering that never holds the whole.
class LineRenderer {
public:
    LineRenderer(const DocumentImage& image, int columns);
    // The next line, from the first, into line (its cells replaced).
    void next(RenderedLine& line);

private:
    const DocumentImage& image_;
    int columns_;
    int line_ = 0;
    StillPc pc_;
    ViewerContext viewer_;
};

enum class BlinkAs : uint8_t { Blink, BrightBackground };

struct AnsiStyle {
    // The terminal's own theme (SGR 30-37 and 90-97 on 40-47), or the
    // VGA's colours in direct colour (38;2 and 48;2).
    Palette palette = Palette::terminal;
    // Bit 7 as SGR 5, or as a bright background (100-107 or the VGA's).
    BlinkAs blink = BlinkAs::Blink;
};

// The SGR sequence that sets a PC attribute, from a reset: "\x1b[0;97;44m"
// for 0x1F.
void appendAnsiAttribute(std::string& out, uint8_t attr, AnsiStyle style);

// One line of UTF-8 per rendered line, each glyph as the code page's font
// draws it, trailing blanks trimmed, LF ends.
[[nodiscard]] std::string plainText(const std::vector<RenderedLine>& lines, CodePage page = CodePage());
// The same text, each run of cells in its colours; every line that sets a
// colour resets it before its end.
[[nodiscard]] std::string ansiText(const std::vector<RenderedLine>& lines, AnsiStyle style, CodePage page = CodePage());
// Both of the document's lines rendered whole (renderDocument with
// wholeLine), a line at a time.
[[nodiscard]] std::string plainText(const DocumentImage& image, CodePage page = CodePage());
[[nodiscard]] std::string ansiText(const DocumentImage& image, AnsiStyle style, CodePage page = CodePage());

// What the SAUCE record after ANSI art says of it: its title (the
// document's own bytes, at most 35 kept), the date as CCYYMMDD, iCE colours
// (bit 7 a bright background rather than blink), and the code page whose
// font the bytes are drawn in.
struct AnsiArtRecord {
    std::string title;
    std::string date;
    bool iceColours = false;
    CodePage codePage;
};
// The font SAUCE names for a code page's bytes: "IBM VGA" for 437, else
// "IBM VGA" and the number ("IBM VGA 866"), as the SAUCE standard lists them.
[[nodiscard]] std::string sauceFontName(CodePage page);
// The document as ANSI art: its bytes in rows of 80 cells, each padded in
// its blank, in the colour sequences ANSI art uses, and the SAUCE record
// that art viewers and archives read.
[[nodiscard]] std::string ansiArt(const std::vector<RenderedLine>& lines, const AnsiArtRecord& record);

// The shell commands ("~/X{...}") a reader can meet, as --info lists them.
[[nodiscard]] int shellCommandCount(const DocumentImage& image);

}  // namespace selfdoc
