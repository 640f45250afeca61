// The faults DOS raises while the block runs, raised by the harness as DOS
// raises them: a device's error during T's write, which DOS gives to the
// critical-error handler the block set (INT 24h), and a Ctrl+C that DOS
// finds during one of the block's INT 21h calls (INT 23h). Either way the
// viewer goes on, its screen its own.
#include <gtest/gtest.h>

#include "context/viewer_context.h"
#include "dos/harness/differential.h"
#include "platform/pc_keyboard.h"
#include "support/fixtures.h"
#include "viewer/viewer.h"

namespace selfdoc::harness {
namespace {

namespace keys = test::keys;

std::vector<KeyEvent> typed(const std::string& s) {
    std::vector<KeyEvent> k;
    for (char c : s) k.push_back(keyForByte(static_cast<uint8_t>(c)));
    return k;
}

// T, the printer's name, Enter; a key for whatever the status row says, Esc.
void writeToThePrinter(ScriptedPc& pc) {
    pc.pushKey(keys::keyT);
    for (KeyEvent k : typed("LPT1")) pc.pushKey(k);
    pc.pushKeys({keys::enter, keys::down, keys::esc});
}

// A printer that is not ready during T's write. From DOS 3.0 the handler
// answers Fail: the write fails back to the viewer, which says "Write
// failed" as the C++ viewer does for a write that did not reach its device.
// DOS 2 knows no Fail: the handler answers Ignore, DOS goes on as if the
// text had been written, and the viewer shows what the C++ viewer shows
// after a write that worked. Call for call and screen for screen alike.
TEST(UnicornFaults, ADeviceErrorDuringTheWriteEndsInTheViewersOwnScreen) {
    struct Case {
        const char* name;
        uint16_t dosVersion;  // minor high, major low, as 30h gives it
        bool failsBack;
    };
    const Case cases[] = {
        {"DOS 5.0, Fail", 0x0005, true},
        {"DOS 3.30, Fail", 0x1E03, true},
        {"DOS 2.11, Ignore", 0x0B02, false},
    };
    const std::vector<uint8_t> file = withBlockUnderTest(test::imageFile(test::numberedLines(40)));
    if (!carriesViewerBlock(file)) GTEST_SKIP() << "the images carry the old start code, not the DOS viewer block";
    for (const Case& c : cases) {
        ScriptedPc setUp;
        writeToThePrinter(setUp);
        if (c.failsBack) setUp.failWrites("LPT1");
        DosMachineOptions options;
        options.dosVersion = c.dosVersion;
        options.deviceErrors = {"LPT1"};
        const Verdict v = compareViewers(file, setUp, options);
        EXPECT_TRUE(v.agree) << c.name << "\n" << v.report;
        EXPECT_EQ(v.run.criticalErrors, 1) << c.name << ": DOS called the handler once";
    }
}

// The C++ viewer's last screen and files for the keys, the block's under a
// Ctrl+C at the n-th INT 21h call of a function: DOS echoes "^C", the
// block's handler lets the call be made afresh, and the viewer ends where
// the C++ viewer ends, on its own page.
TEST(UnicornFaults, CtrlCDuringADosCallLeavesTheViewerGoingOn) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<KeyEvent> keys;
        uint8_t function;
        int occurrence;
    };
    std::vector<KeyEvent> write = {keys::keyT};
    for (KeyEvent k : typed("OUT.TXT")) write.push_back(k);
    write.push_back(keys::enter);
    write.push_back(keys::esc);
    const Case cases[] = {
        {"T's prompt (09h)", test::numberedLines(40), write, 0x09, 1},
        {"T's create (3Ch, BREAK ON)", test::numberedLines(40), write, 0x3C, 1},
        {"T's write (40h, BREAK ON)", test::numberedLines(40), write, 0x40, 1},
        {"the line after a command (09h)", "~/X{dir}\n" + test::numberedLines(40), {keys::space, keys::esc}, 0x09, 1},
        {"the command's run (4Bh, BREAK ON)",
         "~/X{dir}\n" + test::numberedLines(40),
         {keys::space, keys::esc},
         0x4B,
         1},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = withBlockUnderTest(test::imageFile(c.text));
        if (!carriesViewerBlock(file)) GTEST_SKIP() << "the images carry the old start code, not the DOS viewer block";
        DocumentImage image;
        ASSERT_FALSE(image.load(file));
        ScriptedPc setUp;
        setUp.setEnvironment({'C', 'O', 'M', 'S', 'P', 'E', 'C', '=', 'C', 'M', 'D', 0, 0});
        for (KeyEvent k : c.keys) setUp.pushKey(k);
        ScriptedPc cppPc = setUp, blockPc = setUp;
        ViewerContext v(cppPc, image);
        v.commandPolicy = CommandPolicy::Run;
        viewerMain(v);

        DosMachineOptions options;
        options.ctrlCFunction = c.function;
        options.ctrlCOccurrence = c.occurrence;
        DosMachine machine(blockPc, blockPc.screen(), options);
        const DosRunResult r = machine.run(file);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.failure;
        EXPECT_EQ(r.breaks, 1) << c.name << ": DOS found the Ctrl+C";
        EXPECT_EQ(blockPc.returnCode(), cppPc.returnCode()) << c.name;
        EXPECT_EQ(blockPc.files(), cppPc.files()) << c.name;
        EXPECT_EQ(blockPc.executions().size(), cppPc.executions().size()) << c.name;
        const Snapshot cppEnd{cppPc.screen(), cppPc.readCursor()}, blockEnd{blockPc.screen(), blockPc.readCursor()};
        EXPECT_TRUE(cppEnd.screen.cells() == blockEnd.screen.cells() && cppEnd.cursor == blockEnd.cursor)
            << c.name << ": the last screens (C++ viewer | block)\n"
            << sideBySide(cppEnd, blockEnd);
    }
}

}  // namespace
}  // namespace selfdoc::harness
