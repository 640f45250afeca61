// selfdoc-export's renderings: the text a reader sees scrolling down, its
// colours as SGR, and the pictures of the viewer's screen.
#include "export/export_picture.h"
#include "export/export_text.h"

#include <gtest/gtest.h>
#include <png.h>

#include <random>
#include <regex>

#include "support/fixtures.h"
#include "support/scratch_folder.h"

namespace selfdoc {
namespace {

// The text as selfdoc-export makes it, a line at a time; the same as from
// the lines rendered whole first.
std::string exportText(const std::string& document) {
    auto image = test::makeImage(document);
    const std::string text = plainText(*image);
    EXPECT_EQ(text, plainText(renderDocument(*image, wholeLine)));
    return text;
}

std::string exportAnsi(const std::string& document, AnsiStyle style = {}, uint8_t attr = 0x1F) {
    auto image = test::makeImage(document, "Test document", attr);
    const std::string text = ansiText(*image, style);
    EXPECT_EQ(text, ansiText(renderDocument(*image, wholeLine), style));
    return text;
}

struct TextCase {
    const char* name;
    std::string document;
    std::string expected;
};

TEST(ExportText, MarkupAppliedAsDrawingAppliesIt) {
    const std::string eighty(80, 'x');
    const std::vector<TextCase> cases = {
        {"escapes", "a~1Eb~~c~{d~Gx~/zy~:~\xC0!\n", "ab~c{d~Gxy~:~\u2514!\n"},
        {"one hex digit shows the digit", "~1x ~A~~\n", "1x A~\n"},
        {"labels show nothing, whatever byte names them", "~#1Chapter ~#~#2one ~#\xDBx\n", "Chapter #2one x\n"},
        {"hidden text as blanks", "ab~/Ocd~/Nef\n", "ab  ef\n"},
        {"hidden text runs on into the next lines", "x~/O\nhidden\n~/Nshown\n", "x\n\nshown\n"},
        {"every command passed over, lines after ~/Q too",
         "~/Wone ~/Qtwo ~/Dthree ~/X{rm -rf /}four ~/{find}five ~/U~/T~/5~/S~/B~/Z~/P~/R six\nnext\n",
         "one two three four five  six\nnext\n"},
        {"bar texts show nothing; without a brace the byte after is used up", "a~/H{Title}b~/F{Foot}c~/Hxd\n",
         "abcd\n"},
        {"~/ at a line's end takes its CR", "ab~/\ncd\n", "ab\ncd\n"},
        {"long lines whole", std::string(150, 'y') + "~4Ez\n", std::string(150, 'y') + "z\n"},
        {"hidden beyond column 80 hides only there", eighty + "~/Oyy\nshown\n", eighty + "\nshown\n"},
        {"trailing blanks trimmed, empty lines kept", "abc   \n\n   \nd\xFF\n", "abc\n\n\nd\u00A0\n"},
        {"trailing NULs trimmed as the blanks they show", std::string("ab\0 \0\0\n\0x\n", 10), "ab\n x\n"},
        {"CP437 glyphs", "\x01\x1A\xB0\xDB\xE1\x7F\x09\x9B\n", "\u263A\u2192\u2591\u2588\u00DF\u2302\u25CB\u00A2\n"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(exportText(c.document), c.expected) << c.name;
}

TEST(ExportText, WholeLinesCarryWhatTheWindowsColumnsLeave) {
    // Colours and hidden text that change on either side of the 80th glyph,
    // on lines of every length: each line rendered whole begins with the
    // window's row of it, in the same colours, line after line.
    const std::vector<std::string> pieces = {
        "~4E", "~1F", "~/O", "~/N", "~~", "~/H{t}", "x", "xx", "\n", std::string(37, 'a'), std::string(79, 'b')};
    std::mt19937 random(1224);
    for (int document = 0; document < 100; ++document) {
        std::string text;
        for (int k = 0, count = 10 + static_cast<int>(random() % 60); k < count; ++k)
            text += pieces[random() % pieces.size()];
        auto image = test::makeImage(text);
        const std::vector<RenderedLine> whole = renderDocument(*image, wholeLine);
        const std::vector<RenderedLine> window = renderDocument(*image, screenColumns);
        ASSERT_EQ(whole.size(), window.size());
        for (size_t i = 0; i < whole.size(); ++i) {
            const size_t shown = std::min<size_t>(whole[i].cells.size(), screenColumns);
            ASSERT_EQ(whole[i].blankAttr, window[i].blankAttr) << "line " << i + 1 << " of " << text;
            ASSERT_EQ(std::vector<Cell>(whole[i].cells.begin(), whole[i].cells.begin() + static_cast<long>(shown)),
                      window[i].cells)
                << "line " << i + 1 << " of " << text;
        }
    }
}

TEST(ExportAnsi, SgrForEachAttribute) {
    struct Case {
        uint8_t attr;
        AnsiStyle style;
        const char* expected;
    };
    const AnsiStyle vga{Palette::direct, BlinkAs::Blink};
    const AnsiStyle noBlink{Palette::terminal, BlinkAs::BrightBackground};
    const AnsiStyle vgaNoBlink{Palette::direct, BlinkAs::BrightBackground};
    const Case cases[] = {
        {0x1F, {}, "\x1b[0;97;44m"},
        {0x70, {}, "\x1b[0;30;47m"},
        {0x4E, {}, "\x1b[0;93;41m"},
        {0x36, {}, "\x1b[0;33;46m"},
        {0x9C, {}, "\x1b[0;91;44;5m"},
        {0x9C, noBlink, "\x1b[0;91;104m"},
        {0xE0, noBlink, "\x1b[0;30;103m"},
        {0x1F, vga, "\x1b[0;38;2;255;255;255;48;2;0;0;170m"},
        {0x86, vga, "\x1b[0;38;2;170;85;0;48;2;0;0;0;5m"},
        {0x9C, vgaNoBlink, "\x1b[0;38;2;255;85;85;48;2;85;85;255m"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendAnsiAttribute(out, c.attr, c.style);
        EXPECT_EQ(out, c.expected) << std::hex << int(c.attr);
    }
}

TEST(ExportAnsi, ColourCarriedAsAReaderGoingDownSeesIt) {
    const std::string white = "\x1b[0;97;44m", yellow = "\x1b[0;93;41m", end = "\x1b[0m\n";
    auto blanks = [](int n) { return std::string(static_cast<size_t>(n), ' '); };
    // A colour change shows at once and holds on the next line; each row is
    // filled to the 80th column in the colour the window fills it with.
    EXPECT_EQ(exportAnsi("a~4Eb\nc\n"),
              white + "a" + yellow + "b" + white + blanks(78) + end + yellow + "c" + blanks(79) + end);
    // Behind the 80th glyph it colours its own cells, but the window never
    // reads it, so the next line keeps the colour before it.
    EXPECT_EQ(exportAnsi(std::string(80, 'a') + "~4Eb\nc\n"),
              white + std::string(80, 'a') + yellow + "b" + end + white + "c" + blanks(79) + end);
    // The starting colour: a colour escape at the very start of the text, or
    // the image's attribute; an empty line is a row of blanks.
    EXPECT_EQ(exportAnsi("~2Fa\n", {}, 0x1F), "\x1b[0;97;42ma" + blanks(79) + end);
    EXPECT_EQ(exportAnsi("a\n\n", {}, 0x07), "\x1b[0;37;40ma" + blanks(79) + end + "\x1b[0;37;40m" + blanks(80) + end);
    // Hidden cells are the row's blank, in the colour that stood before the line.
    EXPECT_EQ(exportAnsi("~4Ea~/O~1Fb~/Nc\n", {}, 0x4E), yellow + "a " + white + "c" + yellow + blanks(77) + end);
}

TEST(ExportAnsi, WithoutItsSequencesIsTheText) {
    const std::string document = "~1F~/H{T}~1EHeading~1F\n\n ~4Fbox~1F ~/Ohid~/Nden ~#1 \xB0\xB1\xB2 ~~ ~9Cblink\n" +
                                 std::string(120, '-') + "~2A\ntail  \n";
    auto image = test::makeImage(document);
    const std::vector<RenderedLine> lines = renderDocument(*image, wholeLine);
    const std::string ansi = ansiText(lines, AnsiStyle{Palette::direct, BlinkAs::BrightBackground});
    // The rows' padding aside.
    EXPECT_EQ(std::regex_replace(std::regex_replace(ansi, std::regex("\x1b\\[[0-9;]*m"), ""), std::regex(" +\n"), "\n"),
              plainText(lines));
}

// ANSI art: rows of exactly 80 code page 437 cells in the colours ANSI art
// uses, no line ends, then the SAUCE record.
TEST(ExportAnsi, AnsiArtIsRowsOfEightyAndASauceRecord) {
    auto image = test::makeImage("~9Ea\xB0~/O~1Fhid~/N\x1B\x1A\n\n", "Art", 0x1F);
    const std::vector<RenderedLine> rows = renderDocument(*image, screenColumns);
    const std::string art = ansiArt(rows, {"An art title longer than thirty-five bytes", "20261224", true, CodePage()});
    // The escape at the very start makes 9E the starting colour: the hidden
    // text and the first row's fill are blanks in it, the second row's in
    // the 1F the first left; Esc and the end-of-file byte show blank.
    const std::string blink = "\x1b[0;1;5;33;44m", white = "\x1b[0;1;37;44m";
    const std::string expectedBody =
        blink + "a\xB0   " + white + "  " + blink + std::string(73, ' ') + white + std::string(80, ' ') + "\x1b[0m";
    ASSERT_GE(art.size(), 129u);
    EXPECT_EQ(art.substr(0, art.size() - 129), expectedBody);
    const std::string sauce = art.substr(art.size() - 129);
    EXPECT_EQ(sauce.substr(0, 8),
              "\x1a"
              "SAUCE00");
    EXPECT_EQ(sauce.substr(8, 35), "An art title longer than thirty-fiv");
    EXPECT_EQ(sauce.substr(43, 40), std::string(40, ' '));  // author and group
    EXPECT_EQ(sauce.substr(83, 8), "20261224");
    const auto number = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int k = bytes - 1; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(sauce[at + static_cast<size_t>(k)]);
        return v;
    };
    EXPECT_EQ(number(91, 4), expectedBody.size());
    EXPECT_EQ(sauce.substr(95, 2), "\x01\x01");  // character, ANSi
    EXPECT_EQ(number(97, 2), 80u);
    EXPECT_EQ(number(99, 2), 2u);
    EXPECT_EQ(number(101, 5), 0u);
    EXPECT_EQ(static_cast<uint8_t>(sauce[106]), 0x03u) << "iCE colours, 8-pixel letters";
    EXPECT_EQ(sauce.substr(107, 22), std::string("IBM VGA") + std::string(15, '\0'));
    EXPECT_EQ(static_cast<uint8_t>(ansiArt(rows, {"", "20261224", false, CodePage()})[art.size() - 129 + 106]), 0x02u);
}

// Sample lines of our own, as bytes of the code page they were written in,
// and what a reader of that code page reads.
struct CodePageSample {
    int page;
    std::string bytes;
    std::string reads;
};
const CodePageSample codePageSamples[] = {
    {866,
     "\x91\xea\xa5\xe8\xec \xa6\xa5 \xa5\xe9\xf1 \xed\xe2\xa8\xe5 \xac\xef\xa3\xaa\xa8\xe5 "
     "\xe4\xe0\xa0\xad\xe6\xe3\xa7\xe1\xaa\xa8\xe5 \xa1\xe3\xab\xae\xaa",
     "Съешь же ещё этих мягких французских булок"},
    {737,
     "\x8d\x9c\xa9\xa1\x9c\xa7\xe1\x9d\xe0 \xab\x9e\xa4 \xaf\xac\xae\xa6\xad\x9f\xe6\xa8\x98 "
     "\x99\x9b\x9c\xa2\xac\x9a\xa3\xe5\x98",
     "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία"},
    {852, "Za\xbe\xa2\x88\x86 g\xa9\x98l\xa5 ja\xab\xe4", "Zażółć gęślą jaźń"},
};

TEST(ExportText, TextInTheLettersOfItsCodePage) {
    // Each sample after a control byte and a line, which keep 437's glyphs
    // in every code page, in a colour; read in 437 the same bytes are other
    // letters.
    for (const CodePageSample& s : codePageSamples) {
        const CodePage page = CodePage::numbered(s.page).value();
        auto image = test::makeImage("~4E\x10\xC4 " + s.bytes + "\n");
        const std::string reads = "\u25BA\u2500 " + s.reads;
        EXPECT_EQ(plainText(*image, page), reads + "\n") << s.page;
        EXPECT_EQ(plainText(renderDocument(*image, wholeLine), page), reads + "\n") << s.page;
        const std::string ansi = "\x1b[0;93;41m" + reads + std::string(80 - 3 - s.bytes.size(), ' ') + "\x1b[0m\n";
        EXPECT_EQ(ansiText(*image, {}, page), ansi) << s.page;
        EXPECT_EQ(ansiText(renderDocument(*image, wholeLine), {}, page), ansi) << s.page;
        EXPECT_NE(plainText(*image), plainText(*image, page)) << s.page;
    }
}

TEST(ExportAnsi, AnsiArtKeepsTheBytesAndNamesTheCodePagesFont) {
    const CodePageSample& russian = codePageSamples[0];
    auto image = test::makeImage(russian.bytes + "\n");
    const std::vector<RenderedLine> rows = renderDocument(*image, screenColumns);
    const std::string pc = ansiArt(rows, {"", "20261224", false, CodePage()});
    ASSERT_NE(pc.find(russian.bytes), std::string::npos);
    struct Case {
        int page;
        std::string font;
    };
    // The standard's names, 855's too (see sauceFontName); all else is the
    // same bytes in every code page.
    for (const Case& c : {Case{437, "IBM VGA"}, Case{866, "IBM VGA 866"}, Case{855, "IBM VGA 855"},
                          Case{737, "IBM VGA 737"}, Case{869, "IBM VGA 869"}}) {
        const std::string art = ansiArt(rows, {"", "20261224", false, CodePage::numbered(c.page).value()});
        ASSERT_EQ(art.size(), pc.size()) << c.page;
        EXPECT_EQ(art.substr(art.size() - 22), c.font + std::string(22 - c.font.size(), '\0')) << c.page;
        EXPECT_EQ(art.substr(0, art.size() - 22), pc.substr(0, pc.size() - 22)) << c.page;
    }
}

TEST(ExportText, CountsTheShellCommandsInfoLists) {
    auto image = test::makeImage("~/X{ls}\n~/X without braces\n~/X{echo \x1b[2J}\n" + std::string(100, '.') +
                                 "~/X{far right}\n~~/X{not a command}\n");
    EXPECT_EQ(shellCommandCount(*image), 3) << "braced, whether it can run or not, wherever a reader meets it";
    EXPECT_EQ(shellCommandCount(*test::makeImage("plain ~/W~/Q\n")), 0);
}

// --- pictures ---

std::string screenRow(const TextScreen& s, int r) {
    std::string out;
    for (int c = 0; c < screenColumns; ++c) out += static_cast<char>(s.at(r, c).character);
    return out;
}

// The screen the scripted viewer waits on after these keys, commands
// declined (or as policy says).
TextScreen scriptedScreen(const std::string& document, const std::string& keys,
                          CommandPolicy policy = CommandPolicy::Skip) {
    test::ScriptedViewer sv(document);
    sv.viewer->commandPolicy = policy;
    sv.type(keys);
    return sv.run();
}

const std::string pictured =
    "~/H{Pictured}~/F{My footer}Line 1 ~4Ecoloured\n"
    "Line 2 ~/Ohidden~/N shown ~#1\n"
    "Line 3 ~/X{echo never}\n" +
    test::numberedLines(40).substr(21);

TEST(ExportPicture, FirstScreenIsTheViewersAtItsFirstKeyWait) {
    auto image = test::makeImage(pictured);
    const TextScreen shot = viewerScreen(*image);
    EXPECT_EQ(shot.cells(), scriptedScreen(pictured, "").cells());
    EXPECT_EQ(screenRow(shot, 0).substr(0, 8), "Pictured");
    EXPECT_EQ(screenRow(shot, 24).substr(0, 9), "My footer");
    EXPECT_EQ(shot.at(1, 7).attribute, 0x4E);
}

TEST(ExportPicture, FromALineAsTheLinePromptShowsIt) {
    auto image = test::makeImage(pictured);
    const TextScreen shot = viewerScreen(*image, 29);
    EXPECT_EQ(shot.cells(), scriptedScreen(pictured, "N30\r").cells());
    EXPECT_EQ(screenRow(shot, 1).substr(0, 8), "Line 30 ");
    EXPECT_EQ(shot.at(1, 0).attribute, 0x4E) << "the colour the first page left";
    EXPECT_EQ(screenRow(shot, 24).substr(63, 16), "Row=0030,Col=001");
}

TEST(ExportPicture, StopsAtTheFirstLookAtTheKeyboard) {
    // A "~/W" on the first page is a wait: the page as far as it is drawn.
    const TextScreen waiting = viewerScreen(*test::makeImage("one\ntwo ~/Wthree\nfour\n"));
    EXPECT_EQ(screenRow(waiting, 2).substr(0, 10), "two       ");
    EXPECT_EQ(screenRow(waiting, 3).substr(0, 4), "    ");
    // An automatic scroll never moves: the screen it would start from.
    const TextScreen scrolling = viewerScreen(*test::makeImage("~/S" + test::numberedLines(60)));
    EXPECT_EQ(screenRow(scrolling, 1).substr(0, 7), "Line 1 ");
    EXPECT_EQ(screenRow(scrolling, 24).substr(63, 16), "Row=0001,Col=001");
}

TEST(ExportPicture, ThePagesFirstScreenIsWhereItsViewerFirstWaits) {
    // The page's viewer refuses a command on the first page with its notice,
    // where the picture declines it without a word.
    const std::optional<TextScreen> page = pageFirstScreen(*test::makeImage(pictured));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->cells(), scriptedScreen(pictured, "", CommandPolicy::Unavailable).cells());
    EXPECT_EQ(screenRow(*page, 24).substr(0, 24), "Commands do not run here");
    EXPECT_NE(page->cells(), viewerScreen(*test::makeImage(pictured)).cells());
    // A "~/W" stops it as far as the page is drawn, as the picture.
    const std::string waiting = "one\ntwo ~/Wthree\nfour\n";
    EXPECT_EQ(pageFirstScreen(*test::makeImage(waiting))->cells(), viewerScreen(*test::makeImage(waiting)).cells());
    // A document that quits before it waits has none: its page shows the end.
    EXPECT_FALSE(pageFirstScreen(*test::makeImage("one ~/Q\ntwo\n")));
}

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
    [[nodiscard]] uint32_t pixel(unsigned x, unsigned y) const {
        const uint8_t* p = &rgb[(y * width + x) * 3];
        return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
};

Picture readPng(const std::vector<uint8_t>& bytes) {
    Picture pic;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return pic;
    image.format = PNG_FORMAT_RGB;
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) return {};
    pic.width = image.width;
    pic.height = image.height;
    return pic;
}

TEST(ExportPicture, PngCellsInThePcsFontAndColours) {
    std::vector<Cell> cells(screenColumns * 2, Cell{' ', 0x1F});
    cells[0] = Cell{0xDB, 0x0E};  // a full block: yellow throughout
    cells[1] = Cell{' ', 0x70};   // light grey background
    cells[2] = Cell{0xC4, 0x4A};  // a horizontal line, light green on red
    cells[3] = Cell{' ', 0x9C};   // blinking: blue, or bright blue without blink
    cells[80] = Cell{'A', 0x2F};  // second row
    struct Case {
        PictureStyle style;
        unsigned cellWidth;
        uint32_t blinkBackground;
    };
    for (const Case& c : {Case{{false, false, CodePage()}, 8, 0x0000AA}, Case{{true, true, CodePage()}, 9, 0x5555FF}}) {
        PngRender r = renderPng(cells, c.style);
        ASSERT_TRUE(r.ok) << r.error;
        const Picture pic = readPng(r.png);
        ASSERT_EQ(pic.width, 80 * c.cellWidth);
        ASSERT_EQ(pic.height, 2u * 16);
        const unsigned w = c.cellWidth;
        EXPECT_EQ(pic.pixel(3, 8), 0xFFFF55u);
        EXPECT_EQ(pic.pixel(w + 3, 8), 0xAAAAAAu);
        EXPECT_EQ(pic.pixel(2 * w + 3, 1), 0xAA0000u) << "above the line: the background";
        EXPECT_EQ(pic.pixel(3 * w + 3, 8), c.blinkBackground);
        EXPECT_EQ(pic.pixel(79 * w + 3, 8), 0x0000AAu);
        EXPECT_EQ(pic.pixel(3, 16 + 1), 0x00AA00u) << "the second row's background";
        if (w == 9) {
            EXPECT_EQ(pic.pixel(8, 8), 0xFFFF55u) << "a block runs on into the ninth column";
            EXPECT_EQ(pic.pixel(w + 8, 8), 0xAAAAAAu);
        }
    }
}

struct Rgba {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

Rgba decodeRgba(const std::vector<uint8_t>& bytes) {
    Rgba pic;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return pic;
    image.format = PNG_FORMAT_RGBA;
    pic.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pic.pixels.data(), 0, nullptr)) return {};
    pic.width = image.width;
    pic.height = image.height;
    return pic;
}

// The first pixel where two pictures differ, or "" when they are the same.
std::string firstDifference(const Rgba& ours, const Rgba& theirs) {
    if (ours.width != theirs.width || ours.height != theirs.height)
        return std::to_string(ours.width) + " x " + std::to_string(ours.height) + " against " +
               std::to_string(theirs.width) + " x " + std::to_string(theirs.height);
    for (size_t k = 0; k < ours.pixels.size(); ++k)
        if (ours.pixels[k] != theirs.pixels[k])
            return "pixel " + std::to_string(k / 4 % ours.width) + ", " + std::to_string(k / 4 / ours.width);
    return "";
}

TEST(ExportPicture, EveryCellAsLibansiloveDrawsIt) {
    // Every glyph in every attribute, drawn a row at a time in the font read
    // off libansilove, and by libansilove whole: the same RGBA, in every style.
    std::vector<Cell> cells;
    for (int a = 0; a < 256; ++a)
        for (int g = 0; g < 256; ++g) cells.push_back(Cell{static_cast<uint8_t>(g), static_cast<uint8_t>(a)});
    cells.resize(820 * screenColumns, Cell{' ', 0x1F});
    for (const PictureStyle style : {PictureStyle{false, false, CodePage()}, PictureStyle{false, true, CodePage()},
                                     PictureStyle{true, false, CodePage()}, PictureStyle{true, true, CodePage()}}) {
        const PngRender ours = renderPng(cells, style), theirs = ansilovePng(cells, style);
        ASSERT_TRUE(ours.ok) << ours.error;
        ASSERT_TRUE(theirs.ok) << theirs.error;
        const Rgba a = decodeRgba(ours.png), b = decodeRgba(theirs.png);
        ASSERT_FALSE(a.pixels.empty());
        EXPECT_EQ(firstDifference(a, b), "")
            << "9 dots " << style.nineDots << ", blink as bright " << style.blinkAsBright;
    }
}

// Refuses a picture's bytes past a limit.
class FullSink final : public PngSink {
public:
    explicit FullSink(size_t limit) : left_(limit) {}
    bool take(std::span<const uint8_t> more) override {
        if (more.size() > left_) return false;
        left_ -= more.size();
        return true;
    }

private:
    size_t left_;
};

TEST(ExportPicture, WholeDocumentDrawnAsItIsRead) {
    // Blank lines in a row, hidden text and colours carried from line to line.
    auto image = test::makeImage("~4Eab\n\n\n~/Ohid\nden~/N\n" + std::string(90, '\xDB') + "~1Fx\n\n\nend\n");
    CellFont font;
    std::string error;
    ASSERT_TRUE(loadCellFont(PictureStyle{}, font, error)) << error;
    MemoryPng sink;
    ASSERT_TRUE(writeDocumentPng(*image, font, sink, error)) << error;
    const PngRender whole = ansilovePng(documentRows(*image), PictureStyle{});
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(firstDifference(decodeRgba(sink.png), decodeRgba(whole.png)), "");
    // A sink that takes no more ends the picture, and says so.
    FullSink full(100);
    EXPECT_FALSE(writeDocumentPng(*image, font, full, error));
    EXPECT_EQ(error, "the picture could not be written");
}

// The ansilove program on ANSI art of ours, in a folder of the test's own.
class AnsiloveProgram : public test::ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        if (HasFatalFailure()) return;
        if (runHere("command -v ansilove").status != 0) GTEST_SKIP() << "no ansilove";
    }
    // The picture it draws of the file, with these options, decoded.
    Rgba draw(const std::string& file, const std::string& options) const {
        const test::Ran r = runHere("ansilove -q " + options + " -o drawn.png " + file);
        EXPECT_EQ(r.status, 0) << options << ": " << r.err;
        const std::string png = read("drawn.png");
        return decodeRgba(std::vector<uint8_t>(png.begin(), png.end()));
    }
};

TEST_F(AnsiloveProgram, EachCodePageInItsFontAsAnsiloveDrawsIt) {
    // Every byte from 0x80 up, in colours that blink too; and a sample
    // where there is one. Our picture of the whole document, and ansilove's
    // of our ANSI art in the code page's font (-f cpNNN): the same pixels,
    // in 8 and in 9 dots, blinking or bright. From the SAUCE record alone
    // (-S) it finds the font of every code page but 855, which it reads as
    // 437: doc/exporting.md says so.
    std::string upper = "~1F";
    for (int b = 0x80; b < 0x100; ++b) {
        upper += static_cast<char>(b);
        if (b % 64 == 63) upper += b < 0xC0 ? "\n~9C" : "\n";
    }
    std::vector<int> foundBySauce;
    for (const CodePage page : CodePage::all()) {
        std::string document = upper;
        for (const CodePageSample& s : codePageSamples)
            if (s.page == page.number()) document += "~4E" + s.bytes + "\n";
        auto image = test::makeImage(document);
        const std::string font = page == CodePage() ? "80x25" : "cp" + std::to_string(page.number());
        for (const PictureStyle style : {PictureStyle{false, false, page}, PictureStyle{true, true, page}}) {
            CellFont cells;
            std::string error;
            ASSERT_TRUE(loadCellFont(style, cells, error)) << error;
            MemoryPng ours;
            ASSERT_TRUE(writeDocumentPng(*image, cells, ours, error)) << error;
            const Rgba picture = decodeRgba(ours.png);
            ASSERT_FALSE(picture.pixels.empty());
            write("art.ans",
                  ansiArt(renderDocument(*image, screenColumns), {"", "20261224", style.blinkAsBright, page}));
            const std::string options = style.nineDots ? " -b 9 -i" : "";
            EXPECT_EQ(firstDifference(picture, draw("art.ans", "-f " + font + options)), "") << font << options;
            if (!style.nineDots && firstDifference(picture, draw("art.ans", "-S")).empty())
                foundBySauce.push_back(page.number());
        }
    }
    EXPECT_EQ(foundBySauce, (std::vector<int>{437, 737, 775, 850, 852, 857, 860, 861, 862, 863, 865, 866, 869}));
}

TEST(ExportPicture, WholeDocumentOneRowALine) {
    auto image = test::makeImage("~4Eab\n" + std::string(90, 'c') + "\n\nd\n");
    const std::vector<Cell> rows = documentRows(*image);
    ASSERT_EQ(rows.size(), 4u * screenColumns);
    EXPECT_EQ(rows[0], (Cell{'a', 0x4E}));
    EXPECT_EQ(rows[79], (Cell{' ', 0x4E})) << "the row's blank in the colour before the line";
    EXPECT_EQ(rows[2 * 80 - 1], (Cell{'c', 0x4E})) << "a long line's first 80 columns";
    EXPECT_EQ(rows[3 * 80], (Cell{'d', 0x4E}));
    PngRender r = renderPng(rows, PictureStyle{});
    ASSERT_TRUE(r.ok) << r.error;
    const Picture pic = readPng(r.png);
    EXPECT_EQ(pic.width, 640u);
    EXPECT_EQ(pic.height, 4u * 16);
}

}  // namespace
}  // namespace selfdoc
