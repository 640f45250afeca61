// The T key: the prompt, the name field, and the bytes that reach the file.
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace selfdoc {
namespace {

using test::ScriptedViewer;
namespace keys = test::keys;
using test::rowOf;
const std::string text = "~4EColoured~1F title line\n~#1 a label and ~/O hidden text\nLast line\n";

std::vector<uint8_t> storedText() {
    std::string s = "~4EColoured~1F title line\r\n~#1 a label and ~/O hidden text\r\nLast line\r\n";
    return {s.begin(), s.end()};
}

TEST(WriteDocument, PromptsOnAClearedWindowInItsColour) {
    ScriptedViewer v(text + "~4ELast colour\n");  // the window's colour at the time is 4E
    v.pc->pushKey(keys::pageDown);                // nothing to page: the view stays
    v.pc->pushKey(keys::keyT);
    v.pc->pushAction([&](ScriptedPc& pc) {
        const TextScreen& s = pc.screen();
        EXPECT_EQ(rowOf(s, 1), std::string(80, ' '));
        EXPECT_EQ(rowOf(s, 2), "  If you want to write to a file enter the file name." + std::string(27, ' '));
        EXPECT_EQ(rowOf(s, 3), "  If you want to print the file enter LPT1 or LPT2" + std::string(30, ' '));
        EXPECT_EQ(rowOf(s, 4), std::string(80, ' '));
        EXPECT_EQ(rowOf(s, 5).substr(0, 9), "  ENTER: ");
        for (int c : {0, 2, 50, 79}) EXPECT_EQ(s.at(2, c).attribute, 0x4E) << "column " << c;
        EXPECT_EQ(s.at(5, 8).attribute, 0x4E);
        EXPECT_EQ(s.at(5, 9), (Cell{' ', 0x71})) << "the field's cells start at column 9";
        EXPECT_EQ(s.at(5, 72), (Cell{' ', 0x71}));
        EXPECT_EQ(s.at(5, 73).attribute, 0x4E);
        EXPECT_EQ(pc.readCursor(), (CursorPosition{5, 9}));
        EXPECT_EQ(s.at(0, 30).attribute, 0x70) << "title bar redrawn";
        EXPECT_EQ(s.at(24, 0).attribute, 0x70) << "status bar kept";
    });
    v.pc->pushKey(keys::esc);
    v.run();
    EXPECT_TRUE(v.pc->files().empty());
    EXPECT_EQ(v.row(1).substr(0, 8), "Coloured") << "redrawn after Esc";
}

TEST(WriteDocument, WritesTheRawTextAndOffersTheNameAgain) {
    ScriptedViewer v(text);
    v.pc->pushKey(keys::keyT);
    v.type("notes.txt");
    v.pc->pushKey(keys::enter);
    v.pc->pushKey(keys::keyT);
    v.pc->pushAction([&](ScriptedPc& pc) {
        EXPECT_EQ(rowOf(pc.screen(), 5).substr(9, 10), "notes.txt ");
        EXPECT_EQ(pc.screen().at(5, 9), (Cell{'n', 0x70}));
        EXPECT_EQ(pc.readCursor(), (CursorPosition{5, 9}));
    });
    v.pc->pushKey(keys::enter);  // confirmed as offered: written again
    v.pc->pushKey(keys::keyT);
    v.pc->pushKey(keys::esc);
    v.pc->pushKey(keys::keyT);
    v.pc->pushAction([&](ScriptedPc& pc) {
        EXPECT_EQ(pc.screen().at(5, 9), (Cell{' ', 0x71})) << "Esc emptied the name";
    });
    v.pc->pushKey(keys::enter);  // an empty name: nothing can be made, the window comes back
    v.run();
    ASSERT_EQ(v.pc->files().size(), 1u);
    EXPECT_EQ(v.pc->files()["notes.txt"], storedText()) << "markup and CR LF as stored, no line table";
    EXPECT_EQ(v.pc->openHandles(), 0);
    EXPECT_EQ(v.row(1).substr(0, 19), "Coloured title line");
    EXPECT_EQ(v.viewer->state.topLine, 0);
}

TEST(WriteDocument, AFileOpenedInsteadOfCreatedIsCutToTheText) {
    ScriptedViewer v(text);
    v.pc->refuseCreate("old.txt");
    v.pc->files()["old.txt"] = std::vector<uint8_t>(500, 'x');
    v.pc->pushKey(keys::keyT);
    v.type("old.txt");
    v.pc->pushKey(keys::enter);
    v.pc->pushKey(keys::keyT);
    v.pc->pushKey(keys::home);  // Home empties the field
    v.type("none.txt");         // refused and not there: nothing written
    v.pc->refuseCreate("none.txt");
    v.pc->pushKey(keys::enter);
    v.run();
    EXPECT_EQ(v.pc->files()["old.txt"], storedText()) << "no bytes of the older content remain";
    EXPECT_FALSE(v.pc->files().count("none.txt"));
    EXPECT_EQ(v.pc->openHandles(), 0);
}

// A name that cannot be opened, and a write that falls short (a full disk),
// are told on the status row until a key, which does nothing else; then the
// window comes back as after any write.
TEST(WriteDocument, AFailureIsToldUntilTheNextKey) {
    struct Case {
        std::string name;
        bool refuse;  // neither created nor opened; else the writes fail
        std::string message;
    };
    const Case cases[] = {
        {"no/such/dir", true, "Cannot open no/such/dir"},
        {"full.txt", false, "Write failed: full.txt"},
        {std::string(64, 'n'), false, "Write failed: " + std::string(64, 'n')},  // the longest name: 78 columns
    };
    for (const Case& c : cases) {
        ScriptedViewer v(text);
        if (c.refuse)
            v.pc->refuseCreate(c.name);
        else
            v.pc->failWrites(c.name);
        v.pc->pushKey(keys::keyT);
        v.type(c.name);
        v.pc->pushKey(keys::enter);
        v.pc->pushAction([&](ScriptedPc& pc) {
            const std::string status = rowOf(pc.screen(), 24);
            EXPECT_EQ(status, c.message + std::string(80 - c.message.size(), ' ')) << c.name;
            EXPECT_EQ(pc.screen().at(24, 0).attribute, 0x70) << c.name;
            EXPECT_EQ(pc.screen().at(2, 2).character, 'I') << c.name << ": the prompt is still shown";
            EXPECT_EQ(pc.readCursor(),
                      (CursorPosition{24, static_cast<uint8_t>(std::min<size_t>(c.message.size(), 79))}));
        });
        v.pc->pushKey(keys::pageDown);  // only takes the message away
        v.pc->pushAction([&](ScriptedPc& pc) {
            EXPECT_EQ(rowOf(pc.screen(), 1).substr(0, 19), "Coloured title line") << c.name;
            EXPECT_EQ(rowOf(pc.screen(), 24).substr(0, 3), "Esc") << c.name << ": the status bar is back";
        });
        v.run();
        EXPECT_EQ(v.viewer->state.topLine, 0) << c.name << ": the key did not page";
        EXPECT_EQ(v.pc->openHandles(), 0) << c.name;
    }
}

}  // namespace
}  // namespace selfdoc
