// The emulated PC's BIOS video semantics.
#include <gtest/gtest.h>

#include <string>

#include "platform/emulated_pc.h"
#include "platform/key_queue.h"
#include "platform/still_pc.h"

namespace selfdoc {
namespace {

// Drives the emulated screen, its video memory, the retrace port and the key queue directly, with
// no viewer on top. TestPc adds two helpers: one marks rows with letters, the other reads cells
// back as text. A typical test labels the screen, makes one BIOS-style call and sees from the
// letters which rows moved. The screen keeps its content between calls, so a test labels it again
// where it needs a fresh start.
class TestPc : public StillPc {
public:
    using StillPc::StillPc;

    // Gives characters without attributes, so colours have to be checked through screen().
    std::string row(int r, int from = 0, int count = screenColumns) const {
        std::string s;
        for (int c = from; c < from + count; ++c) s += static_cast<char>(screen().at(r, c).character);
        return s;
    }
    // Row 0 is filled with A and row 24 with Y, so after a scroll the letter tells which row the
    // cells came from.
    void label(int rows) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < screenColumns; ++c) screen().at(r, c) = Cell{static_cast<uint8_t>('A' + r), 0x07};
    }
};

TEST(EmulatedPc, ScrollsMoveTheRectangleAndBlankWithTheGivenAttribute) {
    TestPc pc;
    pc.label(25);
    // The rectangle's corners are inclusive: rows 1 to 23 move, so row 1 takes the C of row 2 and
    // row 23 is blanked. Rows 0 and 24 lie outside and keep A and Y.
    pc.scrollUp(1, 0x1F, CellRect{1, 0, 23, 79});
    EXPECT_EQ(pc.row(0, 0, 1), "A");
    EXPECT_EQ(pc.row(1, 0, 1), "C");
    EXPECT_EQ(pc.row(22, 0, 1), "X");
    EXPECT_EQ(pc.row(23), std::string(80, ' '));
    EXPECT_EQ(pc.screen().at(23, 5).attribute, 0x1F);
    EXPECT_EQ(pc.row(24, 0, 1), "Y");

    pc.label(25);
    pc.scrollDown(1, 0x17, CellRect{1, 0, 23, 79});
    EXPECT_EQ(pc.row(1), std::string(80, ' '));
    EXPECT_EQ(pc.row(2, 0, 1), "B");
    EXPECT_EQ(pc.row(23, 0, 1), "W");
    EXPECT_EQ(pc.row(24, 0, 1), "Y");

    // Line count 0 blanks; a rectangle past the screen is clamped; an inverted one is ignored.
    pc.label(25);
    pc.scrollDown(0, 0x17, CellRect{24, 0, 24, 79});
    EXPECT_EQ(pc.row(24), std::string(80, ' '));
    EXPECT_EQ(pc.screen().at(24, 79).attribute, 0x17);
    // Only the top left corner lies on the screen. Blanking starts at column 70, so columns 69 and
    // 70 read "U" and a blank.
    pc.scrollUp(0, 0x20, CellRect{20, 70, 200, 200});
    EXPECT_EQ(pc.row(20, 69, 2), "U ");
    pc.label(25);
    pc.scrollUp(1, 0x20, CellRect{10, 0, 5, 79});
    EXPECT_EQ(pc.row(5, 0, 1), "F");
    EXPECT_EQ(pc.row(10, 0, 1), "K");
    // A partial-width scroll leaves the columns beside it alone.
    pc.scrollUp(1, 0x20, CellRect{0, 10, 1, 19});
    // Column 9 keeps its A while column 10, inside the rectangle, has taken the B from row 1.
    EXPECT_EQ(pc.row(0, 9, 2), "AB");
}

TEST(EmulatedPc, ScrollsAreLoggedForTheFrontEnd) {
    TestPc pc;
    pc.scrollUp(1, 0x1F, CellRect{1, 0, 23, 79});
    pc.scrollDown(0, 0x1F, CellRect{1, 0, 23, 79});  // blanking is not a scroll
    // Taking the log also empties it, which the second call below relies on.
    EmulatedPc::ScrollLog log = pc.takeScrolls();
    ASSERT_EQ(log.count, 1);
    EXPECT_TRUE(log.records[0].up);
    EXPECT_EQ(pc.takeScrolls().count, 0);
    // Makes one scroll more than the log can hold, so the overflow flag must be set.
    for (int i = 0; i <= EmulatedPc::scrollLogCapacity; ++i) pc.scrollUp(1, 0, CellRect{1, 0, 23, 79});
    EXPECT_TRUE(pc.takeScrolls().overflowed);
}

TEST(EmulatedPc, CountedWriteFillsFromTheCursorWithoutMovingIt) {
    TestPc pc;
    pc.setCursor(0, 78);
    // Four cells from column 78 are the last two of row 0 and the first two of row 1.
    pc.writeCharAttr('x', 0x70, 4);
    EXPECT_EQ(pc.row(0, 78, 2), "xx");
    EXPECT_EQ(pc.row(1, 0, 3), "xx ");
    EXPECT_EQ(pc.screen().at(1, 1).attribute, 0x70);
    EXPECT_EQ(pc.readCursor(), (CursorPosition{0, 78}));
    pc.setCursor(24, 79);
    pc.writeCharAttr('z', 0x70, 100);  // stops at the end of the screen
    EXPECT_EQ(pc.row(24, 79, 1), "z");
}

TEST(EmulatedPc, TeletypeActsOnControlCodesWrapsAndScrolls) {
    TestPc pc;
    pc.screen().at(0, 0).attribute = 0x4E;
    pc.setCursor(0, 0);
    // The backspace moves onto the b, which c overwrites; the CR returns to column 0, where d
    // overwrites the a. That leaves "dc".
    for (char c : std::string("ab\bc\rd")) pc.teletype(static_cast<uint8_t>(c));
    EXPECT_EQ(pc.row(0, 0, 3), "dc ");
    EXPECT_EQ(pc.screen().at(0, 0).attribute, 0x4E) << "teletype keeps the cell's attribute";
    pc.setCursor(0, 0);
    pc.teletype(0x08);
    EXPECT_EQ(pc.readCursor(), (CursorPosition{0, 0})) << "backspace stops at column 0";
    pc.teletype(0x07);
    EXPECT_EQ(pc.bellCount(), 1);
    EXPECT_EQ(pc.row(0, 0, 1), "d") << "the bell shows nothing";

    pc.setCursor(3, 79);
    pc.teletype('w');
    EXPECT_EQ(pc.readCursor(), (CursorPosition{4, 0}));

    pc.label(25);
    pc.screen().at(24, 5).attribute = 0x2A;
    pc.setCursor(24, 5);
    // A line feed keeps the column. On the bottom row it scrolls the screen up by one instead of
    // moving the cursor.
    pc.teletype(0x0A);
    EXPECT_EQ(pc.readCursor(), (CursorPosition{24, 5}));
    EXPECT_EQ(pc.row(0, 0, 1), "B");
    EXPECT_EQ(pc.row(24), std::string(80, ' '));
    EXPECT_EQ(pc.screen().at(24, 0).attribute, 0x2A) << "the new row takes the attribute under the cursor";
}

TEST(EmulatedPc, DollarStringGoesThroughTeletype) {
    TestPc pc;
    pc.setCursor(2, 0);
    const uint8_t text[] = "ab\r\ncd$ef";
    // The length leaves out the literal's NUL. Printing ends at the dollar sign, which is not
    // shown, so "ef" never appears.
    pc.printString(std::span<const uint8_t>(text, sizeof text - 1));
    EXPECT_EQ(pc.row(2, 0, 2), "ab");
    EXPECT_EQ(pc.row(3, 0, 3), "cd ");
    EXPECT_EQ(pc.readCursor(), (CursorPosition{3, 2}));
}

TEST(EmulatedPc, VideoMemoryOfTheActiveAdapterIsTheScreen) {
    TestPc colour(3);
    // The offset counts bytes, two to a cell. The word's low byte is the character and its high
    // byte the attribute: 0x1F41 is an A in 0x1F.
    colour.storeVideoWord(0xB800, (2 * 80 + 5) * 2, 0x1F41);
    EXPECT_EQ(colour.screen().at(2, 5), (Cell{'A', 0x1F}));
    colour.storeVideoWord(0xB000, 0, 0x7042);  // no monochrome adapter here
    EXPECT_EQ(colour.screen().at(0, 0).character, ' ');
    // Page 0 is 80 * 25 * 2 = 4000 bytes, so this is the first offset past it.
    colour.storeVideoWord(0xB800, 4000, 0x7042);  // past page 0
    EXPECT_EQ(colour.screen().at(24, 79).character, ' ');

    TestPc mono(7);
    mono.storeVideoWord(0xB000, 0, 0x7042);
    EXPECT_EQ(mono.screen().at(0, 0), (Cell{'B', 0x70}));
}

TEST(EmulatedPc, RetraceBitChanges) {
    TestPc pc;
    for (uint16_t port : {colourStatusPort, monoStatusPort}) {
        uint8_t first = pc.readPort(port) & 1;
        // Two reads in a row differ in bit 0, so a loop polling for a change comes to an end.
        EXPECT_NE(first, pc.readPort(port) & 1);
    }
}

TEST(KeyQueue, HoldsFifteenKeysAndRefusesTheSixteenth) {
    KeyQueue q;
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(q.push(KeyEvent{static_cast<uint8_t>(i), 0}));
    // A full queue refuses the new key and keeps the oldest, as the peek below shows.
    EXPECT_FALSE(q.push(KeyEvent{99, 0}));
    EXPECT_EQ(q.peek()->scanCode, 0);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(q.pop()->scanCode, i);
    EXPECT_FALSE(q.pop());
    // The ring wraps.
    for (int round = 0; round < 40; ++round) {
        // Forty rounds are more than the queue's capacity, so the positions must pass its end and
        // start again.
        EXPECT_TRUE(q.push(KeyEvent{static_cast<uint8_t>(round), 0}));
        EXPECT_EQ(q.pop()->scanCode, round);
    }
}

}  // namespace
}  // namespace selfdoc
