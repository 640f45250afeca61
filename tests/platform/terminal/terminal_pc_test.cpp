// The real terminal front end on a fake terminal and a fake clock: keys as
// the terminal sends them, the BIOS clock, the waits, the colours chosen and
// what is sent on leaving.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/terminal/terminal_pc.h"
#include "platform/terminal/terminfo_probe.h"
#include "support/fake_terminal.h"
#include "support/fixtures.h"
#include "support/processes.h"
#include "support/vterm_screen.h"
#include "viewer/viewer.h"

namespace selfdoc {
namespace {

using test::ms;
using test::second;

// A TerminalPc on a fake terminal, started.
struct FakeRun {
    explicit FakeRun(TerminalTraits traits = {}, long long timeOfDayNs = 12 * 3600 * test::second, bool mouse = false,
                     int rows = 25)
        : clock(timeOfDayNs), terminal(clock), pc(traits, terminal, clock, terminal) {
        terminal.rows = rows;
        pc.useMouse(mouse);
        EXPECT_TRUE(pc.start());
    }
    // Shows the document on the fake terminal until the viewer ends.
    void view(std::string_view text, CommandPolicy policy = CommandPolicy::Ask) {
        image = test::makeImage(text);
        viewer = std::make_unique<ViewerContext>(pc, *image);
        viewer->commandPolicy = policy;
        viewerMain(*viewer);
        pc.finish();
    }
    test::FakeClock clock;
    test::FakeTerminal terminal;
    TerminalPc pc;
    std::unique_ptr<DocumentImage> image;
    std::unique_ptr<ViewerContext> viewer;
};

std::string hex(KeyEvent k) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X/%02X", k.scanCode, k.character);
    return buf;
}

TEST(TerminalPc, DecodesKeysAcrossTheEscapeDelay) {
    struct Case {
        const char* what;
        std::string first;
        long long laterAt;  // -1: nothing more
        std::string later;
        std::vector<KeyEvent> keys;
    };
    const KeyEvent altO{0x18, 0}, altX{0x2D, 0};
    const Case cases[] = {
        {"lone Esc", "\x1b", -1, "", {keys::esc}},
        {"Alt+X", "\x1bx", -1, "", {altX}},
        // ESC O begins the application cursor keys: held, then Alt+O when
        // nothing follows within the delay.
        {"Alt+O after the delay", "\x1bO", -1, "", {altO}},
        {"Alt+Shift+O then a key", "\x1bO", 100 * ms, "A", {altO, KeyEvent{0x1E, 'A'}}},
        {"ESC O A within the delay", "\x1bO", 10 * ms, "A", {keys::up}},
        {"Esc then a late [B", "\x1b", 100 * ms, "[B", {keys::esc, KeyEvent{0x1A, '['}, KeyEvent{0x30, 'B'}}},
    };
    for (const Case& c : cases) {
        FakeRun run;
        run.terminal.sendAt(0, c.first);
        if (c.laterAt >= 0) run.terminal.sendAt(c.laterAt, c.later);
        for (size_t i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ(hex(run.pc.readKey()), hex(c.keys[i])) << c.what << ", key " << i;
    }
}

// A keyboard flush drops every key already typed: those in the ring, the
// bytes the decoder holds (a lone Esc within its delay) and what the
// terminal has sent that was not read; a key typed afterwards is read.
TEST(TerminalPc, FlushingTheKeyboardDropsEveryKeyAlreadyTyped) {
    FakeRun run;
    run.terminal.sendAt(0, "ab\x1b");
    EXPECT_EQ(run.pc.checkKey(), (KeyEvent{0x1E, 'a'}));  // a and b in the ring, Esc held
    run.terminal.sendAt(1 * ms, "cd");
    run.clock.advanceTo(2 * ms);
    run.terminal.sendAt(50 * ms, "y");
    run.pc.flushKeyboard();
    EXPECT_EQ(run.terminal.unread(), "");
    EXPECT_EQ(hex(run.pc.readKey()), hex(KeyEvent{0x15, 'y'}));
}

// A paste or a burst of keys in one write is carried out whole and in
// order: the ring holds fifteen, the rest wait in the decoder or the
// terminal, and no read waits while whole keys are held.
TEST(TerminalPc, ABurstOfKeysIsReadWholeAndInOrder) {
    FakeRun run;
    std::string burst;
    for (int i = 0; i < 300; ++i) burst += static_cast<char>('a' + i % 26);
    for (int i = 0; i < 100; ++i) burst += "\x1b[B";
    run.terminal.sendAt(0, burst + "\x1b");
    for (int i = 0; i < 300; ++i) {
        KeyEvent k = run.pc.readKey();
        ASSERT_EQ(k.character, 'a' + i % 26) << "key " << i;
    }
    for (int i = 0; i < 100; ++i) ASSERT_EQ(hex(run.pc.readKey()), hex(keys::down)) << "Down " << i;
    EXPECT_EQ(hex(run.pc.readKey()), hex(keys::esc));
    EXPECT_FALSE(run.pc.hungUp()) << "a read waited for more with keys at hand";

    // Forty keys the decoder takes in one read: once the ring has given its
    // fifteen, the rest come without a wait for the terminal's next byte.
    FakeRun held;
    held.terminal.sendAt(0, std::string(40, 'q'));
    held.terminal.sendAt(1 * second, "\x1b");
    for (int i = 0; i < 40; ++i) ASSERT_EQ(held.pc.readKey().character, 'q') << "key " << i;
    EXPECT_LT(held.clock.now(), 1 * second) << "a read waited with whole keys in the decoder";
}

TEST(TerminalPc, TwoHundredDownKeysInOneWriteMoveTwoHundredLines) {
    FakeRun run;
    std::string downs;
    for (int i = 0; i < 200; ++i) downs += "\x1b[B";
    run.terminal.sendAt(0, downs);
    run.terminal.sendAt(1 * second, "\x1b");
    run.view(test::numberedLines(400));
    EXPECT_EQ(run.viewer->state.topLine, 200);
    EXPECT_FALSE(run.pc.hungUp());
}

// The hang-up signal ends a wait for a key: from then on every key is Esc,
// so the viewer leaves by its own way out.
TEST(TerminalPc, AHangUpEndsTheWaitForAKey) {
    FakeRun run;
    run.terminal.signalAt(1 * second, SignalHooks::hungUp);
    run.terminal.sendAt(5 * second, "x");
    EXPECT_EQ(hex(run.pc.readKey()), hex(keys::esc));
    EXPECT_TRUE(run.pc.hungUp());
    EXPECT_LT(run.clock.now(), 2 * second);
}

// 1,193,180 / 65,536 ticks a second since local midnight.
TEST(TerminalPc, CountsBiosTicksSinceLocalMidnight) {
    struct Case {
        long long timeOfDayNs;
        uint32_t ticks;
    };
    const Case cases[] = {
        {0, 0},
        {1 * second, 18},
        {3600 * second, 65543},
        {43200 * second, 786520},
        {86399 * second + 500 * ms, 1573030},
    };
    for (const Case& c : cases) {
        FakeRun run({}, c.timeOfDayNs);
        EXPECT_EQ(run.pc.readTicks(), c.ticks) << c.timeOfDayNs / ms << " ms";
    }
    // A reading right after one that gave the same tick sleeps until the next.
    FakeRun run({}, 0);
    EXPECT_EQ(run.pc.readTicks(), 0u);
    const long long before = run.clock.now();
    EXPECT_EQ(run.pc.readTicks(), 1u);
    EXPECT_NEAR(static_cast<double>(run.clock.now() - before), 54.9 * ms, 0.1 * ms);
}

// An Esc pressed while auto-scroll waits for its step acts right after
// that step, as any key does, not a step later: the wait reads it, so its
// escape delay has passed by then, and it acts at the step. Steps come every 8 ticks (0.44 s) from
// midnight; Ctrl+S at 0.1 s, Esc at 1.1 s, 0.22 s before the third step.
TEST(TerminalPc, EscDuringTheAutoScrollWaitActsAfterTheNextStep) {
    FakeRun run({}, 0);
    run.terminal.sendAt(100 * ms, "\x13");
    run.terminal.sendAt(1100 * ms, "\x1b");
    run.view(test::numberedLines(100));
    EXPECT_EQ(run.viewer->state.topLine, 3);
    // At the step (1318 ms), with no escape delay still to run from there.
    EXPECT_LT(run.clock.now(), 1330 * ms) << "the viewer ended at " << run.clock.now() / ms << " ms";
}

// "~/W" waits for a key typed once its line is drawn: an Esc typed before,
// still held by the decoder for its delay, is thrown away with the rest.
TEST(TerminalPc, WaitDiscardsAnEscTypedBeforeItsLine) {
    FakeRun run;
    run.terminal.sendAt(0, "\x1b");
    run.terminal.sendAt(1 * second, "x");
    run.terminal.sendAt(2 * second, "\x1b");
    run.view("Wait here~/W and go on\n" + test::numberedLines(5));
    EXPECT_GE(run.clock.now(), 2 * second) << "the early Esc ended the viewer";
}

// Waiting loops sleep between polls: over a simulated minute of auto-scroll,
// and of a paused scroll, the viewer looks at the clock and the keyboard
// about once a tick (18.2 a second), where a loop that spins looks tens of
// thousands of times.
TEST(TerminalPc, WaitingLoopsSleepBetweenPolls) {
    struct Case {
        const char* what;
        std::string keys;  // sent at 0.1 s; Esc at 60.1 s
    };
    for (const Case& c : {Case{"auto-scroll", "\x13"}, Case{"paused", "\x13 "}}) {
        FakeRun run;
        run.terminal.sendAt(100 * ms, c.keys);
        run.terminal.sendAt(60100 * ms, "\x1b");
        run.view(test::numberedLines(3000));
        const long long looks = run.clock.readings + run.terminal.waits;
        EXPECT_LT(looks, 5000) << c.what;
        EXPECT_GE(run.clock.now(), 60 * second) << c.what;
        if (c.keys == "\x13")
            EXPECT_GT(run.viewer->state.topLine, 100) << "the view scrolled";
        else
            EXPECT_LT(run.viewer->state.topLine, 3) << "the scroll paused";
    }
}

// Monochrome from --mono, from NO_COLOR set and not empty, or from a
// terminal without colours; the PC then is a monochrome adapter.
TEST(TerminalPc, MonoAndNoColorShowTheMonochromeAdapter) {
    struct Case {
        bool monoOption;
        const char* noColor;
        bool terminalMono;
        bool mono;
    };
    const Case cases[] = {
        {false, nullptr, false, false}, {true, nullptr, false, true}, {false, "1", false, true},
        {false, "", false, false},      {false, nullptr, true, true},
    };
    for (const Case& c : cases) {
        TerminalTraits traits;
        traits.monochrome = c.terminalMono;
        chooseColours(traits, c.monoOption, c.noColor);
        std::string what = std::string("--mono ") + (c.monoOption ? "on" : "off") + ", NO_COLOR ";
        if (c.noColor)
            what.append("'").append(c.noColor).append("'");
        else
            what += "unset";
        FakeRun run(traits);
        EXPECT_EQ(run.pc.readVideoMode(), c.mono ? 7 : 3) << what;
        run.pc.setCursor(0, 0);
        run.pc.writeCharAttr('A', 0x1F, 1);
        run.pc.flush();
        // Bright white on blue: colours, or the plain bright text of mono.
        EXPECT_EQ(run.terminal.output.find("97;44mA") != std::string::npos, !c.mono) << what;
        EXPECT_EQ(run.terminal.output.find("\x1b[0;1mA") != std::string::npos, c.mono) << what;
    }
}

// The status row cleared to light grey on blue, the cursor at its start.
const std::string leaveScreen = "\x1b[r\x1b[25;1H\x1b[0;37;44m" + std::string(80, ' ') + "\r\x1b[0m\x1b[?25h";

// On leaving, the status row is cleared and the cursor left at its start
// (the scrolling region set back to the whole screen, the colours reset and
// the cursor shown), then the modes found at start come back. A shell's
// prompt then lands on the cleared row, not over the last text line, and a
// new line from there scrolls the whole screen. A fatal signal writes the
// same; after the size notice, both end its line.
TEST(TerminalPc, LeavingClearsTheStatusRowPutsTheCursorThereAndRestoresTheModes) {
    test::FakeClock unused;
    const struct termios found = test::FakeTerminal(unused).modes;  // as a shell leaves it
    FakeRun run;
    run.terminal.sendAt(0, "\x1b[B");  // a one-line scroll: the region is set
    run.terminal.sendAt(100 * ms, "\x1b");
    std::string text = test::numberedLines(100);
    run.image = test::makeImage(text);
    run.viewer = std::make_unique<ViewerContext>(run.pc, *run.image);
    viewerMain(*run.viewer);
    run.pc.flush();
    EXPECT_EQ(run.terminal.leaveSequence, leaveScreen);
    const size_t before = run.terminal.output.size();
    run.pc.finish();
    EXPECT_EQ(run.terminal.output.substr(before), leaveScreen);
    EXPECT_EQ(run.pc.returnCode(), 0);
    EXPECT_EQ(run.terminal.modes.c_lflag, found.c_lflag);
    EXPECT_EQ(run.terminal.modes.c_iflag, found.c_iflag);
    EXPECT_EQ(run.terminal.modes.c_oflag, found.c_oflag);
    EXPECT_EQ(run.terminal.modeChanges.back(), TCSAFLUSH);
    EXPECT_FALSE(run.terminal.installed);

    test::VtermScreen screen(25, 80);
    screen.feed(run.terminal.output);
    for (int c = 0; c < 80; ++c) {
        ASSERT_EQ(screen.cell(24, c).character, U' ') << c;
        ASSERT_EQ(screen.cell(24, c).foreground, 7) << c;
        ASSERT_EQ(screen.cell(24, c).background, 4) << c;
    }
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorCol(), 0);
    const std::string lastLine = screen.rowText(23), secondRow = screen.rowText(1);
    screen.feed("$ ls\r\n");
    EXPECT_EQ(screen.rowText(22), lastLine) << "the prompt wrote over the last text line";
    EXPECT_EQ(screen.rowText(23).substr(0, 5), "$ ls ");
    EXPECT_EQ(screen.rowText(0), secondRow) << "the whole screen scrolled";

    // A signal on a screen the viewer is still showing: the same bytes.
    FakeRun signalled;
    signalled.terminal.sendAt(0, "\x1b[6~");
    EXPECT_EQ(signalled.pc.readKey(), keys::pageDown);
    EXPECT_EQ(signalled.terminal.leaveSequence, leaveScreen);
}

// A document that quits on its first page ends before it ever waits for a
// key: what it drew still reaches the terminal, which keeps it.
TEST(TerminalPc, WhatADocumentDrewBeforeItQuitsStaysOnTheTerminal) {
    FakeRun run;
    run.view("Hello~/Q\n");
    test::VtermScreen screen(25, 80);
    screen.feed(run.terminal.output);
    EXPECT_EQ(screen.rowText(1).substr(0, 6), "Hello ");
    EXPECT_EQ(run.pc.returnCode(), 0);
}

// Esc at the size notice gives up: status 1, and the notice's last line is
// ended so that the prompt starts on a line of its own.
TEST(TerminalPc, EscAtTheSizeNoticeEndsWithStatusOneAndANewLine) {
    FakeRun run({}, 12 * 3600 * second, false, 24);
    run.terminal.sendAt(0, "x");
    run.terminal.sendAt(100 * ms, "\x1b");
    run.view(test::numberedLines(30));
    EXPECT_EQ(run.pc.returnCode(), 1);
    EXPECT_EQ(run.terminal.leaveSequence, "\x1b[0m\r\n\x1b[?25h");
    test::VtermScreen screen(24, 80);
    screen.feed(run.terminal.output);
    EXPECT_EQ(screen.rowText(0).substr(0, 51), "selfdoc needs an 80x25 terminal; this one is 80x24.");
    EXPECT_EQ(screen.rowText(1).substr(0, 41), "Enlarge the window, or press Esc to quit.");
    EXPECT_EQ(screen.cursorRow(), 2);
    EXPECT_EQ(screen.cursorCol(), 0);

    // Once the window is large enough, the leave sequence is the screen's.
    FakeRun grown({}, 12 * 3600 * second, false, 24);
    grown.terminal.sendAt(0, "x");
    grown.terminal.signalAt(50 * ms, SignalHooks::resized);
    grown.terminal.sendAt(60 * ms, "\x1b");
    grown.clock.advanceTo(10 * ms);
    (void)grown.pc.checkKey();
    EXPECT_EQ(grown.terminal.leaveSequence, "\x1b[0m\r\n\x1b[?25h");
    grown.terminal.rows = 25;
    grown.view(test::numberedLines(30));
    EXPECT_EQ(grown.pc.returnCode(), 0);
    EXPECT_EQ(grown.terminal.leaveSequence, leaveScreen);
}

// The terminal's signal characters: only Ctrl+C (interrupt) and Ctrl+Z
// (suspend). Quit and the rest are off, so Ctrl+\ stays a key; flow control
// stays off, so Ctrl+S and Ctrl+Q reach the viewer.
TEST(TerminalPc, OnlyCtrlCAndCtrlZAreTheTerminals) {
    FakeRun run;
    const struct termios& raw = run.terminal.modes;
    EXPECT_TRUE(raw.c_lflag & ISIG);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | IEXTEN));
    EXPECT_FALSE(raw.c_iflag & (IXON | IXOFF | ICRNL));
    EXPECT_EQ(raw.c_cc[VINTR], 0x03);
    EXPECT_EQ(raw.c_cc[VSUSP], 0x1A);
    for (int cc : {VQUIT, VERASE, VKILL, VEOF, VSTART, VSTOP, VLNEXT, VWERASE, VREPRINT, VDISCARD, VEOL, VEOL2})
        EXPECT_EQ(raw.c_cc[cc], _POSIX_VDISABLE) << "c_cc[" << cc << "]";
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    run.terminal.sendAt(0, "\x1c\x13\x11");
    EXPECT_EQ(hex(run.pc.readKey()), hex(KeyEvent{0x2B, 0x1C}));
    EXPECT_EQ(hex(run.pc.readKey()), hex(KeyEvent{0x1F, 0x13}));
    EXPECT_EQ(hex(run.pc.readKey()), hex(KeyEvent{0x10, 0x11}));
}

// Ctrl+Z: the terminal is given back as on leaving (modes, scrolling
// region, colours, cursor, status row), then the viewer stops; once it is
// continued, raw mode comes back and the whole screen is painted again
// over whatever the shell wrote meanwhile.
TEST(TerminalPc, ASuspendGivesTheTerminalBackAndTheResumeRepaintsIt) {
    FakeRun run;
    test::FakeClock unused;
    const struct termios found = test::FakeTerminal(unused).modes;
    run.terminal.sendAt(0, "\x1b[6~\x1b[B");
    run.terminal.signalAt(1 * second, SignalHooks::suspended);
    run.terminal.sendAt(2 * second, "\x1b[B");
    run.terminal.sendAt(3 * second, "\x1b");
    size_t atStop = 0;
    struct termios stoppedModes {};
    bool restoringWhileStopped = true;
    run.terminal.onStop = [&] {
        atStop = run.terminal.output.size();
        stoppedModes = run.terminal.modes;
        restoringWhileStopped = run.terminal.restoring;
    };
    test::VtermScreen screen(25, 80);
    run.image = test::makeImage(test::numberedLines(100));
    run.viewer = std::make_unique<ViewerContext>(run.pc, *run.image);
    viewerMain(*run.viewer);
    run.pc.finish();

    ASSERT_EQ(run.terminal.stops, 1);
    const std::string& out = run.terminal.output;
    EXPECT_EQ(out.substr(atStop - leaveScreen.size(), leaveScreen.size()), leaveScreen);
    EXPECT_EQ(stoppedModes.c_lflag, found.c_lflag);
    EXPECT_EQ(stoppedModes.c_iflag, found.c_iflag);
    EXPECT_TRUE(run.terminal.modes.c_lflag & ICANON) << "restored at the end";
    EXPECT_FALSE(restoringWhileStopped) << "a signal while stopped leaves the shell's terminal alone";

    screen.feed(out.substr(0, atStop));
    const std::string row5 = screen.rowText(5);
    EXPECT_EQ(row5.substr(0, 8), "Line 29 ");
    screen.feed("\x1b[2J\x1b[5;1H[1]+  Stopped   selfdoc\r\n$ fg\r\n");  // the shell
    screen.feed(out.substr(atStop));
    EXPECT_EQ(screen.rowText(5).substr(0, 8), "Line 30 ") << "repainted whole, then Down";
    for (int r = 1; r < 24; ++r)
        EXPECT_EQ(screen.rowText(r).substr(0, 5), "Line ") << "row " << r << ": " << screen.rowText(r);
    EXPECT_EQ(run.viewer->state.topLine, 25);
}

// A suspend during the auto-scroll's wait for its step (8 ticks here, up
// to 256) is carried out at once, not at the step.
TEST(TerminalPc, ASuspendDuringTheAutoScrollWaitStopsAtOnce) {
    FakeRun run({}, 0);
    run.terminal.sendAt(100 * ms, "\x13");
    run.terminal.signalAt(1100 * ms, SignalHooks::suspended);
    run.terminal.sendAt(2 * second, "\x1b");
    long long stoppedAt = -1;
    run.terminal.onStop = [&] { stoppedAt = run.clock.now(); };
    run.view(test::numberedLines(100));
    ASSERT_EQ(run.terminal.stops, 1);
    EXPECT_LT(stoppedAt, 1160 * ms) << "stopped at " << stoppedAt / ms << " ms; the step was at 1318 ms";
}

// SIGTERM (or another ending signal) while a command runs: the child gets
// it and is waited for; then the viewer leaves by its own way out (no
// further command runs, the status row is cleared, the terminal restored)
// and ends by the signal.
TEST(TerminalPc, AnEndingSignalDuringACommandEndsTheViewerAfterIt) {
    FakeRun run;
    run.terminal.onChild = [&] { run.terminal.signalAt(run.clock.now(), SignalHooks::ended); };
    run.terminal.sendAt(10 * second, "\x1b");  // never needed
    run.view("~/X{echo one}~/X{echo two}\n" + test::numberedLines(30), CommandPolicy::Run);
    ASSERT_EQ(run.terminal.children.size(), 1u);
    EXPECT_EQ(run.terminal.children[0].back(), "echo one");
    EXPECT_TRUE(run.pc.ending());
    EXPECT_TRUE(run.terminal.endedBySignal);
    EXPECT_LT(run.clock.now(), 10 * second);
    EXPECT_TRUE(run.terminal.modes.c_lflag & ICANON);
    const std::string& out = run.terminal.output;
    EXPECT_EQ(out.substr(out.size() - leaveScreen.size()), leaveScreen);

    FakeRun quiet;  // no signal: nothing ends by one
    quiet.terminal.sendAt(0, "\x1b");
    quiet.view(test::numberedLines(30));
    EXPECT_FALSE(quiet.terminal.endedBySignal);
}

// Whether the row ever showed the text while the output was drawn: fed a
// byte at a time, since a message that a key takes away is drawn over at
// once.
bool rowShowed(const std::string& output, int row, const std::string& text) {
    test::VtermScreen screen(25, 80);
    for (char c : output) {
        screen.feed(std::string_view(&c, 1));
        if (c == text.back() && screen.rowText(row).find(text) != std::string::npos) return true;
    }
    return false;
}

// T onto the document's own file, by its name or a link to it, onto a
// terminal or onto a FIFO nothing reads: nothing is written, and the status
// row says why until a key, as for any name that cannot be opened.
TEST(TerminalPc, TSaysOnTheStatusRowWhyANameIsRefused) {
    const std::string dir = test::makeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string doc = dir + "/doc.sdoc";
    test::writeFile(doc, "the document's file");
    ASSERT_EQ(symlink("doc.sdoc", (dir + "/link").c_str()), 0);
    ASSERT_EQ(link(doc.c_str(), (dir + "/hard").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    struct stat st {};
    ASSERT_EQ(stat(doc.c_str(), &st), 0);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    struct Case {
        std::string name, reason;
    };
    const Case cases[] = {
        {doc, "it is the document itself"},           {dir + "/link", "it is the document itself"},
        {dir + "/hard", "it is the document itself"}, {ptsname(master), "it is a terminal"},
        {dir + "/fifo", "nothing reads it"},
    };
    for (const Case& c : cases) {
        FakeRun run;
        run.pc.protectFile(identityOf(st));
        run.terminal.sendAt(0, "t" + c.name + "\r");
        run.terminal.sendAt(1 * second, "\x1b");  // takes the message away
        run.terminal.sendAt(2 * second, "\x1b");
        run.view("Shown\n");
        EXPECT_TRUE(rowShowed(run.terminal.output, 24, "Cannot open " + c.name + ": " + c.reason)) << c.name;
        EXPECT_EQ(test::readFile(doc), "the document's file") << c.name;
    }
    close(master);
    std::filesystem::remove_all(dir);
}

// --mouse: reporting (SGR, button presses) is on while the viewer has the
// terminal, off while a command runs, while stopped and on every way out;
// the wheel moves three lines a notch and clicks never reach the viewer.
TEST(TerminalPc, MouseReportingIsOnOnlyWhileTheViewerHasTheTerminal) {
    const std::string on = "\x1b[?1000h\x1b[?1006h", off = "\x1b[?1006l\x1b[?1000l";
    FakeRun run({}, 12 * 3600 * second, true);
    EXPECT_EQ(run.terminal.output.rfind(on), 0u);
    EXPECT_EQ(run.terminal.leaveSequence, leaveScreen + off);
    run.terminal.sendAt(0, "\x1b[<65;10;5M\x1b[<0;10;5M\x1b[<0;10;5m");  // wheel down, a click
    run.terminal.sendAt(1 * second, "\x1b[<64;10;5M\x1b[M`!!");          // up twice, the second in X10
    run.terminal.sendAt(2 * second, "~");                                // no key: nothing happens
    run.terminal.signalAt(3 * second, SignalHooks::suspended);
    run.terminal.sendAt(4 * second, "\x1b[<65;10;5M");
    run.terminal.sendAt(5 * second, "\x1b");
    std::string atStop;
    run.terminal.onStop = [&] { atStop = run.terminal.output; };
    run.image = test::makeImage(test::numberedLines(100));
    run.viewer = std::make_unique<ViewerContext>(run.pc, *run.image);
    viewerMain(*run.viewer);
    EXPECT_EQ(run.viewer->state.topLine, 3) << "down 3, up 3, up 3 (to the top), down 3";
    run.pc.finish();
    EXPECT_EQ(atStop.substr(atStop.size() - off.size()), off);
    EXPECT_EQ(run.terminal.output.find(on, atStop.size()), atStop.size()) << "on again after the stop";
    const std::string& out = run.terminal.output;
    EXPECT_EQ(out.substr(out.size() - off.size()), off);

    // Around a command.
    FakeRun command({}, 12 * 3600 * second, true);
    size_t atChild = 0;
    command.terminal.onChild = [&] { atChild = command.terminal.output.size(); };
    command.terminal.sendAt(1 * second, "y");  // once the question is up
    command.terminal.sendAt(2 * second, " ");
    command.terminal.sendAt(3 * second, "\x1b");
    command.view("~/X{echo hi}\n" + test::numberedLines(30));
    ASSERT_EQ(command.terminal.children.size(), 1u);
    const std::string before = command.terminal.output.substr(0, atChild);
    EXPECT_EQ(before.substr(before.size() - off.size()), off);
    EXPECT_EQ(command.terminal.output.find(on, atChild), atChild) << "on again after the command";

    // Off by default: never asked for.
    FakeRun plain;
    plain.terminal.sendAt(0, "\x1b");
    plain.view(test::numberedLines(30));
    EXPECT_EQ(plain.terminal.output.find("\x1b[?1000"), std::string::npos);
}

}  // namespace
}  // namespace selfdoc
