// The harness's machine, tried with its own probe (harness/probe.asm): each
// service call for call with the registers and flags a block sees, the DOS
// loading, what a child leaves behind, and the refusals.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "dos/harness/differential.h"
#include "dos/harness/dos_machine.h"
#include "dos/harness/recording_pc.h"
#include "platform/pc_keyboard.h"
#include "support/fixtures.h"

namespace selfdoc::harness {
namespace {

// Binary mode matters here: the probe is machine code, and a byte such as 0Dh or 1Ah must come
// through untranslated. The tests index straight into the result, at 40h and beyond, so they need
// the assembled file in place.
std::vector<uint8_t> probe() {
    std::ifstream f(SELFDOC_DOS_PROBE, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The probe leaves what it saw in registers and flags as words from offset 1000h of its segment,
// low byte first. result(m, 3) joins the bytes at 1006h and 1007h. The offset is fixed in the
// probe too, so the two must move together.
uint16_t result(const DosMachine& m, int n) {
    const size_t at = programSegment * 16u + 0x1000 + 2u * static_cast<size_t>(n);
    return static_cast<uint16_t>(m.memory()[at] | m.memory()[at + 1] << 8);
}

// Bits of the 8086 FLAGS register, for the result words in which the probe stored the flags after
// a call.
constexpr uint16_t carry = 0x0001, zero = 0x0040;

// One probe run goes through the services twice, once for each way DOS can tell of a failed write.
// The call log is the same both times; only result words 20 and 21 differ, which is what the block
// itself gets to see.
TEST(UnicornMachine, ServesEveryCallAsTheBiosAndDosDo) {
    for (WriteFailure failure : {WriteFailure::AtClose, WriteFailure::ShortCount}) {
        const bool atClose = failure == WriteFailure::AtClose;
        SCOPED_TRACE(atClose ? "failures at the close" : "failures as short counts");
        ScriptedPc pc;
        // The first key picks the probe's routine, as the single letters do in the tests below.
        // The second is left for the keyboard calls: a check finds it waiting, and the read after
        // that takes it.
        pc.pushKeys({KeyEvent{0x1E, 'a'}, KeyEvent{0x25, 'k'}});
        pc.failWrites("FULL.TXT");
        RecordingPc rec(pc);
        // The machine is told of the failing names as well as the scripted PC, since it has to
        // shape the registers and carry the block gets back for such a file.
        DosMachine m(rec, pc.screen(), DosMachineOptions{failure, pc.failingWrites()});
        const DosRunResult r = m.run(probe());
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(pc.returnCode(), 3);

        // Beginnings of what describe() gives, in order. The writeFile entries stop after the
        // count, so the text that follows it is not compared.
        const std::vector<std::string> calls = {
            "readKey() = 1E61h",
            "readVideoMode() = 3",
            "setCursor(5, 7)",
            "readCursor() = (5, 7)",
            "scrollUp(1, attr 1Eh, rows 1-23, columns 0-79)",
            "scrollDown(0, attr 17h, rows 24-24, columns 0-79)",
            "setCursor(0, 0)",
            "writeCharAttr('A' 41h, attr 1Eh, count 3)",
            "teletype('B' 42h)",
            "storeVideoWord(B800:00A0, 4F43h)",
            "storeVideoWord(B800:00A2, 2E20h)",  // the attribute stored, the character as the cell holds it
            "storeVideoWord(B800:00A4, 0744h)",  // and the other way round
            "readPort(3DAh) read 2 times in a row",
            "checkKey() = none",
            "checkKey() = 256Bh",
            "readKey() = 256Bh",
            "readTicks() = 0",
            "printString(\"hi\\x0D\\x0A\")",
            "flushKeyboard()",
            "createFile(\"OUT.TXT\") = 5",
            "writeFile(5, 5 bytes",
            "writeFile(5, 0 bytes",
            "closeFile(5) = whole",
            "openFile(\"NONE.TXT\") = refused",
            "createFile(\"FULL.TXT\") = 6",
            "writeFile(6, 5 bytes",
            "closeFile(6) = failed",
            "execute(\"C:\\x5CCMD.COM\", tail \"\\x09/C echo x\\x0D\")",
            "terminate(3)",
        };
        // Stops here on a wrong count, because the loop below indexes the log by the position in
        // this list.
        ASSERT_EQ(rec.log().size(), calls.size());
        for (size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(rec.log().describe(i).substr(0, calls[i].size()), calls[i]) << "call " << i;

        EXPECT_EQ(result(m, 0), 0x5003) << "AL the mode, AH 80 columns";
        EXPECT_EQ(result(m, 1), 0x00FF) << "BH page 0, BL kept";
        EXPECT_EQ(result(m, 2), 0x0507);
        // Two port reads side by side in one word: one byte is 00h and the other 01h, so they
        // cannot have seen the same retrace bit.
        EXPECT_EQ(result(m, 3), 0x0100) << "the retrace bit flips with every read";
        EXPECT_TRUE(result(m, 4) & zero) << "no key: ZF set";
        EXPECT_EQ(result(m, 5), 0x0100) << "and AX untouched";
        EXPECT_FALSE(result(m, 6) & zero);
        EXPECT_EQ(result(m, 7), 0x256B) << "the key that waits";
        EXPECT_EQ(result(m, 8), 0x256B) << "still waiting for the read";
        EXPECT_EQ(result(m, 9), 0);
        EXPECT_EQ(result(m, 10), 0);
        EXPECT_EQ(result(m, 11), 0x0000) << "AL 0: midnight not passed";
        EXPECT_EQ(result(m, 12), 0x0924);
        EXPECT_FALSE(result(m, 13) & carry);
        EXPECT_EQ(result(m, 14), 5) << "the handle";
        EXPECT_EQ(result(m, 15), 5) << "bytes written";
        EXPECT_EQ(result(m, 16), 0);
        EXPECT_FALSE(result(m, 17) & carry);
        EXPECT_TRUE(result(m, 18) & carry) << "a missing file is refused";
        EXPECT_EQ(result(m, 19), 2) << "file not found";
        // With failures at the close, the write claims its full 5 bytes and the close sets carry.
        // With short counts, the write returns 0 and the close leaves carry clear. The log says
        // closeFile(6) = failed in both cases.
        EXPECT_EQ(result(m, 20), atClose ? 5 : 0) << "the short count";
        EXPECT_EQ(static_cast<bool>(result(m, 21) & carry), atClose) << "the close's carry";
        EXPECT_EQ(result(m, 22), 0xF000) << "DS is not kept across 4Bh";
        EXPECT_EQ(result(m, 23), 0x0100) << "nor SP";
        EXPECT_EQ(result(m, 24), 0x5ACC) << "memory given back is written over, memory kept is not";

        // 200h paragraphs are 2000h bytes from the program prefix, so the result words at 1000h
        // lie in the memory kept and survive the child.
        EXPECT_EQ(r.resizes, std::vector<uint16_t>{0x0200});
        EXPECT_EQ(pc.files()["OUT.TXT"], (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
        ASSERT_EQ(pc.executions().size(), 1u);
        // The tail begins with its length byte: 09h counts the nine characters of "/C echo x" and
        // leaves out the carriage return.
        EXPECT_EQ(std::string(pc.executions()[0].tail.begin(), pc.executions()[0].tail.end()), "\x09/C echo x\r");
        const TextScreen& s = pc.screen();
        // The three A's went to columns 0 to 2 with attribute 1Eh. The teletype B replaced the
        // first and "hi" the other two, changing characters only; column 3 was never reached and
        // keeps its blank.
        EXPECT_EQ(s.at(0, 0), (Cell{'B', 0x1E}));
        EXPECT_EQ(s.at(0, 1), (Cell{'h', 0x1E})) << "DOS prints from the cursor, the cells keep their colour";
        EXPECT_EQ(s.at(0, 3), (Cell{' ', 0x07}));
        // Offset 00A0h is 160 bytes, one row of 80 two-byte cells, hence row 1, column 0. The word
        // 4F43h holds the attribute 4Fh above the character 43h, 'C'.
        EXPECT_EQ(s.at(1, 0), (Cell{'C', 0x4F}));
        EXPECT_EQ(s.at(1, 1), (Cell{' ', 0x2E}));
        EXPECT_EQ(s.at(1, 2), (Cell{'D', 0x07}));
        // A scroll by 0 lines clears the whole rectangle with the given attribute, here the bottom
        // row.
        EXPECT_EQ(s.at(24, 40), (Cell{' ', 0x17}));
    }
}

TEST(UnicornMachine, LoadsTheImageAsDosDoes) {
    // The environment at the prefix's word 2Ch, the FCBs and the segments:
    // 'z' ends through INT 20h, which needs CS to be the prefix's.
    ScriptedPc pc;
    pc.setEnvironment({'A', '=', '1', 0, 'C', 'O', 'M', 'S', 'P', 'E', 'C', '=', 'X', 0, 0});
    pc.pushKey(KeyEvent{0x2C, 'z'});
    RecordingPc rec(pc);
    DosMachine m(rec, pc.screen());
    const DosRunResult r = m.run(probe());
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_TRUE(pc.terminated());
    EXPECT_EQ(pc.returnCode(), 0);
    const uint8_t* psp = m.memory().data() + programSegment * 16u;
    // CDh is the first byte of the INT 20h that DOS puts at the start of the prefix.
    EXPECT_EQ(psp[0], 0xCD);
    EXPECT_EQ(psp[0x2C] | psp[0x2D] << 8, environmentSegment);
    // The length is given because the strings hold NULs: each variable ends in one, and a second
    // NUL ends the list.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.memory().data() + environmentSegment * 16u), 15),
              std::string("A=1\0COMSPEC=X\0\0", 15));
    // The name and extension of the first FCB, blank because the program was started without
    // arguments.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(psp + 0x5D), 11), std::string(11, ' '));
    EXPECT_EQ(psp[0x100], probe()[0x40]) << "file offset 0x40 at 0100h";
}

TEST(UnicornMachine, MonochromeVideoMemoryIsAtB000) {
    ScriptedPc pc(videoMode::mono80);
    pc.pushKey(KeyEvent{0x32, 'm'});
    RecordingPc rec(pc);
    DosMachine m(rec, pc.screen());
    ASSERT_TRUE(m.run(probe()).ok());
    // Call 0 is the read of the 'm' key. Offset 2 is the second cell of the top row, which the
    // next check looks up as row 0, column 1.
    EXPECT_EQ(rec.log().describe(1), "storeVideoWord(B000:0002, 0741h)");
    EXPECT_EQ(pc.screen().at(0, 1), (Cell{'A', 0x07}));
}

// Each letter sends the probe into one forbidden act. The run must end with a failure that names
// both the act and the address, so that a faulty block can be traced from the message alone.
TEST(UnicornMachine, RefusesWhatTheViewerHasNoBusinessDoing) {
    struct Case {
        char key;
        const char* message;  // a part of the failure
    };
    const Case cases[] = {
        {'i', "INT 13h, which the viewer does not use"},
        {'f', "INT 21h AH=2Ah, which the viewer does not use"},
        {'o', "OUT to port 03D8h"},
        {'r', "IN of 16 bits from port 03DAh"},
        {'l', "instructions without looking at the keyboard"},
        {'c', "a 186 or later opcode"},
        {'h', "HLT: the program stopped without terminating"},
        {'w', "a store to 00417h"},
        {'x', "outside the viewer block"},
        {'e', "before any 4Ah"},
        {'p', "on display page 01h"},
    };
    for (const Case& c : cases) {
        ScriptedPc pc;
        pc.pushKey(keyForByte(static_cast<uint8_t>(c.key)));
        RecordingPc rec(pc);
        DosMachineOptions options;
        // Small enough that the endless loop behind 'l' is stopped quickly.
        options.instructionBudget = 100'000;
        DosMachine m(rec, pc.screen(), options);
        const DosRunResult r = m.run(probe());
        EXPECT_FALSE(r.ok()) << c.key;
        EXPECT_NE(r.failure.find(c.message), std::string::npos) << c.key << ": " << r.failure;
        EXPECT_NE(r.failure.find("(at 0FFF:"), std::string::npos) << c.key << ": names the place: " << r.failure;
    }
}

TEST(UnicornDifferential, ReportsTheFirstDifferingCallWithBothScreens) {
    // The probe is no viewer: it reads a key where the viewer asks for the
    // video mode.
    ScriptedPc setUp;
    setUp.pushKey(KeyEvent{0x2C, 'z'});
    // A document image with the probe's code in its block.
    std::vector<uint8_t> file = test::imageFile("x\n");
    // File offset 40h is loaded at 0100h, so a file offset is the address less C0h. The copy takes
    // the code for addresses 0100h up to 0F00h, 0E00h bytes, and leaves the document's header and
    // what follows the block as they were.
    const std::vector<uint8_t> code = probe();
    std::copy(code.begin() + 0x40, code.begin() + 0x0F00 - 0xC0, file.begin() + 0x40);
    const Verdict v = compareViewers(file, setUp);
    EXPECT_FALSE(v.agree);
    EXPECT_NE(v.report.find("The first call that differs:"), std::string::npos) << v.report;
    EXPECT_NE(v.report.find("0  C++:    readVideoMode() = 3"), std::string::npos) << v.report;
    // The line ends right after the brackets: the difference shows in the service itself, so the
    // block's call is reported before it has a result.
    EXPECT_NE(v.report.find("0  block:  readKey()\n"), std::string::npos) << v.report;
    EXPECT_NE(v.report.find("(C++ viewer | block)"), std::string::npos) << v.report;
    EXPECT_NE(v.report.find("  cursor: C++ (0, 0), block (0, 0)"), std::string::npos) << v.report;
}

TEST(UnicornDifferential, TellsTheOldStartCodeFromABlock) {
    std::vector<uint8_t> file = probe();
    // The probe passes although it is no viewer. Only the 14 bytes written over its entry below
    // turn the answer round.
    EXPECT_TRUE(carriesViewerBlock(file));
    // mov dx, message; mov ah, 09h; int 21h; mov ax, 4C00h; int 21h; int 20h
    const uint8_t oldStart[] = {0xBA, 0x93, 0x02, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21, 0xCD, 0x20};
    std::copy(std::begin(oldStart), std::end(oldStart), file.begin() + 0x40);
    EXPECT_FALSE(carriesViewerBlock(file));
}

}  // namespace
}  // namespace selfdoc::harness
