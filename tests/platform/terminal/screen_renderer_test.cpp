// What the renderer sends, read back through a real terminal emulator.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/emulated_pc.h"
#include "platform/pc_palette.h"
#include "platform/still_pc.h"
#include "platform/terminal/screen_renderer.h"
#include "support/vterm_screen.h"

namespace selfdoc {
namespace {

using TestPc = StillPc;

constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Every cell of the terminal shows the emulated cell's glyph and colours,
// PC row r on the terminal's row r - top. Without bright colours, colours
// 8-15 are the dark ones in bold.
void expectTerminalShows(const test::VtermScreen& term, const TextScreen& screen, bool bright = true, int top = 0,
                         CodePage page = {}) {
    for (int r = top; r < screenRows; ++r)
        for (int c = 0; c < screenColumns; ++c) {
            const Cell& want = screen.at(r, c);
            test::TerminalCell got = term.cell(r - top, c);
            ASSERT_EQ(static_cast<uint32_t>(got.character), static_cast<uint32_t>(page.glyph(want.character)))
                << "row " << r << " column " << c << " in code page " << page.number();
            ASSERT_EQ(got.background, ansi[(want.attribute >> 4) & 7]) << "row " << r << " column " << c;
            // A blank's foreground and blinking cannot be seen (and an erase
            // leaves them to the terminal).
            if (got.character == U' ') continue;
            int fg = want.attribute & 0x0F;
            if (bright) {
                ASSERT_EQ(got.foreground, fg < 8 ? ansi[fg] : 8 + ansi[fg - 8]) << "row " << r << " column " << c;
            } else {
                ASSERT_EQ(got.foreground, ansi[fg & 7]) << "row " << r << " column " << c;
                ASSERT_EQ(got.bold, fg >= 8) << "row " << r << " column " << c;
            }
            ASSERT_EQ(got.blink, (want.attribute & 0x80) != 0) << "row " << r << " column " << c;
        }
}

// A renderer told that the terminal is exactly the PC's 80 x 25.
ScreenRenderer exactRenderer(TerminalTraits traits = {}) {
    ScreenRenderer renderer(traits);
    renderer.setTerminalSize(25, 80);
    return renderer;
}

void paintSample(TestPc& pc) {
    for (int r = 0; r < screenRows; ++r)
        for (int c = 0; c < screenColumns; ++c)
            pc.screen().at(r, c) = Cell{static_cast<uint8_t>((r * 80 + c) % 256),
                                        static_cast<uint8_t>(r == 0 || r == 24 ? 0x70 : (r * 16 + c) % 256)};
}

// What a pty gives comes in pieces cut anywhere, a character's bytes too:
// the terminal the tests read through shows each character whole.
TEST(ScreenRenderer, TheTestTerminalJoinsACharacterCutBetweenReads) {
    const std::string text = "a\xe2\x86\x91\xc3\xa9\xf0\x9d\x90\x80z";  // a, an arrow, e acute, a bold A, z
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        test::VtermScreen screen(2, 10);
        screen.feed(text.substr(0, cut));
        screen.feed(text.substr(cut));
        EXPECT_EQ(screen.rowText(0).substr(0, text.size() + 1), text + " ") << "cut after byte " << cut;
    }
}

TEST(ScreenRenderer, PaintsEveryGlyphAndColourOfThePc) {
    TestPc pc;
    paintSample(pc);
    ScreenRenderer renderer(TerminalTraits{});
    std::string out;
    renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{23, 0}, out);
    test::VtermScreen term(25, 80);
    term.feed(out);
    expectTerminalShows(term, pc.screen());
    EXPECT_EQ(term.cursorRow(), 23);
    EXPECT_EQ(term.cursorCol(), 0);

    // Nothing changed: nothing but the cursor is sent.
    out.clear();
    renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{24, 79}, out);
    EXPECT_LE(out.size(), 8u) << out;
    term.feed(out);
    EXPECT_EQ(term.cursorRow(), 24);
    EXPECT_EQ(term.cursorCol(), 79);
    expectTerminalShows(term, pc.screen());
}

// On 25 rows and on 24, where the window is the terminal's rows 0-22.
TEST(ScreenRenderer, OneLineScrollsUseTheTerminalsScrolling) {
    for (int rows : {25, 24}) {
        SCOPED_TRACE(testing::Message() << rows << " rows");
        const int top = 25 - rows;
        TestPc pc;
        paintSample(pc);
        ScreenRenderer renderer(TerminalTraits{});
        renderer.setTerminalSize(rows, 80);
        test::VtermScreen term(rows, 80);
        std::string out;
        renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{24, 79}, out);
        term.feed(out);
        const size_t fullPaint = out.size();

        for (bool up : {true, false}) {
            if (up)
                pc.scrollUp(1, 0x1F, CellRect{1, 0, 23, 79});
            else
                pc.scrollDown(1, 0x1F, CellRect{1, 0, 23, 79});
            int newRow = up ? 23 : 1;
            for (int c = 0; c < 10; ++c) pc.screen().at(newRow, c) = Cell{static_cast<uint8_t>('0' + c), 0x1F};
            out.clear();
            renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{24, 79}, out);
            term.feed(out);
            expectTerminalShows(term, pc.screen(), true, top);
            EXPECT_EQ(term.cursorRow(), 24 - top);
            // The region over the window is set once and kept.
            const std::string region = top == 0 ? "\x1b[2;24r" : "\x1b[1;23r";
            EXPECT_EQ(out.find(region) != std::string::npos, up) << "a scrolling region over the window";
            EXPECT_LT(out.size(), fullPaint / 10);
        }
    }
}

std::string escaped(std::string_view out) {
    std::string s;
    for (char c : out) s += c == 0x1B ? std::string("^[") : std::string(1, c);
    return s;
}

// The foregrounds set by SGR sequences in out that no glyph is drawn with
// before the next one (a blank, or an erase, uses only the background).
int unusedForegrounds(std::string_view out) {
    int unused = 0;
    bool pending = false;
    for (size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (b == 0x1B && i + 1 < out.size() && out[i + 1] == '[') {
            size_t end = i + 2;
            while (end < out.size() && static_cast<unsigned char>(out[end]) < 0x40) ++end;
            if (end < out.size() && out[end] == 'm') {
                bool setsForeground = false;
                std::string_view params = out.substr(i + 2, end - i - 2);
                for (size_t at = 0; at <= params.size();) {
                    size_t semi = std::min(params.find(';', at), params.size());
                    const int n = std::atoi(std::string(params.substr(at, semi - at)).c_str());
                    if ((n >= 30 && n <= 38) || (n >= 90 && n <= 97)) setsForeground = true;
                    if (n == 38) break;  // its colour's own numbers follow
                    at = semi + 1;
                }
                if (setsForeground) {
                    unused += pending;
                    pending = true;
                }
            }
            i = end;
        } else if (b == 0x1B) {
            ++i;  // ESC M, the only other escape the renderer sends here
        } else if (b > 0x20 && b != 0x7F) {
            pending = false;
        }
    }
    return unused + pending;
}

// Rows of text in colours of their own, each ending in blanks: only the
// background of a blank or of an erase is sent, so every foreground sent is
// drawn with, on a full paint, on a page changed under it, and on a scroll.
TEST(ScreenRenderer, SendsNoForegroundThatNoGlyphIsDrawnWith) {
    TestPc pc;
    auto page = [&](int first) {
        for (int r = 0; r < screenRows; ++r)
            for (int c = 0; c < screenColumns; ++c) {
                const int line = first + r;
                const uint8_t attr = static_cast<uint8_t>((line % 3 == 0 ? 0x40 : 0x10) | (1 + line % 15));
                const bool text = c < 20 + line % 40 && c % 7 != 3;
                pc.screen().at(r, c) = Cell{static_cast<uint8_t>(text ? 'a' + (line + c) % 26 : ' '),
                                            static_cast<uint8_t>(text ? attr : (attr & 0xF0) | 0x0F)};
            }
    };
    ScreenRenderer renderer = exactRenderer();
    test::VtermScreen term(25, 80);
    for (int first : {0, 23, 46}) {
        SCOPED_TRACE(testing::Message() << "page from line " << first);
        page(first);
        std::string out;
        renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{24, 0}, out);
        term.feed(out);
        expectTerminalShows(term, pc.screen());
        EXPECT_EQ(unusedForegrounds(out), 0) << escaped(out);
    }
    pc.scrollUp(1, 0x4F, CellRect{1, 0, 23, 79});
    for (int c = 0; c < 30; ++c) pc.screen().at(23, c) = Cell{'z', 0x4E};
    std::string out;
    renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{24, 0}, out);
    term.feed(out);
    expectTerminalShows(term, pc.screen());
    EXPECT_EQ(unusedForegrounds(out), 0) << escaped(out);
}

// Left and Right move every line of the window sideways by 20 columns: the
// terminal deletes or inserts cells at each row's start instead of having
// the row written again.
TEST(ScreenRenderer, RowsMovedSidewaysAreShiftedByTheTerminal) {
    auto lineText = [](int row, int from) {
        std::string s;
        for (int c = from; c < from + 80; ++c)
            s += c < 70 + row % 9 ? static_cast<char>('a' + (row * 3 + c) % 26) : ' ';
        return s;
    };
    auto show = [&](TestPc& pc, int hOffset) {
        for (int r = 1; r < 24; ++r) {
            const std::string s = lineText(r, hOffset);
            for (int c = 0; c < 80; ++c) pc.screen().at(r, c) = Cell{static_cast<uint8_t>(s[c]), 0x1F};
        }
    };
    TestPc pc;
    paintSample(pc);
    show(pc, 0);
    ScreenRenderer renderer = exactRenderer();
    test::VtermScreen term(25, 80);
    std::string out;
    renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{24, 79}, out);
    term.feed(out);
    // A one-line scroll sets the region over the window, as the viewer's do.
    pc.scrollUp(1, 0x1F, CellRect{1, 0, 23, 79});
    show(pc, 0);
    out.clear();
    renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{24, 79}, out);
    term.feed(out);

    struct Step {
        int hOffset;
        const char* shift;
    };
    for (Step step : {Step{20, "\x1b[20P"}, Step{40, "\x1b[20P"}, Step{20, "\x1b[20@"}, Step{0, "\x1b[20@"}}) {
        show(pc, step.hOffset);
        out.clear();
        renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{24, 79}, out);
        term.feed(out);
        SCOPED_TRACE(testing::Message() << "to column " << step.hOffset);
        expectTerminalShows(term, pc.screen());
        size_t shifts = 0;
        for (size_t at = out.find(step.shift); at != std::string::npos; at = out.find(step.shift, at + 1)) ++shifts;
        EXPECT_EQ(shifts, 23u) << out;
        // Going right, each row's tail is erased or its few letters written;
        // going left, 20 letters come in at each row's start.
        EXPECT_LT(out.size(), step.shift[4] == 'P' ? 23u * 20 : 23u * 32) << out;
        // A line feed keeps the column: going right, from one row's start
        // to the next needs no carriage return.
        if (step.shift[4] == 'P') {
            EXPECT_EQ(out.find(std::string("\r\n") + step.shift), std::string::npos) << out;
        }
    }
}

TEST(ScreenRenderer, RepaintsWhenInvalidatedAndAfterTooManyScrolls) {
    TestPc pc;
    paintSample(pc);
    ScreenRenderer renderer(TerminalTraits{});
    std::string out;
    renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{0, 0}, out);
    for (int i = 0; i <= EmulatedPc::scrollLogCapacity; ++i) pc.scrollUp(1, 0x07, CellRect{1, 0, 23, 79});
    test::VtermScreen term(25, 80);
    term.feed(out);
    out.clear();
    renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{0, 0}, out);
    term.feed(out);
    expectTerminalShows(term, pc.screen());

    renderer.invalidate();
    test::VtermScreen fresh(25, 80);
    fresh.feed("garbage on the screen");
    out.clear();
    renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{0, 0}, out);
    fresh.feed(out);
    expectTerminalShows(fresh, pc.screen());
}

// A terminal that grows past 80 x 25 is repainted, and what lies outside the
// PC's screen stays in the terminal's own colours through the repaint, the
// window's scrolls, the status row cleared and rows moved sideways.
TEST(ScreenRenderer, ALargerTerminalKeepsItsOwnColoursOutsideThePcScreen) {
    TestPc pc;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            pc.screen().at(r, c) = Cell{static_cast<uint8_t>(c < 40 + r ? 'a' + (r + c) % 26 : ' '), 0x1F};
    ScreenRenderer renderer = exactRenderer();
    test::VtermScreen term(25, 80);
    std::string out;
    renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{23, 0}, out);
    term.feed(out);

    term.resize(32, 100);
    renderer.setTerminalSize(32, 100);
    auto expectOutsidePlain = [&](const char* after) {
        SCOPED_TRACE(after);
        expectTerminalShows(term, pc.screen());
        for (int r = 0; r < 32; ++r)
            for (int c = r < 25 ? 80 : 0; c < 100; ++c) {
                ASSERT_EQ(term.cell(r, c).character, U' ') << "row " << r << " column " << c;
                ASSERT_EQ(term.cell(r, c).background, -1) << "row " << r << " column " << c;
            }
    };
    out.clear();
    renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{23, 0}, out);
    term.feed(out);
    expectOutsidePlain("the repaint");

    pc.scrollUp(1, 0x1F, CellRect{1, 0, 23, 79});
    pc.scrollDown(2, 0x1F, CellRect{1, 0, 23, 79});
    out.clear();
    renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{23, 0}, out);
    term.feed(out);
    expectOutsidePlain("scrolls");

    for (int r = 1; r < 24; ++r)
        for (int c = 0; c < 80; ++c) pc.screen().at(r, c) = c < 60 ? pc.screen().at(r, c + 20) : Cell{' ', 0x1F};
    out.clear();
    renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{23, 0}, out);
    term.feed(out);
    expectOutsidePlain("rows moved left");
    for (int r = 1; r < 24; ++r)
        for (int c = 79; c >= 0; --c) pc.screen().at(r, c) = c >= 20 ? pc.screen().at(r, c - 20) : Cell{'<', 0x1F};
    out.clear();
    renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{23, 0}, out);
    term.feed(out);
    EXPECT_NE(out.find("\x1b[20@"), std::string::npos) << "rows moved right by the terminal";
    expectOutsidePlain("rows moved right");

    pc.scrollUp(1, 0x17, CellRect{24, 0, 24, 79});
    out.clear();
    renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{24, 0}, out);
    term.feed(out);
    expectOutsidePlain("the status row cleared");
}

// Screens that change in every way the viewer changes them (cells, runs of
// blanks, scrolls of the window and of other boxes, the cursor anywhere),
// each frame read back through the terminal emulator: the shortcuts the
// renderer takes (kept scrolling region, erased tails, short moves, cells
// written again in place of a move) must leave exactly the PC's screen.
// On a terminal larger than the PC's screen, or one whose size is not given,
// the cells outside the 80 x 25 stay blank in the terminal's own colours in
// every frame, and no row is ever shifted by more than maxShift cells.
TEST(ScreenRenderer, EveryFrameOfRandomChangesArrivesExactly) {
    struct Setup {
        TerminalTraits traits;
        int rows = 25, cols = 80;
        bool sizeGiven = true;
    };
    const Setup setups[] = {
        {TerminalTraits{}},
        {TerminalTraits{.brightColours = false}},
        {TerminalTraits{.utf8 = false}},
        {TerminalTraits{.backColourErase = false}},
        {TerminalTraits{.shiftsCells = false}},
        {TerminalTraits{}, 25, 80, false},
        {TerminalTraits{}, 32, 100, true},
        {TerminalTraits{}, 32, 100, false},
        {TerminalTraits{}, 25, 81, true},
        {TerminalTraits{.backColourErase = false}, 32, 100, true},
        {TerminalTraits{.erasesCharacters = false}, 25, 100, true},
        // 24 rows: the PC's rows 1-24, row 0 the terminal's title.
        {TerminalTraits{}, 24, 80, true},
        {TerminalTraits{.utf8 = false}, 24, 80, true},
        {TerminalTraits{.backColourErase = false}, 24, 80, true},
        {TerminalTraits{}, 24, 100, true},
    };
    for (const Setup& setup : setups) {
        const TerminalTraits traits = setup.traits;
        const int top = setup.sizeGiven && setup.rows == 24 ? 1 : 0;
        // Row 0's glyphs as the terminal's title shows them, without the
        // blanks around them.
        auto titleOf = [&](const TextScreen& screen) {
            std::string glyphs;
            for (int c = 0; c < 80; ++c) {
                const uint8_t b = screen.at(0, c).character;
                if (traits.utf8)
                    appendUtf8(glyphs, cp437ToUnicode(b));
                else
                    glyphs += cp437ToAscii(b);
            }
            const size_t first = glyphs.find_first_not_of(' ');
            return first == std::string::npos ? std::string()
                                              : glyphs.substr(first, glyphs.find_last_not_of(' ') + 1 - first);
        };
        std::string lastTitle;
        int titlesSet = 0;
        TestPc pc;
        ScreenRenderer renderer(traits);
        if (setup.sizeGiven) renderer.setTerminalSize(setup.rows, setup.cols);
        test::VtermScreen term(setup.rows, setup.cols);
        // Whatever the terminal showed before, in colours of its own.
        term.feed("\x1b[41m\x1b[2J\x1b[Hleft over\x1b[0m");
        uint32_t seed = 12345;
        auto next = [&](uint32_t n) {
            seed = seed * 1103515245 + 12345;
            return (seed >> 8) % n;
        };
        const uint8_t attrs[] = {0x1F, 0x70, 0x1E, 0x4F, 0x07, 0x9F, 0x17};
        const uint8_t glyphs[] = {' ', ' ', ' ', 'a', 'b', 0xC4, 0xDB, 0x00, 'Z'};
        for (int frame = 0; frame < 400; ++frame) {
            const int changes = static_cast<int>(next(6));
            for (int k = 0; k < changes; ++k) {
                const int kind = static_cast<int>(next(12));
                const uint8_t attr = attrs[next(sizeof attrs)];
                if (kind < 5) {  // a run of cells in one row
                    const int row = static_cast<int>(next(25)), col = static_cast<int>(next(80));
                    const int len = static_cast<int>(next(80 - static_cast<uint32_t>(col)) + 1);
                    for (int c = col; c < col + len; ++c)
                        pc.screen().at(row, c) = Cell{glyphs[next(sizeof glyphs)], attr};
                } else if (kind < 8) {  // the window scrolls a line or two
                    const uint8_t lines = static_cast<uint8_t>(next(2) + 1);
                    if (next(2))
                        pc.scrollUp(lines, attr, CellRect{1, 0, 23, 79});
                    else
                        pc.scrollDown(lines, attr, CellRect{1, 0, 23, 79});
                } else if (kind == 8) {  // a box, or the status row, scrolls
                    if (next(2))
                        pc.scrollUp(1, attr, CellRect{5, 10, 12, 60});
                    else
                        pc.scrollDown(1, attr, CellRect{24, 0, 24, 79});
                } else if (kind == 9) {  // a whole row blanked
                    const int row = static_cast<int>(next(25));
                    for (int c = 0; c < 80; ++c) pc.screen().at(row, c) = Cell{' ', attr};
                } else {  // rows move sideways, as the view does on Left and Right
                    const int first = static_cast<int>(next(25)), rows = static_cast<int>(next(25 - first) + 1);
                    const int by = static_cast<int>(next(40) + 1), left = static_cast<int>(next(2));
                    const bool blanks = next(2);
                    for (int row = first; row < first + rows; ++row) {
                        Cell old[80];
                        for (int c = 0; c < 80; ++c) old[c] = pc.screen().at(row, c);
                        for (int c = 0; c < 80; ++c) {
                            const int from = left ? c + by : c - by;
                            pc.screen().at(row, c) = from >= 0 && from < 80 ? old[from]
                                                     : blanks               ? Cell{' ', attr}
                                                                            : Cell{glyphs[next(sizeof glyphs)], attr};
                        }
                    }
                }
            }
            const bool invalidated = frame % 97 == 0;
            if (invalidated) renderer.invalidate();
            const CursorPosition cursor{static_cast<uint8_t>(next(25)), static_cast<uint8_t>(next(80))};
            std::string out;
            renderer.render(pc.screen(), pc.takeScrolls(), cursor, out);
            term.feed(out);
            SCOPED_TRACE(testing::Message() << "frame " << frame << " bright " << traits.brightColours << " utf8 "
                                            << traits.utf8 << " bce " << traits.backColourErase << " shifts "
                                            << traits.shiftsCells << " ech " << traits.erasesCharacters << " on "
                                            << setup.cols << "x" << setup.rows << (setup.sizeGiven ? "" : " unsaid"));
            for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
                size_t end = at + 2;
                while (end < out.size() && std::isdigit(static_cast<unsigned char>(out[end]))) ++end;
                if (end < out.size() && (out[end] == 'P' || out[end] == '@') && end > at + 2) {
                    ASSERT_LE(std::stoi(out.substr(at + 2, end - at - 2)), ScreenRenderer::maxShift) << out;
                }
            }
            for (int r = 0; r < setup.rows; ++r)
                for (int c = r < 25 - top ? 80 : 0; c < setup.cols; ++c) {
                    const test::TerminalCell outside = term.cell(r, c);
                    ASSERT_EQ(outside.character, U' ') << "row " << r << " column " << c;
                    ASSERT_EQ(outside.background, -1) << "row " << r << " column " << c;
                    ASSERT_EQ(outside.backgroundRgb, -1) << "row " << r << " column " << c;
                }
            if (traits.utf8) {
                expectTerminalShows(term, pc.screen(), traits.brightColours, top);
            } else {
                for (int r = top; r < 25; ++r)
                    for (int c = 0; c < 80; ++c)
                        ASSERT_EQ(term.cell(r - top, c).background, ansi[(pc.screen().at(r, c).attribute >> 4) & 7]);
            }
            // A cursor on the title bar waits on the terminal's top row.
            ASSERT_EQ(term.cursorRow(), std::max<int>(cursor.row, top) - top);
            ASSERT_EQ(term.cursorCol(), cursor.col);
            // The title follows row 0's glyphs, set again only when they
            // change or the terminal is painted anew; on 25 rows, never.
            if (top == 0) {
                ASSERT_EQ(term.titlesSet(), 0);
            } else {
                const std::string title = titleOf(pc.screen());
                ASSERT_EQ(term.title(), title);
                if (frame > 0 && !invalidated && title == lastTitle) {
                    ASSERT_EQ(term.titlesSet(), titlesSet);
                }
                lastTitle = title;
                titlesSet = term.titlesSet();
            }
            if (HasFatalFailure()) return;
        }
    }
}

// Every attribute in each palette, blinking or with bit 7 as a bright
// background: the terminal's own colours (brown as its yellow), the VGA's
// exactly in direct colour, or the nearest of 256.
TEST(ScreenRenderer, EachPaletteShowsEveryAttribute) {
    // The VGA's sixteen as the 256-colour cube and greys show them nearest.
    constexpr int vga256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    struct Case {
        Palette palette;
        bool noBlink, bright;
    };
    for (Case c :
         {Case{Palette::terminal, false, true}, Case{Palette::terminal, true, true},
          Case{Palette::terminal, true, false}, Case{Palette::direct, false, true}, Case{Palette::direct, true, true},
          Case{Palette::nearest256, false, true}, Case{Palette::nearest256, true, true}}) {
        SCOPED_TRACE(testing::Message() << "palette " << static_cast<int>(c.palette) << " noBlink " << c.noBlink
                                        << " bright " << c.bright);
        TestPc pc;
        for (int a = 0; a < 256; ++a) pc.screen().at(1 + a / 80, a % 80) = Cell{'x', static_cast<uint8_t>(a)};
        ScreenRenderer renderer =
            exactRenderer(TerminalTraits{.brightColours = c.bright, .palette = c.palette, .noBlink = c.noBlink});
        std::string out;
        renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{0, 0}, out);
        test::VtermScreen term(25, 80);
        term.feed(out);
        for (int a = 0; a < 256; ++a) {
            const test::TerminalCell got = term.cell(1 + a / 80, a % 80);
            const int fg = a & 0x0F, bg = (a >> 4 & 7) | (c.noBlink && (a & 0x80) ? 8 : 0);
            SCOPED_TRACE(testing::Message() << "attribute " << std::hex << a);
            ASSERT_EQ(got.blink, !c.noBlink && (a & 0x80));
            switch (c.palette) {
            case Palette::terminal:
                ASSERT_EQ(got.foreground, fg < 8 ? ansi[fg] : c.bright ? 8 + ansi[fg - 8] : ansi[fg - 8]);
                ASSERT_EQ(got.bold, !c.bright && fg >= 8);
                ASSERT_EQ(got.background, bg < 8 ? ansi[bg] : c.bright ? 8 + ansi[bg - 8] : ansi[bg - 8]);
                break;
            case Palette::direct:
                ASSERT_EQ(got.foregroundRgb, static_cast<int>(vgaRgb(fg)));
                ASSERT_EQ(got.backgroundRgb, static_cast<int>(vgaRgb(bg)));
                ASSERT_FALSE(got.bold);
                break;
            case Palette::nearest256:
                ASSERT_EQ(got.foreground, vga256[fg]);
                ASSERT_EQ(got.background, vga256[bg]);
                ASSERT_FALSE(got.bold);
                break;
            }
        }
        if (c.palette == Palette::terminal && !c.noBlink) {
            EXPECT_NE(out.find("\x1b[33m"), std::string::npos) << "brown as the terminal's yellow";
        }
    }
    EXPECT_EQ(nearest256(0xAA5500), 130);  // brown, not a dark yellow
    EXPECT_EQ(nearest256(0x808080), 244);  // a grey between the cube's levels
}

TEST(ScreenRenderer, MonochromeShowsAttributesAsTheMonochromeAdapter) {
    struct Case {
        uint8_t attr;
        bool blank, bold, underline, reverse, blink;
    };
    const Case cases[] = {
        {0x07, false, false, false, false, false}, {0x0F, false, true, false, false, false},
        {0x01, false, false, true, false, false},  {0x09, false, true, true, false, false},
        {0x70, false, false, false, true, false},  {0x00, true, false, false, false, false},
        {0x08, true, false, false, false, false},  {0x87, false, false, false, false, true},
        {0x1F, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        TestPc pc(7);
        pc.screen().at(3, 3) = Cell{'M', c.attr};
        ScreenRenderer renderer(TerminalTraits{.monochrome = true});
        std::string out;
        renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{0, 0}, out);
        test::VtermScreen term(25, 80);
        term.feed(out);
        test::TerminalCell cell = term.cell(3, 3);
        // Asked not to blink, nothing blinks in monochrome either.
        ScreenRenderer still(TerminalTraits{.monochrome = true, .noBlink = true});
        std::string stillOut;
        still.render(pc.screen(), pc.takeScrolls(), CursorPosition{0, 0}, stillOut);
        test::VtermScreen stillTerm(25, 80);
        stillTerm.feed(stillOut);
        EXPECT_FALSE(stillTerm.cell(3, 3).blink);
        SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int(c.attr));
        EXPECT_EQ(cell.character, c.blank ? U' ' : U'M');
        EXPECT_EQ(cell.bold, c.bold);
        EXPECT_EQ(cell.underline, c.underline);
        EXPECT_EQ(cell.reverse, c.reverse);
        EXPECT_EQ(cell.blink, c.blink);
        EXPECT_EQ(cell.foreground, -1);
    }
}

TEST(ScreenRenderer, AsciiStandInsWithoutUtf8) {
    TestPc pc;
    const uint8_t glyphs[] = {0xC9, 0xCD, 0xBA, 0xB0, 0xDB, 0x82, 0x18, 0x00};
    for (int i = 0; i < 8; ++i) pc.screen().at(1, i) = Cell{glyphs[i], 0x1F};
    ScreenRenderer renderer(TerminalTraits{.utf8 = false});
    std::string out;
    renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{0, 0}, out);
    for (unsigned char c : out) EXPECT_LT(c, 0x80);
    test::VtermScreen term(25, 80);
    term.feed(out);
    EXPECT_EQ(term.rowText(1).substr(0, 8), "+=|##e^ ");
}

// Each code page's glyphs for every byte, painted and then moved sideways
// (where cells already shown may be sent again), or on a terminal that is
// not UTF-8 its ASCII stand-ins.
TEST(ScreenRenderer, EachCodePageShowsItsGlyphsOrTheirStandIns) {
    for (CodePage page : CodePage::all()) {
        SCOPED_TRACE(codePageName(page));
        TestPc pc;
        paintSample(pc);
        ScreenRenderer renderer = exactRenderer(TerminalTraits{.codePage = page});
        std::string out;
        renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{23, 0}, out);
        test::VtermScreen term(25, 80);
        term.feed(out);
        expectTerminalShows(term, pc.screen(), true, 0, page);
        // Moved sideways, as Right moves the text.
        for (int r = 1; r < 24; ++r)
            for (int c = 0; c < 80; ++c)
                pc.screen().at(r, c) = c < 60 ? pc.screen().at(r, c + 20) : Cell{static_cast<uint8_t>(r * 7 + c), 0x1F};
        out.clear();
        renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{23, 0}, out);
        term.feed(out);
        expectTerminalShows(term, pc.screen(), true, 0, page);

        ScreenRenderer ascii = exactRenderer(TerminalTraits{.utf8 = false, .codePage = page});
        out.clear();
        ascii.render(pc.screen(), pc.takeScrolls(), CursorPosition{23, 0}, out);
        for (unsigned char c : out) ASSERT_LT(c, 0x80);
        test::VtermScreen plain(25, 80);
        plain.feed(out);
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                ASSERT_EQ(plain.cell(r, c).character, static_cast<char32_t>(page.ascii(pc.screen().at(r, c).character)))
                    << "row " << r << " column " << c;
    }
    // A Cyrillic word as the reader sees it in either locale.
    const CodePage cyrillic = *CodePage::numbered(866);
    const uint8_t word[] = {0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2};  // in code page 866
    for (bool utf8 : {true, false}) {
        TestPc pc;
        for (int i = 0; i < 6; ++i) pc.screen().at(1, i) = Cell{word[i], 0x1F};
        ScreenRenderer renderer(TerminalTraits{.utf8 = utf8, .codePage = cyrillic});
        std::string out;
        renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{0, 0}, out);
        test::VtermScreen term(25, 80);
        term.feed(out);
        EXPECT_EQ(term.rowText(1).substr(0, utf8 ? 13 : 7), utf8 ? "\u041f\u0440\u0438\u0432\u0435\u0442 " : "Privet ");
    }
}

// The bytes between OSC 2 and BEL of each title set in out.
std::vector<std::string> titlesIn(const std::string& out) {
    std::vector<std::string> titles;
    for (size_t at = out.find("\x1b]2;"); at != std::string::npos; at = out.find("\x1b]2;", at + 1)) {
        const size_t end = out.find('\a', at);
        titles.push_back(out.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4));
    }
    return titles;
}

// On 24 rows the title bar is the terminal's title: its glyphs as the
// screen shows them (UTF-8, or the ASCII stand-ins), without the blanks
// around them. The document writes that row, so no byte of it may act in
// the sequence: every byte of code page 437 comes out as a glyph, never a
// control character (C0, DEL, or C1 in UTF-8).
TEST(ScreenRenderer, TheTitleBarIsTheTitleOfATerminalOf24Rows) {
    struct Case {
        const char* what;
        TerminalTraits traits;
        std::vector<Cell> row;  // from column 0; the rest blank
        int from = 0;           // where the row starts
        std::string title;
    };
    auto cells = [](std::string_view text, uint8_t attr = 0x70) {
        std::vector<Cell> row;
        for (char c : text) row.push_back(Cell{static_cast<uint8_t>(c), attr});
        return row;
    };
    std::vector<Cell> controls = cells("\x1b]0;x\a\x07\x1b\\\x7f\x9b\x9c\xff!");
    std::vector<Cell> hidden = cells("Top ");
    for (Cell c : cells("secret", 0x00)) hidden.push_back(c);
    hidden.push_back(Cell{'!', 0x07});
    const Case cases[] = {
        {"centred", {}, cells("My  doc"), 37, "My  doc"},
        {"blank", {}, {}, 0, ""},
        {"bytes that are controls elsewhere",
         {},
         controls,
         0,
         "\u2190]0;x\u2022\u2022\u2190\\\u2302\u00A2\u00A3\u00A0!"},
        {"the same as ASCII", TerminalTraits{.utf8 = false}, controls, 0, "<]0;x**<\\^cL !"},
        {"hidden in monochrome", TerminalTraits{.monochrome = true}, hidden, 0, "Top       !"},
        {"in the document's code page", TerminalTraits{.codePage = *CodePage::numbered(866)},
         cells("\x8F\xE0\xA8\xA2\xA5\xE2 \xB0"), 0, "\u041f\u0440\u0438\u0432\u0435\u0442 \u2591"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPc pc(c.traits.monochrome ? 7 : 3);
        for (int col = 0; col < 80; ++col) pc.screen().at(0, col) = Cell{' ', 0x70};
        for (size_t k = 0; k < c.row.size(); ++k) pc.screen().at(0, c.from + static_cast<int>(k)) = c.row[k];
        pc.screen().at(1, 0) = Cell{'t', 0x1F};
        ScreenRenderer renderer(c.traits);
        renderer.setTerminalSize(24, 80);
        std::string out;
        renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{1, 0}, out);
        EXPECT_EQ(titlesIn(out), std::vector<std::string>{c.title});
        test::VtermScreen term(24, 80);
        term.feed(out);
        EXPECT_EQ(term.title(), c.title);
        EXPECT_EQ(term.rowText(0).substr(0, 2), "t ") << "PC row 1 on the terminal's top row";
    }

    // Every byte, 80 at a time: glyphs only.
    for (bool utf8 : {true, false}) {
        ScreenRenderer renderer(TerminalTraits{.utf8 = utf8});
        renderer.setTerminalSize(24, 80);
        TestPc pc;
        for (int first = 0; first < 256; first += 80) {
            for (int col = 0; col < 80; ++col)
                pc.screen().at(0, col) = Cell{static_cast<uint8_t>((first + col) % 256), 0x70};
            std::string out;
            renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{1, 0}, out);
            const std::vector<std::string> titles = titlesIn(out);
            ASSERT_EQ(titles.size(), 1u) << "from byte " << first;
            const std::string& t = titles[0];
            for (size_t i = 0; i < t.size(); ++i) {
                const auto b = static_cast<unsigned char>(t[i]);
                ASSERT_TRUE(b >= 0x20 && b != 0x7F) << "byte " << i << " of the title from byte " << first;
                ASSERT_FALSE(b == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) < 0xA0)
                    << "a C1 control in the title from byte " << first;
                if (!utf8) {
                    ASSERT_LT(b, 0x80);
                }
            }
        }
    }
}

// The title is sent as the screen is flushed, and only when row 0's glyphs
// change: not for a frame that leaves them, nor for new colours alone; after
// a repaint (a resize, a suspend) it is sent again. A terminal of 25 rows
// or more shows the title bar itself and never has its title set.
TEST(ScreenRenderer, TheTitleIsSentOnlyWhenItsGlyphsChange) {
    TestPc pc;
    paintSample(pc);
    for (int col = 0; col < 80; ++col) pc.screen().at(0, col) = Cell{' ', 0x70};
    auto setTitle = [&](std::string_view text, uint8_t attr = 0x70) {
        for (size_t k = 0; k < text.size(); ++k)
            pc.screen().at(0, 30 + static_cast<int>(k)) = Cell{static_cast<uint8_t>(text[k]), attr};
    };
    setTitle("First");
    ScreenRenderer renderer(TerminalTraits{});
    renderer.setTerminalSize(24, 80);
    auto titlesAfter = [&](const char* what) {
        SCOPED_TRACE(what);
        std::string out;
        renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{24, 0}, out);
        return titlesIn(out);
    };
    using Titles = std::vector<std::string>;
    EXPECT_EQ(titlesAfter("the first frame"), Titles{"First"});
    EXPECT_EQ(titlesAfter("nothing changed"), Titles{});
    pc.screen().at(5, 5) = Cell{'x', 0x4E};
    pc.scrollUp(1, 0x1F, CellRect{1, 0, 23, 79});
    EXPECT_EQ(titlesAfter("the window changed"), Titles{});
    setTitle("First", 0x4E);
    EXPECT_EQ(titlesAfter("the title's colours changed"), Titles{});
    setTitle("Other");
    EXPECT_EQ(titlesAfter("the glyphs changed"), Titles{"Other"});
    renderer.invalidate();
    EXPECT_EQ(titlesAfter("a repaint"), Titles{"Other"});
    renderer.setTerminalSize(25, 80);
    EXPECT_EQ(titlesAfter("25 rows"), Titles{});
    setTitle("Third");
    EXPECT_EQ(titlesAfter("25 rows, the title bar changed"), Titles{});
}

}  // namespace
}  // namespace selfdoc
