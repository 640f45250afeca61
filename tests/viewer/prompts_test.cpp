// The line-number and find prompts on the status row.
#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "viewer/prompts.h"

namespace selfdoc {
namespace {

using test::ScriptedViewer;
namespace keys = test::keys;

// Types into the line-number and find prompts on the status row and checks how the fields look,
// what they accept and where the view goes. Actions queued between keys inspect the screen while a
// prompt is still open; the viewer's state is checked after the run. What is entered outlives its
// prompt: a reopened field offers the last answer, and insert mode carries over from one prompt to
// the other, so several tests open prompts in sequence and depend on that order.
TEST(LineNumberPrompt, AsksOnTheStatusRow) {
    ScriptedViewer v(test::numberedLines(100));
    v.pc->pushKey(keys::keyN);
    v.type("12");
    v.pc->pushAction([&](ScriptedPc& pc) {
        const TextScreen& s = pc.screen();
        std::string row;
        for (int c = 0; c < 80; ++c) row += static_cast<char>(s.at(24, c).character);
        EXPECT_EQ(row.substr(0, 21), "Enter line number: 12");
        EXPECT_EQ(row.substr(21, 58), std::string(58, ' '));
        EXPECT_EQ(s.at(24, 0).attribute, 0x70) << "the prompt keeps the bar's colour";
        EXPECT_EQ(s.at(24, 18).attribute, 0x70);
        EXPECT_EQ(s.at(24, 19), (Cell{'1', 0x71}));
        EXPECT_EQ(s.at(24, 22), (Cell{' ', 0x71}));
        EXPECT_EQ(s.at(24, 23).attribute, 0x70);
        EXPECT_EQ(pc.readCursor(), (CursorPosition{24, 21}));
    });
    v.pc->pushKey(keys::enter);
    v.pc->pushKey(keys::keyN);
    v.pc->pushAction([&](ScriptedPc& pc) {
        EXPECT_EQ(pc.screen().at(24, 19), (Cell{'1', 0x70})) << "the last answer is offered again";
        EXPECT_EQ(pc.screen().at(24, 20), (Cell{'2', 0x70}));
        EXPECT_EQ(pc.readCursor(), (CursorPosition{24, 19}));
    });
    v.pc->pushKey(keys::esc);
    v.run();
    EXPECT_EQ(v.viewer->state.topLine, 11);
    EXPECT_EQ(v.row(24).substr(63, 8), "Row=0012") << "the status bar is back";
    EXPECT_EQ(v.viewer->lineNumberField.text[0], 0) << "Esc emptied the field";
}

// Leading blanks are skipped and the number ends at the next blank, so " 1 2" reads as 1 and "12
// x" as 12, but a letter touching the digits refuses the entry. Lines count from 1 at the prompt:
// 12 gives topLine 11, and 0 is taken like 1. The highest number accepted is 101, the entry count;
// 102 is refused.
TEST(LineNumberPrompt, ReadsTheNumberAsTheFieldHoldsIt) {
    struct Case {
        std::string typed;  // at the prompt, before Enter
        int topLine;        // -1: the view stays at line 5
    };
    // 100 lines: entryCount is 101.
    const Case cases[] = {
        {"12", 11},   {"   7", 6}, {"12 x", 11}, {"0012", 11}, {"0", 0},    {"1", 0},     {"x1", -1}, {"1x", -1},
        {"    ", -1}, {"  ", -1},  {"", -1},     {"101", 100}, {"102", -1}, {"9999", -1}, {"-1", -1}, {" 1 2", 0},
    };
    for (const Case& c : cases) {
        ScriptedViewer v(test::numberedLines(100));
        v.pc->pushKeys({keys::down, keys::down, keys::down, keys::down, keys::down, keys::keyN});
        v.type(c.typed);
        v.pc->pushKey(keys::enter);
        v.run();
        EXPECT_EQ(v.viewer->state.topLine, c.topLine < 0 ? 5 : c.topLine) << "'" << c.typed << "'";
        EXPECT_EQ(v.viewer->state.hOffset, 0);
    }
}

TEST(LineNumberPrompt, EntryCountGivesAnEmptyWindow) {
    ScriptedViewer v(test::numberedLines(100));
    v.pc->pushKey(keys::keyN);
    v.type("101");
    v.pc->pushKeys({keys::enter, keys::down});
    v.run();
    EXPECT_EQ(v.viewer->state.topLine, 100);
    EXPECT_EQ(v.row(1), std::string(80, ' '));
    EXPECT_EQ(v.row(24).substr(63, 8), "Row=0101");
}

TEST(LineNumberPrompt, OvertypingAnOlderEntryKeepsItsLaterDigits) {
    ScriptedViewer v(test::numberedLines(100));
    v.pc->pushKey(keys::keyN);
    v.type("12");
    v.pc->pushKeys({keys::enter, keys::keyN});
    v.type("5");
    v.pc->pushKey(keys::enter);
    v.run();
    EXPECT_EQ(v.viewer->state.topLine, 51);
}

TEST(FindPrompt, SearchesForWhatIsTyped) {
    ScriptedViewer v(test::numberedLines(30) + "Where the Needle is\n" + test::numberedLines(30));
    v.pc->pushKey(keys::keyF);
    v.pc->pushAction([&](ScriptedPc& pc) {
        std::string row;
        for (int c = 0; c < 15; ++c) row += static_cast<char>(pc.screen().at(24, c).character);
        EXPECT_EQ(row, "Enter string:  ");
        EXPECT_EQ(pc.readCursor(), (CursorPosition{24, 15}));
        EXPECT_EQ(pc.screen().at(24, 77), (Cell{' ', 0x71})) << "63 cells from column 15";
        EXPECT_EQ(pc.screen().at(24, 78).attribute, 0x70);
    });
    v.type("needle");
    v.pc->pushKeys({keys::enter, keys::keyF});
    v.pc->pushAction([&](ScriptedPc& pc) {
        EXPECT_EQ(pc.screen().at(24, 15).character, 'N') << "shown again in capitals";
        EXPECT_EQ(pc.screen().at(24, 20).character, 'E');
    });
    v.pc->pushKey(keys::enter);
    v.run();
    EXPECT_EQ(v.viewer->state.topLine, 30);
    EXPECT_EQ(v.row(1).substr(0, 19), "Where the Needle is");
}

TEST(FindPrompt, InsertModeLastsFromOnePromptToTheNext) {
    ScriptedViewer v(test::numberedLines(100));
    v.pc->pushKey(keys::keyF);
    v.pc->pushKeys({KeyEvent{0x52, 0}, keys::esc, keys::keyN});
    v.type("12");
    // The second N offers "12" again and 0x4D moves the cursor past the 1, so the 3 goes in
    // between the digits.
    v.pc->pushKeys({keys::enter, keys::keyN, KeyEvent{0x4D, 0}});
    v.type("3");
    v.pc->pushKey(keys::enter);
    v.run();
    EXPECT_TRUE(v.viewer->insertMode);
    // Inserted, the 3 makes 132, past the end: the view stays. Overtyped it would make 13.
    EXPECT_EQ(v.viewer->state.topLine, 11);
}

}  // namespace
}  // namespace selfdoc
