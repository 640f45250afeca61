// The command keys, their limits, and the exit.
#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "viewer/viewer.h"

namespace selfdoc {
namespace {

using test::ScriptedViewer;
namespace keys = test::keys;

// One script of keys, run on a text of the given number of lines, and the view it must end in:
// topLine counts from 0, hOffset in columns.
struct NavCase {
    const char* name;
    int lines;
    std::vector<KeyEvent> keys;
    int topLine;
    int hOffset;
};

// The window has 23 rows, so 100 lines have their last page at topLine 100 - 23 = 77. A text of 23
// lines or fewer cannot move at all, and one of 24 can move by a single line.
TEST(Navigation, KeysMoveTheViewWithinItsLimits) {
    const KeyEvent pgDn = keys::pageDown, pgUp = keys::pageUp, down = keys::down, up = keys::up;
    const KeyEvent right = keys::right, left = keys::left, end = keys::end, home = keys::home;
    // The 51st press reaches 51 * 20 = 1020; the 52nd would make 1040 and shows that the limit
    // holds.
    const std::vector<KeyEvent> rights52(52, right);
    // From the last page the steps go 77, 54, 31, 8, and the fourth PgUp, with fewer than 23 lines
    // left above it, stops at 0.
    std::vector<KeyEvent> jumpBack = {end, pgUp, pgUp, pgUp, pgUp};
    const NavCase cases[] = {
        {"PgDn moves a window", 100, {pgDn}, 23, 0},
        {"PgDn near the end stops at entryCount - 24", 100, {pgDn, pgDn, pgDn, pgDn}, 77, 0},
        {"End shows the last page", 100, {end}, 77, 0},
        {"Down on the last page does nothing", 100, {end, down, down}, 77, 0},
        {"Down moves one line", 100, {down, down, down}, 3, 0},
        {"Up moves one line", 100, {down, down, up}, 1, 0},
        {"Up at the top does nothing", 100, {up}, 0, 0},
        {"PgUp from 10 goes to 0", 100, {down, down, down, down, down, down, down, down, down, down, pgUp}, 0, 0},
        {"PgUp steps back 23", 100, jumpBack, 0, 0},
        {"End resets the column", 100, {right, end}, 77, 0},
        {"Home resets both", 100, {pgDn, right, home}, 0, 0},
        {"Right steps 20", 100, {right, right}, 0, 40},
        {"Right stops at 1020", 100, rights52, 0, 1020},
        {"Left stops at 0", 100, {right, left, left}, 0, 0},
        {"End on a short text stays at line 0", 10, {end}, 0, 0},
        {"PgDn on a short text stays at line 0", 10, {pgDn}, 0, 0},
        {"Down on a short text does nothing", 10, {down}, 0, 0},
        {"23 lines fit the window", 23, {end, down}, 0, 0},
        {"24 lines scroll by one", 24, {end}, 1, 0},
        {"24 lines: Down reaches the last page", 24, {down, down}, 1, 0},
        {"one line", 1, {end, pgDn, down}, 0, 0},
    };
    for (const NavCase& c : cases) {
        // A fresh viewer for each case, so that no position carries over from the case before.
        ScriptedViewer v(test::numberedLines(c.lines));
        for (KeyEvent k : c.keys) v.pc->pushKey(k);
        v.run();
        EXPECT_EQ(v.viewer->state.topLine, c.topLine) << c.name;
        EXPECT_EQ(v.viewer->state.hOffset, c.hOffset) << c.name;
        // The window and the counters agree with the view.
        // Lines shorter than the offset show blank.
        std::string first = c.hOffset == 0 ? "Line " + std::to_string(c.topLine + 1) : std::string(6, ' ');
        EXPECT_EQ(v.row(1).substr(0, first.size()), first) << c.name;
        char counters[32];
        // Both counters start from 1, and the column shows its last three digits alone: offset
        // 1020 is column 1021 and reads Col=021. The text is 16 characters long, from column 63 to
        // 78.
        std::snprintf(counters, sizeof counters, "Row=%04d,Col=%03d", c.topLine + 1, (c.hOffset + 1) % 1000);
        EXPECT_EQ(v.row(24).substr(63, 16), counters) << c.name;
    }
}

// A step of one line moves the rows already shown and brings in one new row, at the bottom for
// Down and at the top for Up. The rows at both edges are checked, so a shift without the new line,
// or the reverse, is noticed.
TEST(Navigation, OneLineScrollsMoveTheWindowAndRefreshTheCounter) {
    ScriptedViewer v(test::numberedLines(60));
    v.pc->pushKeys({keys::down, keys::down});
    v.run();
    EXPECT_EQ(v.row(1).substr(0, 6), "Line 3");
    EXPECT_EQ(v.row(22).substr(0, 7), "Line 24");
    EXPECT_EQ(v.row(23).substr(0, 7), "Line 25");
    EXPECT_EQ(v.row(24).substr(63, 8), "Row=0003");

    ScriptedViewer back(test::numberedLines(60));
    back.pc->pushKeys({keys::pageDown, keys::up});
    back.run();
    EXPECT_EQ(back.row(1).substr(0, 7), "Line 23");
    EXPECT_EQ(back.row(23).substr(0, 7), "Line 45");
    EXPECT_EQ(back.row(24).substr(63, 8), "Row=0023");
}

// A mark put on the screen behind the viewer's back survives a key that draws
// nothing and is wiped by one that redraws.
bool markSurvives(std::vector<KeyEvent> before, KeyEvent key) {
    ScriptedViewer v(test::numberedLines(60));
    for (KeyEvent k : before) v.pc->pushKey(k);
    // The action runs once the keys in before have been handled and ahead of the key under test.
    // Column 50 is well to the right of the short numbered lines, so a mark there is lost through
    // a redraw or a scroll, not through text that happens to cover it.
    v.pc->pushAction([](ScriptedPc& pc) {
        pc.screen().at(5, 50) = Cell{'#', 0x4E};
        pc.screen().at(24, 0) = Cell{'#', 0x4E};
    });
    v.pc->pushKey(key);
    const TextScreen& s = v.run();
    bool window = s.at(5, 50) == Cell{'#', 0x4E};
    bool bar = s.at(24, 0) == Cell{'#', 0x4E};
    // The caller gets the window's answer alone, so this check is what lets it stand for the
    // status bar too.
    EXPECT_EQ(window, bar) << "the window and the status bar are drawn together";
    return window;
}

TEST(Navigation, WhichKeysRedraw) {
    EXPECT_TRUE(markSurvives({}, keys::up)) << "Up at the top draws nothing";
    EXPECT_TRUE(markSurvives({}, keys::pageUp)) << "PgUp at the top draws nothing";
    EXPECT_TRUE(markSurvives({}, KeyEvent{0x2D, 'x'}));
    EXPECT_TRUE(markSurvives({}, keys::plainS)) << "the S toggle redraws nothing";
    EXPECT_FALSE(markSurvives({}, keys::left)) << "Left at column 0 still redraws";
    EXPECT_FALSE(markSurvives({}, keys::home));
    EXPECT_FALSE(markSurvives({}, keys::pageDown));
    EXPECT_FALSE(markSurvives({keys::end}, keys::end));
    EXPECT_FALSE(markSurvives({keys::down}, keys::pageUp));
    EXPECT_FALSE(markSurvives({}, keys::right));
}

TEST(Navigation, PlainSTogglesTheOutputPathWithoutRedrawing) {
    ScriptedViewer v(test::numberedLines(60));
    // Three presses leave the path switched on just when the capital S counts as well; if it were
    // ignored, the other two would cancel out.
    v.pc->pushKeys({keys::plainS, KeyEvent{0x1F, 'S'}, keys::plainS});
    v.run();
    EXPECT_TRUE(v.viewer->state.directVideo);
    EXPECT_EQ(v.pc->waitingCursor(), (CursorPosition{24, 79})) << "nothing was drawn after the toggle";

    ScriptedViewer ctrl(test::numberedLines(60));
    ctrl.pc->pushKeys({keys::ctrlS, keys::altS, KeyEvent{0x16, 'u'}});
    ctrl.run();
    EXPECT_FALSE(ctrl.viewer->state.directVideo) << "Ctrl+S, Alt+S and U do not toggle";
}

// hideText as it stood when the viewer asked for the key after the script's
// (the Esc that ends the run clears it).
bool hiddenAfter(std::vector<KeyEvent> script) {
    // Sets hideText directly, as the plain numbered text has nothing in it that would hide
    // anything, and reads it from an action queued behind the script, when the last key has had
    // its effect.
    ScriptedViewer v(test::numberedLines(60));
    v.cppOnly("starts with hidden text, and reads it between keys");
    v.viewer->state.hideText = true;
    for (KeyEvent k : script) v.pc->pushKey(k);
    bool hidden = false;
    v.pc->pushAction([&](ScriptedPc&) { hidden = v.viewer->state.hideText; });
    v.run();
    return hidden;
}

TEST(Navigation, HiddenTextLastsUntilACommandKeyOtherThanUp) {
    EXPECT_TRUE(hiddenAfter({KeyEvent{0x2D, 'x'}, KeyEvent{0x57, 0}, keys::plainS, KeyEvent{0x39, ' '}}))
        << "keys without meaning and S keep it";
    EXPECT_TRUE(hiddenAfter({keys::up})) << "Up keeps it";
    EXPECT_FALSE(hiddenAfter({keys::down}));
    EXPECT_FALSE(hiddenAfter({keys::pageUp})) << "even a key that then does nothing";
    EXPECT_FALSE(hiddenAfter({keys::ctrlS}));
}

TEST(Navigation, MenuModeTakesOnlyFunctionKeysAndEsc) {
    ScriptedViewer v(test::numberedLines(60));
    v.cppOnly("starts in menu mode with hidden text, and reads it between keys");
    v.viewer->state.menuMode = true;
    v.viewer->state.hideText = true;
    v.pc->pushKeys({keys::down, keys::pageDown, keys::end, keys::ctrlS, KeyEvent{0x16, 'u'}, keys::plainS});
    // Starts as true, so the check below also fails if the action never runs.
    bool hidden = true;
    v.pc->pushAction([&](ScriptedPc&) { hidden = v.viewer->state.hideText; });
    v.run();
    // PgDn or End would have moved the view had menu mode let them through.
    EXPECT_EQ(v.viewer->state.topLine, 0);
    EXPECT_FALSE(hidden) << "refused keys still clear hidden text";
    EXPECT_TRUE(v.viewer->state.directVideo) << "the S toggle still works";

    ScriptedViewer esc(test::numberedLines(60));
    esc.cppOnly("starts in menu mode");
    esc.viewer->state.menuMode = true;
    // The text defines no label for F3, so the key has nowhere to go. The count of two keys read
    // shows that F3 neither ended the run nor swallowed the Esc after it.
    esc.pc->pushKeys({keys::f(3), keys::esc});
    esc.runToEnd();
    EXPECT_TRUE(esc.pc->terminated());
    EXPECT_EQ(esc.pc->keysRead(), 2);
    EXPECT_FALSE(esc.pc->waitingScreen()) << "Esc quit before the script ran out";
}

TEST(Exit, EscLeavesThePageAndClearsTheStatusRow) {
    // Run once for each output path, as the screen left behind has to be the same whichever one
    // drew it.
    for (bool direct : {false, true}) {
        ScriptedViewer v(test::numberedLines(60));
        if (direct) v.pc->pushKey(keys::plainS);
        v.pc->pushKeys({keys::pageDown, keys::esc});
        v.runToEnd();
        const TextScreen& s = v.pc->screen();
        EXPECT_TRUE(v.pc->terminated());
        EXPECT_EQ(v.pc->returnCode(), 0);
        EXPECT_FALSE(v.pc->waitingScreen()) << "no key was read after Esc";
        EXPECT_EQ(s.at(1, 0).character, 'L');
        EXPECT_EQ(s.at(1, 6).character, '4') << "the page stays: line 24 at the top";
        EXPECT_EQ(s.at(0, 40).attribute, 0x70) << "the title bar stays";
        // ASSERT ends the test at the first wrong cell, where EXPECT could report the same fault
        // for all 80 columns.
        for (int c = 0; c < 80; ++c) ASSERT_EQ(s.at(24, c), (Cell{' ', 0x17})) << c;
        // The cursor is left at the start of the window's bottom row, just above the cleared
        // status row.
        EXPECT_EQ(v.pc->readCursor(), (CursorPosition{23, 0}));
    }
}

// A line the front end asks for (a link into a page) comes to the top as N
// and the number bring it, in menu mode too, which takes no N; past the end
// the view stays; the reader's N field keeps its own last answer.
TEST(Navigation, ALineTheFrontEndAsksForComesToTheTopInEveryMode) {
    struct Case {
        const char* name;
        std::string text;
        int line;
        int topLine;
    };
    // Requests count lines from 1 and topLine from 0, so 45 gives 44. The menu text has one line
    // of markup and 99 numbered ones, which makes it 100 lines long like the others. A request is
    // not held to the last page: 101 gives 100, far beyond the 77 where End stops.
    const Case cases[] = {
        {"a document", test::numberedLines(100), 45, 44},
        {"a document in menu mode", "~/PMenu\n" + test::numberedLines(99), 45, 44},
        {"the first line", test::numberedLines(100), 1, 0},
        {"one past the last", test::numberedLines(100), 101, 100},
        {"past the end", test::numberedLines(100), 200, 23},
    };
    for (const Case& c : cases) {
        ScriptedViewer v(c.text);
        v.cppOnly("a front end's request, which the PC under DOS never makes");
        v.pc->pushKey(keys::pageDown);
        v.pc->pushLineRequest(c.line);
        v.run();
        EXPECT_EQ(v.viewer->state.topLine, c.topLine) << c.name;
        EXPECT_EQ(v.viewer->lineNumberField.text[0], 0) << c.name << ": the N field is untouched";
    }
}

}  // namespace
}  // namespace selfdoc
