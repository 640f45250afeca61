// The start-up screen, the two output paths, and line drawing.
#include <gtest/gtest.h>

#include "screen/screen.h"
#include "support/fixtures.h"
#include "support/golden_screen.h"

namespace selfdoc {
namespace {

using test::ScriptedViewer;
namespace keys = test::keys;

// Builds 34 lines wider or narrower than the screen in known ways. Each of the 30 rows is 140 or
// 141 characters long: a label, ten groups of 11 and two of 12. The last four lines (empty, 100
// w's, 20 s's, then 79 n's and a tilde) are the ones the drawing tests measure, so changing a
// length here breaks their expected rows.
std::string longLines() {
    std::string s;
    for (int i = 0; i < 30; ++i) {
        s += "Row " + std::to_string(i) + ":";
        for (int k = 0; k < 12; ++k) s += " ....+...." + std::to_string(k);
        s += "\n";
    }
    // Appended piece by piece: g++ 12 warns falsely of an overlapping copy
    // in "literal" + std::string at -O2.
    s += '\n';
    s.append(100, 'w').append("\n").append(20, 's').append("\n").append(79, 'n').append("~\n");
    return s;
}

TEST(StartUp, ShowsTitleWindowAndStatusBar) {
    // Bytes below 0x20 and above 0x7F are in the first line so that the stored screen also covers
    // characters that are not plain ASCII.
    ScriptedViewer v("\x01\xB0\xDB\xFE box \xC9\xCD\xBB\n" + test::numberedLines(40));
    const TextScreen& s = v.run();
    test::expectGoldenScreen("start_up", s, v.pc->waitingCursor());
    EXPECT_EQ(v.pc->waitingCursor(), (CursorPosition{24, 79})) << "the BIOS path leaves the cursor after the bar";
    EXPECT_EQ(v.row(24),
              "Esc=Quit,T=Write,F=Find,C=Cont,Keys=\x18,\x19,\x1A,\x1B,PgUp,PgDn,Home,End,Row=0001,Col=001 ");
}

TEST(StartUp, StoredTitleShowsNulsAsBlankCellsInTheBarColour) {
    ScriptedViewer v("x\n");
    const TextScreen& s = v.run();
    // "Test document" is 13 bytes: 33 NULs before it.
    EXPECT_EQ(s.at(0, 0), (Cell{0x00, 0x70}));
    // The title is centred by whole-number division: (80 - 13) / 2 = 33, so column 32 holds the
    // last NUL before it and 34 NULs follow it.
    EXPECT_EQ(s.at(0, 32), (Cell{0x00, 0x70}));
    EXPECT_EQ(s.at(0, 33), (Cell{'T', 0x70}));
    EXPECT_EQ(s.at(0, 79), (Cell{0x00, 0x70}));
    EXPECT_EQ(s.at(1, 0), (Cell{'x', 0x1F}));
    EXPECT_EQ(s.at(1, 1), (Cell{' ', 0x1F})) << "the window's blanks take the text colour";
    EXPECT_EQ(s.at(23, 79), (Cell{' ', 0x1F}));
}

// The refusal as it shows: the bell, the message from where the cursor stood,
// the end with return code 0, no key read.
void expectRefused(ScriptedViewer& v, const std::string& what) {
    EXPECT_TRUE(v.pc->terminated()) << what;
    EXPECT_EQ(v.pc->returnCode(), 0) << what;
    EXPECT_EQ(v.pc->bellCount(), 1) << what;
    const std::string message = "Wrong video mode, cannot display text";
    bool shown = false;
    for (int r = 0; r < screenRows; ++r)
        shown = shown || test::rowOf(v.pc->screen(), r).find(message) != std::string::npos;
    EXPECT_TRUE(shown) << what;
}

// Modes 2, 3 and 7 with 25 rows (the BIOS data area's rows byte 24, or 0
// from a BIOS that keeps no count); bit 7 of the mode passed over.
TEST(StartUp, TakesOnlyEightyByTwentyFiveTextScreens) {
    struct Case {
        uint8_t mode, rowsByte;
        bool shown;
    };
    const Case cases[] = {
        {0x03, 0, true},  {0x03, 24, true},  {0x02, 0, true},   {0x07, 0, true},   {0x07, 24, true},  {0x83, 24, true},
        {0x87, 0, true},  {0x03, 42, false}, {0x03, 49, false}, {0x07, 49, false}, {0x00, 0, false},  {0x01, 0, false},
        {0x04, 0, false}, {0x06, 0, false},  {0x13, 24, false}, {0x81, 24, false}, {0x03, 23, false},
    };
    for (const Case& c : cases) {
        const std::string what = "mode " + std::to_string(c.mode) + ", rows byte " + std::to_string(c.rowsByte);
        ScriptedViewer v("x\n", c.mode);
        v.pc->setVideoMode(c.mode, c.rowsByte);
        v.pc->setCursor(5, 0);
        if (!c.shown) {
            v.runToEnd();
            expectRefused(v, what);
            EXPECT_EQ(v.pc->keysRead(), 0) << what;
            EXPECT_EQ(v.pc->screen().at(0, 40).attribute, 0x07) << what << ": nothing else is drawn";
            continue;
        }
        v.run();
        EXPECT_EQ(v.row(1).substr(0, 1), "x") << what;
    }
}

// A command that leaves another screen (40 columns, 50 rows) ends the
// viewer as a wrong mode at start does, after its "Press any key".
TEST(StartUp, LooksAtTheModeAgainAfterACommand) {
    struct Case {
        uint8_t mode, rowsByte;
        bool shown;
    };
    const Case cases[] = {{0x03, 24, true}, {0x07, 0, true}, {0x01, 0, false}, {0x03, 49, false}};
    for (const Case& c : cases) {
        const std::string what = "mode " + std::to_string(c.mode) + ", rows byte " + std::to_string(c.rowsByte);
        ScriptedViewer v("~/X{mode}\nafter\n");
        v.pc->onExecute([c](ScriptedPc& pc) { pc.setVideoMode(c.mode, c.rowsByte); });
        v.pc->pushKey(keys::space);  // "Press any key"
        if (!c.shown) {
            v.runToEnd();
            expectRefused(v, what);
            EXPECT_EQ(v.pc->keysRead(), 1) << what;
            continue;
        }
        v.run();
        EXPECT_EQ(v.row(2).substr(0, 5), "after") << what;
    }
}

// The same keys on the BIOS path and on the direct path (S first) put the
// same cells on the screen; only the cursor differs.
TEST(OutputPaths, BothPathsShowTheSameCells) {
    const std::vector<std::vector<KeyEvent>> scripts = {
        {}, {keys::pageDown}, {keys::down, keys::down, keys::up}, {keys::right, keys::right}, {keys::end, keys::up},
    };
    for (uint8_t mode : {3, 7}) {
        for (const auto& script : scripts) {
            ScriptedViewer bios(longLines(), mode), direct(longLines(), mode);
            // S has to come before the script, since only the keys after it are drawn by direct
            // stores.
            direct.pc->pushKey(keys::plainS);
            for (KeyEvent k : script) {
                bios.pc->pushKey(k);
                direct.pc->pushKey(k);
            }
            const TextScreen& a = bios.run();
            const TextScreen& b = direct.run();
            EXPECT_EQ(a.cells(), b.cells()) << "mode " << int(mode) << ", " << script.size() << " keys";
            EXPECT_TRUE(direct.viewer->state.directVideo);
            if (!script.empty()) {
                EXPECT_EQ(bios.pc->waitingCursor(), (CursorPosition{24, 79}));
                EXPECT_EQ(direct.pc->waitingCursor(), (CursorPosition{23, 0}));
            }
        }
    }
}

// A direct store waits out a retrace in progress, then the display time,
// and lands as the next retrace begins: never in the middle of one.
TEST(OutputPaths, DirectStoresLandAsARetraceBegins) {
    // The status port through one store's wait: a retrace in progress, the
    // display, then the next retrace.
    class RetracePc final : public ScriptedPc {
    public:
        // Plays the six statuses in a cycle, bit 0 set meaning retrace. Reads 1 and 2 report a
        // retrace in progress, 3 to 5 the display, and 6 the next retrace. A store that skipped
        // the first wait would land after one read, and one that skipped the last wait after
        // three.
        uint8_t readPort(uint16_t port) noexcept override {
            ScriptedPc::readPort(port);
            constexpr uint8_t statuses[] = {1, 1, 0, 0, 0, 1};
            return statuses[reads_++ % std::size(statuses)];
        }
        // Notes how many reads came before this store, then restarts the cycle, so that the next
        // store again begins in the middle of a retrace.
        void storeVideoWord(uint16_t segment, uint16_t offset, uint16_t word) noexcept override {
            readsAtStores.push_back(reads_);
            reads_ = 0;
            ScriptedPc::storeVideoWord(segment, offset, word);
        }
        std::vector<int> readsAtStores;

    private:
        // Both the reads since the last store and the place in the status cycle.
        int reads_ = 0;
    };
    auto image = test::makeImage(longLines());
    RetracePc pc;
    ViewerContext v(pc, *image);
    pc.pushKeys({keys::plainS, keys::down});
    viewerMain(v);
    // One full row is 80 stores; without this check the loop below would pass on an empty list.
    ASSERT_GE(pc.readsAtStores.size(), 80u) << "the scrolled-in line and the status bar are stored";
    for (size_t i = 0; i < pc.readsAtStores.size(); ++i) ASSERT_EQ(pc.readsAtStores[i], 6) << "store " << i;
}

TEST(Drawing, LinesAreCutAtEightyGlyphsAndSkippedByTheOffset) {
    ScriptedViewer v(longLines());
    v.pc->pushKeys({keys::end});
    v.run();
    // The last page: rows 20-23 hold the blank line, 100 w's, 20 s's and 79 n's with a tilde.
    EXPECT_EQ(v.row(21), std::string(80, 'w'));
    EXPECT_EQ(v.row(22), std::string(20, 's') + std::string(60, ' '));
    EXPECT_EQ(v.row(23), std::string(79, 'n') + "~") << "a tilde shows as itself";

    ScriptedViewer right(longLines());
    right.pc->pushKeys({keys::end, keys::right});
    right.run();
    // 100 - 20 leaves exactly 80, so the row is still full.
    EXPECT_EQ(right.row(21), std::string(80, 'w')) << "hOffset 20 of 100 w's";
    EXPECT_EQ(right.row(22), std::string(80, ' ')) << "a line exactly hOffset long is blank";
    // 79 - 20 = 59 n's, then the tilde, then 20 blanks to fill the 80 columns.
    EXPECT_EQ(right.row(23), std::string(59, 'n') + "~" + std::string(20, ' '));
    EXPECT_EQ(right.pc->waitingScreen()->at(22, 0).attribute, 0x1F);
}

TEST(Drawing, StatusCountersShowTheLastDigitsWithLeadingZeros) {
    struct Case {
        int topLine, hOffset;
        const char* row;
        const char* col;
    };
    // Both counters start at one and keep their last four and three digits: 9999 + 1 = 10000 shows
    // 0000, and 1020 + 1 = 1021 shows 021.
    const Case cases[] = {
        {0, 0, "0001", "001"},      {40, 10, "0041", "011"},      {9998, 1020, "9999", "021"},
        {9999, 999, "0000", "000"}, {12344, 1500, "2345", "501"},
    };
    for (const Case& c : cases) {
        ScriptedViewer v("x\n");
        // The state is set by hand and the bar drawn alone, so the counters can pass what a
        // one-line document would reach by keys.
        v.viewer->state.topLine = static_cast<int16_t>(c.topLine);
        v.viewer->state.hOffset = static_cast<int16_t>(c.hOffset);
        updateStatus(*v.viewer);
        std::string bar;
        // Columns 63 to 79 are the bar's last 17 characters: eight for the row, a comma, seven for
        // the column and a closing space.
        for (int col = 63; col < 80; ++col) bar += static_cast<char>(v.pc->screen().at(24, col).character);
        EXPECT_EQ(bar, std::string("Row=") + c.row + ",Col=" + c.col + " ") << c.topLine << "/" << c.hOffset;
    }
}

}  // namespace
}  // namespace selfdoc
