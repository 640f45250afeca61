// The tilde markup as lines are drawn.
#include <gtest/gtest.h>

#include <cstring>

#include "context/self_meeting_guard.h"
#include "support/fixtures.h"

namespace selfdoc {
namespace {

using test::ScriptedViewer;
namespace keys = test::keys;

// Each line is drawn alone on row 1, with a plain line after it to show that its markup did not
// swallow the line end. attrs holds two hex digits for each cell, so "1F4E" means one cell in 1F
// and one in 4E.
TEST(Escapes, ShowWhatTheyShouldInTheColoursTheySet) {
    struct Case {
        std::string line;
        std::string glyphs;  // row 1 from column 0
        std::string attrs;   // the same cells' attributes
    };
    // A colour needs two hex digits: "~4Exy" draws x and y in 4E, but in "~4x" the tilde
    // disappears and "4x" is drawn as text. An unknown character after the tilde leaves both
    // visible. "~#" and "~/" take one more character with them, even a tilde. Text from "~/O" to
    // "~/N" uses up its columns but leaves the cells as they were, so "a~/Ob~/Nc" shows "a c". The
    // literal with \x80 is split because the b after it would otherwise be read as a hex digit.
    const Case cases[] = {
        {"a~~b", "a~b ", "1F1F1F1F"},
        {"a~{b", "a{b ", "1F1F1F1F"},
        {"a~xb", "a~xb", "1F1F1F1F"},
        {"a~4Exy", "axy ", "1F4E4E1F"},
        {"a~fAb", "ab", "1FFA"},
        {"a~9Bb~19c", "abc", "1F9B19"},
        {"a~4x", "a4x", "1F1F1F"},
        {"a~4~~", "a4~", "1F1F1F"},
        {"a~9", "a9 ", "1F1F1F"},
        {"a~Gb", "a~Gb", "1F1F1F1F"},
        {"a~gb", "a~gb", "1F1F1F1F"},
        {"a~:b", "a~:b", "1F1F1F1F"},
        {"a~\x80"
         "b",
         "a~\x80"
         "b",
         "1F1F1F1F"},
        {"a~{~{x", "a{{x", "1F1F1F1F"},
        {"a~#1b", "ab ", "1F1F1F"},
        {"a~#~b", "ab ", "1F1F1F"},
        {"a~/qb", "ab ", "1F1F1F"},
        {"a~/Kb", "ab ", "1F1F1F"},
        {"a~/~b", "ab ", "1F1F1F"},
        {"ab~", "ab~ ", "1F1F1F1F"},
        {"a~/Ob~/Nc", "a c", "1F1F1F"},
        {"x~70~/O~07y~/N", "x ", "1F1F"},
    };
    for (const Case& c : cases) {
        ScriptedViewer v(c.line + "\nnext\n");
        v.run();
        EXPECT_EQ(v.row(1).substr(0, c.glyphs.size()), c.glyphs) << c.line;
        // The trailing blank in many glyph strings checks that the line really stops there and
        // that its blank keeps the colour it was cleared in.
        EXPECT_EQ(v.attrs(1, 0, static_cast<int>(c.glyphs.size())), c.attrs) << c.line;
        EXPECT_EQ(v.row(2).substr(0, 4), "next") << c.line;
    }
}

TEST(Escapes, CommandAtALineEndUsesUpTheCrAndTheLineStillEnds) {
    // Here the character after "~/" and "~#" is the CR itself. It is consumed as the command's
    // letter or the label's name, so the line has to end on the LF alone.
    ScriptedViewer v("ab~/\r\ncd~#\r\nef\n");
    v.run();
    EXPECT_EQ(v.row(1).substr(0, 3), "ab ");
    EXPECT_EQ(v.row(2).substr(0, 3), "cd ");
    EXPECT_EQ(v.row(3).substr(0, 3), "ef ");
}

TEST(Colours, CarryToLaterLinesAndToTheNextScrollsBlankFill) {
    ScriptedViewer v("a~4Eb\n" + test::numberedLines(40));
    v.pc->pushKey(keys::down);
    v.run();
    // Line 0 scrolled away: row 1 shows "Line 1" in the new colour.
    EXPECT_EQ(v.attrs(1, 0, 1), "4E");
    EXPECT_EQ(v.attrs(1, 30, 1), "1F") << "blanks cleared before the escape keep the old colour";
    EXPECT_EQ(v.row(23).substr(0, 8), "Line 23 ");
    EXPECT_EQ(v.attrs(23, 0, 1), "4E");
    EXPECT_EQ(v.attrs(23, 40, 1), "4E") << "the scroll blanks in the colour in force";
}

TEST(Colours, InitialColourComesFromAnEscapeAtTheVeryStart) {
    // The window's blanks take it, and Home applies it again.
    ScriptedViewer v("~4Ehello\nx~2Ay\n" + test::numberedLines(40));
    // The first page ends in 2A, set by its second line. The 4E on row 1 after Home therefore has
    // to come from the escape at the start being applied again, not from a colour left over.
    v.pc->pushKeys({keys::pageDown, keys::home});
    v.run();
    EXPECT_EQ(v.row(1).substr(0, 5), "hello");
    EXPECT_EQ(v.attrs(1, 0, 1), "4E");
    EXPECT_EQ(v.attrs(1, 60, 1), "4E");
    EXPECT_EQ(v.attrs(2, 0, 2), "4E2A");
    EXPECT_EQ(v.attrs(0, 0, 1), "70");

    // Without one, Home keeps whatever colour was drawn last: the stored one is not restored.
    ScriptedViewer w("x~2Ay\n" + test::numberedLines(40));
    w.pc->pushKeys({keys::pageDown, keys::home});
    w.run();
    EXPECT_EQ(w.attrs(1, 0, 2), "2A2A");
    EXPECT_EQ(w.attrs(5, 60, 1), "2A");
}

TEST(Colours, EscapesOutsideTheDrawnBytesDoNothing) {
    // Lines first drawn with the view 20 columns to the right (row 8 after PgDn).
    const std::string before = test::numberedLines(30);
    ScriptedViewer r(before + std::string(10, 's') + "~4E" + std::string(30, 't') + "\n" + before);
    r.pc->pushKeys({keys::right, keys::pageDown});
    r.run();
    EXPECT_EQ(r.row(8).substr(0, 4), "tttt");
    EXPECT_EQ(r.attrs(8, 0, 1), "1F") << "an escape in the skipped prefix has no effect";
    // A skip that ends just after the tilde shows the escape's digits as text.
    ScriptedViewer d(before + std::string(19, 's') + "~4Exyz\n" + before);
    d.pc->pushKeys({keys::right, keys::pageDown});
    d.run();
    EXPECT_EQ(d.row(8).substr(0, 5), "4Exyz");
    EXPECT_EQ(d.attrs(8, 0, 5), "1F1F1F1F1F");
    // The line fills all 80 columns before its escape, so the next line must still be drawn in the
    // old colour.
    ScriptedViewer b(std::string(80, 'b') + "~2Atail\nafter\n");
    b.run();
    EXPECT_EQ(b.attrs(2, 0, 1), "1F") << "markup behind the 80th glyph is not read";
}

TEST(Commands, QuitDrawsTheRestOfItsLineOnly) {
    // No key is in the script, and none may be read: the command alone ends the run. "cd" after it
    // is still drawn, but the next line is not, and then the exit leaves its colour on row 24 and
    // the cursor at the start of row 23.
    ScriptedViewer v("ab~/Qcd\nnext line\n");
    v.runToEnd();
    EXPECT_TRUE(v.pc->terminated());
    EXPECT_EQ(v.pc->keysRead(), 0);
    EXPECT_EQ(v.row(1).substr(0, 5), "abcd ");
    EXPECT_EQ(v.row(2).substr(0, 4), "    ");
    EXPECT_EQ(v.attrs(24, 0, 1), "17");
    EXPECT_EQ(v.pc->readCursor(), (CursorPosition{23, 0}));
}

TEST(Commands, ActInTheirLinesDrawnPartOnly) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<KeyEvent> keys;
        bool quits;
    };
    const std::string eighty(80, 'x'), seventyNine(79, 'x');
    // A line is read until its 80th glyph is out. With 79 glyphs the drawing goes on and meets the
    // command; with 80 it stops just before it. Right skips 20 of the 80 x, so only 60 glyphs come
    // first and the command is reached. In the last two cases the command lies within the 20
    // skipped bytes until Left brings the view back.
    const Case cases[] = {
        {"behind the 80th glyph", eighty + "~/Q\n", {}, false},
        {"right after the 79th glyph", seventyNine + "~/Qy\n", {}, true},
        {"brought into range by Right", eighty + "~/Q\n", {keys::right}, true},
        {"in the skipped prefix",
         test::numberedLines(30) + "~/Q" + std::string(30, 'p') + "\n",
         {keys::right, keys::pageDown},
         false},
        {"skipped, then in range after Left",
         test::numberedLines(30) + "~/Q" + std::string(30, 'p') + "\n",
         {keys::right, keys::pageDown, keys::left},
         true},
    };
    for (const Case& c : cases) {
        ScriptedViewer v(c.text);
        for (KeyEvent k : c.keys) v.pc->pushKey(k);
        v.runToEnd();
        EXPECT_EQ(v.pc->keysRead(), static_cast<int>(c.keys.size())) << c.name;
        // waitingScreen() is set when the viewer comes back for a key after the script's own ones.
        // If it is empty, the command ended the viewer.
        EXPECT_EQ(!v.pc->waitingScreen().has_value(), c.quits) << c.name;
    }
}

TEST(Commands, TitleAndFooterReplaceTheirAreas) {
    // The text in braces is taken as it stands, so "~4E" shows in the title as three characters
    // and sets no colour. The title has 80 columns; the footer has 63, and the 17 after them
    // belong to the counters.
    ScriptedViewer v("a~/H{New title ~4E}b~/F{Footer}c\n");
    v.run();
    EXPECT_EQ(v.row(0), "New title ~4E" + std::string(67, ' '));
    EXPECT_EQ(v.attrs(0, 0, 1), "70");
    EXPECT_EQ(v.row(1).substr(0, 4), "abc ") << "drawing goes on in the command's column";
    EXPECT_EQ(v.row(24), "Footer" + std::string(57, ' ') + "Row=0001,Col=001 ");

    // Over-long texts are cut to their areas; the counters stay.
    ScriptedViewer longer("~/H{" + std::string(90, 'T') + "}~/F{" + std::string(70, 'F') + "}x\n");
    longer.run();
    EXPECT_EQ(longer.row(0), std::string(80, 'T'));
    EXPECT_EQ(longer.row(24), std::string(63, 'F') + "Row=0001,Col=001 ");
    EXPECT_EQ(longer.row(1).substr(0, 2), "x ");

    // Without a brace the area is blanked and shows so only at the next redraw.
    ScriptedViewer bare("~/Hab~/Fcd\n" + test::numberedLines(60));
    bare.pc->pushAction(
        [&](ScriptedPc& pc) { EXPECT_EQ(pc.screen().at(0, 33).character, 'T') << "the title is not redrawn at once"; });
    bare.pc->pushKey(keys::pageDown);
    bare.run();
    EXPECT_EQ(bare.row(0), std::string(80, ' '));
    EXPECT_EQ(bare.row(24), std::string(63, ' ') + "Row=0024,Col=001 ");
    ScriptedViewer first("~/Hab~/Fcd\n");
    first.run();
    EXPECT_EQ(first.row(1).substr(0, 3), "bd ") << "the byte after H or F is used up";
    EXPECT_EQ(first.row(24).substr(0, 10), "          ") << "the footer blanks when the redraw ends";
}

TEST(Commands, TitleAndFooterLastAfterTheirLinesScrollAway) {
    ScriptedViewer v("~/H{Kept}~/F{Kept too}\n" + test::numberedLines(60));
    // The script ends on PgDn so that the line with both commands is off the screen when the areas
    // are checked. Home draws that line once more on the way.
    v.pc->pushKeys({keys::pageDown, keys::pageDown, keys::down, keys::home, keys::pageDown});
    v.run();
    EXPECT_EQ(v.row(0).substr(0, 5), "Kept ");
    EXPECT_EQ(v.row(24).substr(0, 9), "Kept too ");
}

TEST(Commands, WaitForAKeyInTheMiddleOfTheDrawing) {
    const std::string doc = "one\ntwo~/Wrest\nthree\n";
    ScriptedViewer v(doc);
    // This key is in the buffer before the drawing starts. If the wait accepted it, the drawing
    // would go on at once and S would be left for the viewer's normal key handling.
    v.pc->typeAhead(KeyEvent{0x2D, 'x'});  // waiting already: discarded
    // Placed before S in the script, so it runs while the wait is on and sees the half-drawn
    // screen: "two" is there, but "rest" and "three" are not.
    v.pc->pushAction([&](ScriptedPc& pc) {
        EXPECT_EQ(pc.screen().at(2, 3).character, ' ') << "the rest waits";
        EXPECT_EQ(pc.screen().at(3, 0).character, ' ');
        EXPECT_EQ(pc.readCursor(), (CursorPosition{2, 3})) << "the cursor stands where drawing goes on";
    });
    v.pc->pushKey(keys::plainS);
    v.run();
    // The discarded key counts too: x and then S.
    EXPECT_EQ(v.pc->keysRead(), 2);
    EXPECT_EQ(v.row(2).substr(0, 8), "tworest ");
    EXPECT_EQ(v.row(3).substr(0, 5), "three");
    EXPECT_FALSE(v.viewer->state.directVideo) << "S there only lets the drawing go on";

    // Both ways to type Esc, the key itself and Ctrl+[, end the viewer from inside the wait,
    // without a return to normal key reading.
    for (KeyEvent esc : {keys::esc, KeyEvent{0x1A, 0x1B}}) {
        ScriptedViewer e(doc);
        e.pc->pushKey(esc);
        e.runToEnd();
        EXPECT_TRUE(e.pc->terminated());
        EXPECT_FALSE(e.pc->waitingScreen());
        EXPECT_EQ(e.row(3).substr(0, 5), "     ") << "nothing more is drawn";
        EXPECT_EQ(e.attrs(24, 0, 1), "17");
    }
}

TEST(Commands, MenuModeFromTheText) {
    ScriptedViewer v("~/Pmenu\n" + test::numberedLines(40) + "~#1one\n");
    v.pc->pushKeys({keys::pageDown, keys::down, keys::f(1)});
    v.run();
    EXPECT_TRUE(v.viewer->state.menuMode);
    EXPECT_EQ(v.viewer->state.topLine, 41) << "only the function key acted";

    // "~/R" later in the same line takes menu mode back, so PgDn moves its usual 23 lines.
    ScriptedViewer r("~/Pon~/Roff\n" + test::numberedLines(60));
    r.pc->pushKeys({keys::pageDown});
    r.run();
    EXPECT_EQ(r.viewer->state.topLine, 23);
}

// A document, the keys to send, and where the view has to stand afterwards. topLine counts lines
// from 0, while the counter in the footer counts from 1.
struct MoveCase {
    const char* name;
    std::string text;
    std::vector<KeyEvent> keys;
    int topLine;
    int hOffset;
};

TEST(Commands, MovesAndJumps) {
    auto lines = [](int n, int at, const std::string& line) {
        std::string s;
        for (int i = 0; i < n; ++i) s += (i == at ? line : "Line " + std::to_string(i + 1)) + "\n";
        return s;
    };
    std::string twoLabels = lines(100, 3, "~/5 then ~/3");
    twoLabels = twoLabels.replace(twoLabels.find("Line 41"), 7, "~#5 five");
    twoLabels = twoLabels.replace(twoLabels.find("Line 61"), 7, "~#3 three");
    std::string labelAndRewind = lines(100, 3, "~/4~/Z");
    labelAndRewind.replace(labelAndRewind.find("Line 51"), 7, "~#4 four");
    std::string labelAndScroll = lines(100, 3, "~/4~/S");
    labelAndScroll.replace(labelAndScroll.find("Line 51"), 7, "~#4 four");
    std::string search = lines(100, 3, "~/{needle}");
    search.replace(search.find("Line 61"), 7, "a NEEDLE");
    const MoveCase cases[] = {
        {"~/D on row 5 moves five lines", lines(100, 4, "~/D"), {}, 5, 0},
        {"~/U on row 5 moves up nineteen", lines(100, 50, "~/U"), {keys::pageDown, keys::pageDown}, 27, 0},
        {"~/U reaching line 0 stops there",
         lines(100, 20, "~/U"),
         {keys::down, keys::down, keys::down, keys::pageDown, keys::pageUp},
         0,
         0},
        {"~/T goes to the top", lines(100, 30, "~/T"), {keys::pageDown}, 0, 0},
        {"~/Z goes to the top after the draw", lines(100, 30, "~/Z"), {keys::pageDown}, 0, 0},
        {"~/X without a command goes to the top", lines(100, 30, "~/Xno brace"), {keys::pageDown}, 0, 0},
        {"the last label command drawn wins", twoLabels, {}, 60, 0},
        {"a label jump drops the rewind", labelAndRewind, {}, 50, 0},
        {"a label jump drops the scroll request", labelAndScroll, {}, 50, 0},
        {"the search finds its own line, then the text", search, {}, 60, 0},
    };
    for (const MoveCase& c : cases) {
        ScriptedViewer v(c.text);
        for (KeyEvent k : c.keys) v.pc->pushKey(k);
        bool scrollAsked = false;
        // Queued after the keys, so it looks at the state once they have been dealt with. A scroll
        // request that outlived a label jump would still show in scrollMode here.
        v.pushCppAction([&](ScriptedPc&) { scrollAsked = v.viewer->state.scrollMode != 0; });
        v.run();
        EXPECT_EQ(v.viewer->state.topLine, c.topLine) << c.name;
        EXPECT_EQ(v.viewer->state.hOffset, c.hOffset) << c.name;
        EXPECT_FALSE(scrollAsked) << c.name;
        EXPECT_EQ(v.row(24).substr(63, 8),
                  "Row=" + std::string(4 - std::to_string(c.topLine + 1).size(), '0') + std::to_string(c.topLine + 1))
            << c.name;
    }
}

// "~/{...}" puts its text at the field's start and two NULs after it; what
// the field held further on stays.
TEST(Commands, SearchTextEndsInTwoNulsAndKeepsTheRest) {
    ScriptedViewer v("x~/{ab}\n");
    v.cppOnly("the search field holds an older text before the run, which the block cannot be given");
    // The old text is longer than the new one and its NULs together, so there is something left to
    // compare behind them.
    std::memcpy(v.viewer->searchText.text.data(), "OLDTEXT", 7);
    v.run();
    const auto& f = v.viewer->searchText.text;
    // The search stores its text in capitals. A, B and the two NULs replace "OLDT", and "EXT"
    // stays. Both strings are given a length of 7, as they would otherwise end at the first NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data()), 7), std::string("AB\0\0EXT", 7));
}

// However a document's commands meet themselves, the view stays inside it and
// the viewer comes back to reading keys, so Esc always ends it.
TEST(SelfMeeting, EveryCycleEndsWithTheViewInsideTheDocument) {
    // Like the helper of the moves test, but replaces several lines. The indices count from 0, and
    // an index given twice would keep the later text.
    auto lines = [](int n, std::vector<std::pair<int, std::string>> at) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            std::string line = "Line " + std::to_string(i + 1);
            for (auto& [k, text] : at)
                if (k == i) line = text;
            s += line + "\n";
        }
        return s;
    };
    std::string everyLineDown;
    for (int i = 0; i < 300; ++i) everyLineDown += "~/D " + std::to_string(i) + "\n";
    // Keys that bring the view to different places: pages, both ends, two labels, single steps and
    // a move to the right. Its prefixes set up different moments for a command to meet itself.
    const std::vector<KeyEvent> tour = {keys::pageDown, keys::end, keys::home,  keys::down,         keys::f(1),
                                        keys::f(2),     keys::up,  keys::right, KeyEvent{0x2E, 'c'}};
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"~/T on the first page", lines(50, {{0, "~/T"}})},
        {"~/Z on the first page", lines(50, {{3, "~/Z"}})},
        {"~/X on the first page", lines(50, {{2, "~/X{echo}"}})},
        {"~/D on the last page", lines(10, {{4, "~/D"}})},
        {"~/D on the last page of a long text", lines(60, {{55, "~/D"}})},
        {"~/U at line 0", lines(50, {{0, "~/U"}})},
        {"~/U and ~/D on one page", lines(100, {{10, "~/U"}, {12, "~/D"}})},
        {"a label jump that meets its own command", lines(50, {{5, "~#1~/1"}})},
        {"labels that send each other back", lines(100, {{10, "~#1~/2"}, {50, "~#2~/1"}})},
        {"a search that finds its own line", lines(50, {{4, "~/{zzz}"}})},
        {"a search on the last line", lines(30, {{29, "~/{zzz}"}})},
        {"an empty search", lines(30, {{2, "~/{}"}})},
        {"~/Z and ~/T with a label", lines(60, {{1, "~/Z"}, {2, "~/7"}, {40, "~#7~/T"}})},
        {"~/D on every line", everyLineDown},
        {"a title and a wait", lines(40, {{1, "~/H{t}~/W~/T"}})},
    };
    for (const Case& c : cases) {
        // Runs each document after 0, 3, 6 and 9 keys of the tour. The bound includes tour.size(),
        // so the last run uses all nine.
        for (size_t keysBefore = 0; keysBefore <= tour.size(); keysBefore += 3) {
            ScriptedViewer v(c.text);
            for (size_t k = 0; k < keysBefore; ++k) v.pc->pushKey(tour[k]);
            // The wait of the last case takes keys too: give it some.
            for (int k = 0; k < 4; ++k) v.pc->pushKey(KeyEvent{0x2D, 'x'});
            v.runToEnd();
            SCOPED_TRACE(testing::Message() << c.name << ", after " << keysBefore << " keys");
            // Both checks are needed: a "~/Q" would also end the viewer, but without coming back
            // for a key, and a cycle that did not stop would reach neither.
            EXPECT_TRUE(v.pc->waitingScreen().has_value()) << "the viewer came back to reading keys";
            EXPECT_TRUE(v.pc->terminated()) << "and Esc ended it";
            const ViewerState& s = v.viewer->state;
            EXPECT_GE(s.topLine, 0);
            // The table has one entry more than there are lines, so this is the highest index that
            // still has a line start behind it.
            EXPECT_LE(s.topLine, v.image->entryCount() - 1);
            EXPECT_GE(s.hOffset, 0);
        }
    }
}

// N + 1 lines of "~/D" one after the other: each draw meets the top line's
// command at a new view, so each is a new act, until the guard is full; the
// N + 1st does nothing and the view stops N lines down, in both viewers.
TEST(SelfMeeting, ChainedMovesStopAfterTheGuardsCapacity) {
    constexpr int n = SelfMeetingGuard::capacity;
    std::string text;
    // The bound is inclusive, which makes n + 1 commands, one more than the guard can hold. The
    // number in each line tells which one reached the top row.
    for (int i = 0; i <= n; ++i) text += "~/Dmove " + std::to_string(i) + "\n";
    // Plain lines below the commands, so that the end of the document does not stop the moves
    // before the guard does.
    text += test::numberedLines(60);
    ScriptedViewer v(text);
    v.run();
    EXPECT_EQ(v.row(1).substr(0, 8), "move " + std::to_string(n) + " ");
    // The footer counts from 1, hence n + 1. The two fixed zeros assume that this number has two
    // digits; a capacity under 9 or over 98 would need other padding here.
    EXPECT_EQ(v.row(24).substr(63, 8), "Row=00" + std::to_string(n + 1));
    EXPECT_EQ(v.viewer->state.topLine, n);
}

}  // namespace
}  // namespace selfdoc
