// Label jumps, the text search and the continued search.
#include <gtest/gtest.h>

#include <cstring>

#include "support/fixtures.h"
#include "viewer/search.h"

namespace selfdoc {
namespace {

using test::ScriptedViewer;
namespace keys = test::keys;

// Puts text in the search field and searches from the given view.
int searchFrom(ScriptedViewer& v, const std::string& text, int topLine = 0, int hOffset = 0) {
    // Clearing the whole field first keeps the tail of a longer earlier text from being searched
    // for along with a shorter new one.
    v.viewer->searchText.text.fill(0);
    // The copy takes its length from text, so callers must pass something that fits the field; the
    // longest used here has 63 characters.
    std::memcpy(v.viewer->searchText.text.data(), text.data(), text.size());
    v.viewer->state.topLine = static_cast<int16_t>(topLine);
    v.viewer->state.hOffset = static_cast<int16_t>(hOffset);
    (void)findText(*v.viewer);
    // A search without a match leaves topLine alone, so the result equals the starting line both
    // then and when the match is in that line.
    return v.viewer->state.topLine;
}

TEST(TextSearch, FindsTheFirstMatchingLineAfterTheView) {
    const std::string doc =
        "first line\n"             // 0
        "nothing here\n"           // 1
        "Hello WORLD\n"            // 2
        "accented \x82 and [x]\n"  // 3
        "aaab\n"                   // 4
        "x" +
        std::string(100, '.') + "FARAWAY\n" +  // 5
        "first again\n";                       // 6
    struct Case {
        std::string text;
        int from;
        int found;  // -1: the view stays
    };
    const Case cases[] = {
        {"world", 0, 2},    {"WORLD", 0, 2}, {"hello world", 0, 2}, {"Hello", 3, 2},  // wraps round from line 1
        {"\x90", 0, -1},                                                              // É does not find é
        {"\x82", 0, 3},     {"{x}", 0, -1},                                           // { is not [
        {"[X]", 0, 3},      {"aab", 0, 4},  // a failed partial match goes on from its second byte
        {"faraway", 0, 5},                  // past column 80 still counts
        {"first", 0, 6},                    // line 0's start is skipped at hOffset 0
        {"first", 6, 6},                    // line 6 from its second byte, then round: only itself
        {"line", 0, 0},                     // in line 0 past the skipped byte
        {"nomatch", 2, -1},
    };
    for (const Case& c : cases) {
        ScriptedViewer v(doc);
        v.viewer->state.topLine = static_cast<int16_t>(c.from);
        int before = c.from;
        int top = searchFrom(v, c.text, c.from);
        EXPECT_EQ(top, c.found < 0 ? before : c.found) << c.text << " from " << c.from;
        EXPECT_EQ(v.viewer->state.hOffset, 0);
    }
}

// The search itself measures the text and turns it into capitals in the field, and both results
// remain for later searches. 63 characters is the length at which the field is full.
TEST(TextSearch, MeasuresCapitalisesAndRemembersTheText) {
    ScriptedViewer v(test::numberedLines(40) + std::string(63, 'q') + "\n");
    std::string longest(63, 'Q');
    EXPECT_EQ(searchFrom(v, longest), 40);
    EXPECT_EQ(v.viewer->searchLength, 63);
    searchFrom(v, "line 3", 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.viewer->searchText.text.data())), "LINE 3");
    EXPECT_EQ(v.viewer->searchLength, 6);
    // An empty text searches nothing and leaves the length.
    EXPECT_EQ(searchFrom(v, "", 7), 7);
    EXPECT_EQ(v.viewer->searchLength, 6);
}

TEST(TextSearch, MatchNearTheEndLeavesTheWindowPartlyEmpty) {
    ScriptedViewer v(test::numberedLines(60) + "the end\n");
    v.pc->pushKey(KeyEvent{0x21, 'f'});
    v.type("the end");
    v.pc->pushKey(KeyEvent{0x1C, 0x0D});
    v.run();
    EXPECT_EQ(v.viewer->state.topLine, 60);
    EXPECT_EQ(v.row(1).substr(0, 7), "the end");
    EXPECT_EQ(v.row(2), std::string(80, ' '));
    EXPECT_EQ(v.row(24).substr(63, 8), "Row=0061");
}

TEST(FindNext, WalksTheMatchesAndWrapsFromLineOne) {
    ScriptedViewer v("x\nalpha\nbeta\nalpha beta alpha\nalpha\n");
    v.viewer->searchText.text.fill(0);
    std::memcpy(v.viewer->searchText.text.data(), "ALPHA", 5);
    v.viewer->searchLength = 5;
    std::vector<int> visited;
    for (int k = 0; k < 5; ++k) {
        (void)findNext(*v.viewer);
        visited.push_back(v.viewer->state.topLine);
    }
    EXPECT_EQ(visited, (std::vector<int>{1, 3, 4, 1, 3})) << "a line with two matches is visited once";
}

TEST(FindNext, BeforeAnySearchAndAfterEscFindsNothing) {
    ScriptedViewer v(test::numberedLines(60));
    v.pc->pushKeys({keys::down, keys::down, KeyEvent{0x2E, 'c'}});
    v.run();
    EXPECT_EQ(v.viewer->state.topLine, 2);

    ScriptedViewer e(test::numberedLines(60));
    e.pc->pushKey(KeyEvent{0x21, 'f'});
    e.type("line 5");
    e.pc->pushKey(KeyEvent{0x1C, 0x0D});
    e.pc->pushKey(KeyEvent{0x21, 'f'});
    e.pc->pushKey(keys::esc);
    e.pc->pushKey(KeyEvent{0x2E, 'c'});
    e.run();
    EXPECT_EQ(e.viewer->state.topLine, 4) << "C after Esc at the prompt stays";
    // The length is still that of the first search, so it does not tell whether there is a text to
    // look for.
    EXPECT_EQ(e.viewer->searchLength, 6);
}

// A jump sets the column as well as the line. The label follows ten characters, so hOffset becomes
// 10, the column counter shows 11 and the line is drawn from the label on, without the digits
// before it.
TEST(LabelJump, JumpsToTheLabelsColumn) {
    std::string doc = test::numberedLines(40) + "0123456789~#3 three\n" + test::numberedLines(30);
    ScriptedViewer v(doc);
    v.pc->pushKey(keys::f(3));
    v.run();
    EXPECT_EQ(v.viewer->state.topLine, 40);
    EXPECT_EQ(v.viewer->state.hOffset, 10);
    EXPECT_EQ(v.row(1).substr(0, 7), " three ") << "the line is drawn from its label";
    EXPECT_EQ(v.row(24).substr(63, 16), "Row=0041,Col=011");

    // Left and Right from a label's column.
    ScriptedViewer left(doc);
    // Left steps back 20 columns, which from column 10 would be below 0, so it stops at 0.
    left.pc->pushKeys({keys::f(3), keys::left});
    left.run();
    EXPECT_EQ(left.viewer->state.hOffset, 0);
    // A label may lie beyond the 1020 columns that Right can reach. The jump goes there all the
    // same, and the next Right brings the view back to 1020; the action in between reads the
    // column before that happens.
    ScriptedViewer right(test::numberedLines(5) + std::string(1500, '.') + "~#4\n");
    right.pc->pushKeys({keys::f(4)});
    right.pushCppAction([&](ScriptedPc&) { EXPECT_EQ(right.viewer->state.hOffset, 1500); });
    right.pc->pushKeys({keys::right});
    right.run();
    EXPECT_EQ(right.viewer->state.hOffset, 1020);
}

TEST(LabelJump, ScanOrderAndWhatFormsALabel) {
    struct Case {
        std::string doc;
        std::vector<KeyEvent> keys;
        int topLine, hOffset;
    };
    const Case cases[] = {
        {test::numberedLines(30), {keys::f(3)}, 0, 0},  // no label: stays
        {"a\n~~#3 escaped\n~#~#3 formed\n", {keys::f(3)}, 2, 2},
        {"~#1 at the start of line 0\nx\n", {keys::f(1)}, 0, 0},  // never found
        {"x\n~#1\ny\n~#1 again\n", {keys::f(1), keys::f(1)}, 3, 0},
        {"x\n~#1\ny\n~#1 again\n", {keys::f(1), keys::f(1), keys::f(1)}, 1, 0},  // wraps
        {"x\nab~#1\n", {keys::f(1), keys::f(1)}, 1, 2},                          // the only one: stays
        {"x\ny\n~#0 ten\n", {keys::f(10)}, 2, 0},
        {"x\n~/H{~#9}\n", {keys::f(9)}, 1, 4},  // inside braces too
        {"x\n~#", {keys::f(1)}, 0, 0},          // cut at the end
    };
    for (const Case& c : cases) {
        ScriptedViewer v(c.doc);
        for (KeyEvent k : c.keys) v.pc->pushKey(k);
        v.run();
        // The document is the failure message, since these cases have no names.
        EXPECT_EQ(v.viewer->state.topLine, c.topLine) << c.doc;
        EXPECT_EQ(v.viewer->state.hOffset, c.hOffset) << c.doc;
    }
}

}  // namespace
}  // namespace selfdoc
