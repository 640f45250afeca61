// The real terminal front end on a fake terminal and a fake clock: keys as
// the terminal sends them, the BIOS clock, the waits, the colours chosen and
// what is sent on leaving.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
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

const std::string titlePush = "\x1b[22;0t", titlePop = "\x1b[23;0t";

// The status row cleared to light grey on blue, the cursor at its start;
// on 24 rows, where the status row is the terminal's last, the reader's
// title given back too.
std::string leaveScreenOf(int rows) {
    return "\x1b[r\x1b[" + std::to_string(rows) + ";1H\x1b[0;37;44m" + std::string(80, ' ') + "\r\x1b[0m\x1b[?25h" +
           (rows == 24 ? titlePop : "");
}
const std::string leaveScreen = leaveScreenOf(25);

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// On leaving, the status row is cleared and the cursor left at its start
// (the scrolling region set back to the whole screen, the colours reset and
// the cursor shown), then the modes found at start come back. A shell's
// prompt then lands on the cleared row, not over the last text line, and a
// new line from there scrolls the whole screen. A fatal signal writes the
// same; after the size notice, both end its line. On 24 rows the status row
// is the terminal's last, and the reader's title, saved once at the start
// before the title bar took its place, is given back.
TEST(TerminalPc, LeavingClearsTheStatusRowPutsTheCursorThereAndRestoresTheModes) {
    test::FakeClock unused;
    const struct termios found = test::FakeTerminal(unused).modes;  // as a shell leaves it
    for (int rows : {25, 24}) {
        SCOPED_TRACE(testing::Message() << rows << " rows");
        const int last = rows - 1;
        FakeRun run({}, 12 * 3600 * second, false, rows);
        run.terminal.sendAt(0, "\x1b[B");  // a one-line scroll: the region is set
        run.terminal.sendAt(100 * ms, "\x1b");
        std::string text = test::numberedLines(100);
        run.image = test::makeImage(text);
        run.viewer = std::make_unique<ViewerContext>(run.pc, *run.image);
        viewerMain(*run.viewer);
        run.pc.flush();
        EXPECT_EQ(run.terminal.leaveSequence, leaveScreenOf(rows));
        const size_t before = run.terminal.output.size();
        run.pc.finish();
        const std::string& out = run.terminal.output;
        EXPECT_EQ(out.substr(before), leaveScreenOf(rows));
        EXPECT_EQ(countOf(out, titlePush), rows == 24 ? 1u : 0u);
        EXPECT_EQ(countOf(out, titlePop), rows == 24 ? 1u : 0u);
        if (rows == 24) {
            EXPECT_LT(out.find(titlePush), out.find("\x1b]2;")) << "the reader's title saved before it is set";
        } else {
            EXPECT_EQ(out.find("\x1b]2;"), std::string::npos) << "the title bar shows on the top row";
        }
        EXPECT_EQ(run.pc.returnCode(), 0);
        EXPECT_EQ(run.terminal.modes.c_lflag, found.c_lflag);
        EXPECT_EQ(run.terminal.modes.c_iflag, found.c_iflag);
        EXPECT_EQ(run.terminal.modes.c_oflag, found.c_oflag);
        EXPECT_EQ(run.terminal.modeChanges.back(), TCSAFLUSH);
        EXPECT_FALSE(run.terminal.installed);

        test::VtermScreen screen(rows, 80);
        screen.feed(out);
        for (int c = 0; c < 80; ++c) {
            ASSERT_EQ(screen.cell(last, c).character, U' ') << c;
            ASSERT_EQ(screen.cell(last, c).foreground, 7) << c;
            ASSERT_EQ(screen.cell(last, c).background, 4) << c;
        }
        EXPECT_EQ(screen.cursorRow(), last);
        EXPECT_EQ(screen.cursorCol(), 0);
        EXPECT_EQ(screen.title(), rows == 24 ? "Test document" : "");
        const std::string lastLine = screen.rowText(last - 1), secondRow = screen.rowText(1);
        screen.feed("$ ls\r\n");
        EXPECT_EQ(screen.rowText(last - 2), lastLine) << "the prompt wrote over the last text line";
        EXPECT_EQ(screen.rowText(last - 1).substr(0, 5), "$ ls ");
        EXPECT_EQ(screen.rowText(0), secondRow) << "the whole screen scrolled";

        // A signal on a screen the viewer is still showing: the same bytes.
        FakeRun signalled({}, 12 * 3600 * second, false, rows);
        signalled.terminal.sendAt(0, "\x1b[6~");
        EXPECT_EQ(signalled.pc.readKey(), keys::pageDown);
        EXPECT_EQ(signalled.terminal.leaveSequence, leaveScreenOf(rows));
    }
}

// Resizes switch between the presentations, each painted whole: 25 rows
// show the title bar on the top row; 24 show the PC's rows 1-24 with the
// title bar as the terminal's title, the reader's saved on the way in and
// given back on the way out; fewer rows show the size notice. The leave
// sequence a signal would write follows each switch.
TEST(TerminalPc, ResizesSwitchBetweenTheTwentyFourAndTwentyFiveRowScreens) {
    FakeRun run;
    auto put = [&](int row, int col, std::string_view text, uint8_t attr) {
        for (char c : text) {
            run.pc.setCursor(static_cast<uint8_t>(row), static_cast<uint8_t>(col++));
            run.pc.writeCharAttr(static_cast<uint8_t>(c), attr, 1);
        }
    };
    put(0, 30, "Title bar", 0x70);
    put(1, 0, "Text", 0x1F);
    put(24, 0, "Status", 0x70);
    run.pc.setCursor(23, 0);
    const std::string notice = "selfdoc needs a terminal of 80x24 or more; this one is 80x23.";
    const std::string noticeLeave = "\x1b[0m\r\n\x1b[?25h";
    struct Step {
        int rows;
        std::string stack;        // what is sent to the title's stack: a push, a pop, or nothing
        std::string top, bottom;  // the start of the terminal's top and bottom rows
        std::string leave;
    };
    const Step steps[] = {
        {25, "", std::string(30, ' ') + "Title bar", "Status", leaveScreen},
        {24, titlePush, "Text", "Status", leaveScreenOf(24)},
        {25, titlePop, std::string(30, ' ') + "Title bar", "Status", leaveScreen},
        {24, titlePush, "Text", "Status", leaveScreenOf(24)},
        {23, titlePop, notice, "", noticeLeave},
        {24, titlePush, "Text", "Status", leaveScreenOf(24)},
    };
    test::VtermScreen screen(25, 80);
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "to " << step.rows << " rows");
        const size_t before = run.terminal.output.size();
        run.terminal.rows = step.rows;
        run.terminal.signalAt(run.clock.now(), SignalHooks::resized);
        (void)run.pc.checkKey();
        run.pc.flush();
        const std::string sent = run.terminal.output.substr(before);
        EXPECT_EQ(countOf(sent, titlePush), step.stack == titlePush ? 1u : 0u);
        EXPECT_EQ(countOf(sent, titlePop), step.stack == titlePop ? 1u : 0u);
        screen.resize(step.rows, 80);
        screen.feed(sent);
        EXPECT_EQ(screen.rowText(0).substr(0, step.top.size()), step.top);
        EXPECT_EQ(screen.rowText(step.rows - 1).substr(0, step.bottom.size()), step.bottom);
        if (step.rows == 24) {
            EXPECT_EQ(screen.title(), "Title bar");
            EXPECT_EQ(screen.cursorRow(), 22) << "PC row 23";
            EXPECT_GT(sent.find("\x1b]2;Title bar\a"), sent.find(titlePush)) << "the title set again, once saved";
        }
        EXPECT_EQ(run.terminal.leaveSequence, step.leave);
    }
    const size_t before = run.terminal.output.size();
    run.pc.finish();
    EXPECT_EQ(run.terminal.output.substr(before), leaveScreenOf(24));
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
// ended so that the prompt starts on a line of its own. The notice says the
// sizes that do (80x24 or more), and with too few rows the advice it was
// given (how tmux gives back its status line's row).
TEST(TerminalPc, EscAtTheSizeNoticeEndsWithStatusOneAndANewLine) {
    const std::string advice = "In the multiplexer, give back its row.";
    struct Case {
        int rows, cols;
        bool advised;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {23,
         80,
         false,
         {"selfdoc needs a terminal of 80x24 or more; this one is 80x23.",
          "Enlarge the window, or press Esc to quit."}},
        {23,
         80,
         true,
         {"selfdoc needs a terminal of 80x24 or more; this one is 80x23.", advice,
          "Enlarge the window, or press Esc to quit."}},
        {30,
         79,
         true,
         {"selfdoc needs a terminal of 80x24 or more; this one is 79x30.",
          "Enlarge the window, or press Esc to quit."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0]);
        test::FakeClock clock;
        test::FakeTerminal terminal(clock);
        terminal.rows = c.rows;
        terminal.cols = c.cols;
        TerminalPc pc(TerminalTraits{}, terminal, clock, terminal);
        if (c.advised) pc.adviseOnTooFewRows(advice);
        ASSERT_TRUE(pc.start());
        terminal.sendAt(0, "x");
        terminal.sendAt(100 * ms, "\x1b");
        const std::unique_ptr<DocumentImage> image = test::makeImage(test::numberedLines(30));
        ViewerContext viewer(pc, *image);
        viewerMain(viewer);
        pc.finish();
        EXPECT_EQ(pc.returnCode(), 1);
        EXPECT_EQ(terminal.leaveSequence, "\x1b[0m\r\n\x1b[?25h");
        EXPECT_EQ(terminal.output.find(titlePush), std::string::npos);
        test::VtermScreen screen(c.rows, c.cols);
        screen.feed(terminal.output);
        for (size_t k = 0; k < c.lines.size(); ++k)
            EXPECT_EQ(screen.rowText(static_cast<int>(k)).substr(0, c.lines[k].size()), c.lines[k]);
        EXPECT_EQ(screen.cursorRow(), static_cast<int>(c.lines.size()));
        EXPECT_EQ(screen.cursorCol(), 0);
    }

    // Once the window is large enough, the leave sequence is the screen's.
    FakeRun grown({}, 12 * 3600 * second, false, 23);
    grown.terminal.sendAt(0, "x");
    grown.terminal.signalAt(50 * ms, SignalHooks::resized);
    grown.terminal.sendAt(60 * ms, "\x1b");
    grown.clock.advanceTo(10 * ms);
    (void)grown.pc.checkKey();
    EXPECT_EQ(grown.terminal.leaveSequence, "\x1b[0m\r\n\x1b[?25h");
    grown.terminal.rows = 24;
    grown.view(test::numberedLines(30));
    EXPECT_EQ(grown.pc.returnCode(), 0);
    EXPECT_EQ(grown.terminal.leaveSequence, leaveScreenOf(24));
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

// The keyboard protocol's query goes out at start. A terminal that answers
// it gets the disambiguating flag pushed, popped on every way out (the end,
// a command, a stop) and pushed again on coming back, and its Esc
// (CSI 27 u) is the Esc key at once; Ctrl+C and Ctrl+Z as keys are the
// terminal's signals. One that answers only the device attributes keeps
// the escape delay, and nothing is pushed or popped.
TEST(TerminalPc, TheKeyboardProtocolIsPushedWhereTheTerminalAnswersAndPoppedOnEveryWayOut) {
    const std::string query = "\x1b[?u\x1b[c", push = "\x1b[>1u", pop = "\x1b[<u";
    for (bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answers" : "does not answer");
        FakeRun run;
        EXPECT_EQ(run.terminal.output.substr(0, query.size()), query);
        run.terminal.sendAt(1 * ms, std::string(answers ? "\x1b[?0u" : "") + "\x1b[?62;22c");
        run.terminal.sendAt(100 * ms, answers ? "\x1b[27u" : "\x1b");
        EXPECT_EQ(hex(run.pc.readKey()), hex(keys::esc));
        EXPECT_EQ(run.clock.now() - 100 * ms < 1 * ms, answers) << "Esc at once only in the protocol";
        EXPECT_EQ(run.pc.keyboardProtocol(), answers);
        EXPECT_EQ(countOf(run.terminal.output, push), answers ? 1u : 0u);
        EXPECT_EQ(run.terminal.leaveSequence.ends_with(pop), answers) << "what a fatal signal writes";

        // A command, then a stop.
        size_t atChild = 0, atStop = 0;
        run.terminal.onChild = [&] { atChild = run.terminal.output.size(); };
        run.pc.execute(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("/bin/true"), 9), {});
        ASSERT_GT(atChild, 0u);
        EXPECT_EQ(run.terminal.output.substr(atChild - pop.size(), pop.size()) == pop, answers);
        EXPECT_EQ(countOf(run.terminal.output, push), answers ? 2u : 0u);
        run.terminal.onStop = [&] { atStop = run.terminal.output.size(); };
        run.terminal.sendAt(200 * ms, answers ? "\x1b[122;5u" : "");
        run.terminal.signalAt(200 * ms, answers ? 0u : static_cast<unsigned>(SignalHooks::suspended));
        run.terminal.sendAt(300 * ms, answers ? "\x1b[99;5ux" : "x");
        EXPECT_EQ(hex(run.pc.readKey()), hex(KeyEvent{0x2D, 'x'}));
        ASSERT_EQ(run.terminal.stops, 1);
        EXPECT_EQ(run.terminal.output.substr(atStop - pop.size(), pop.size()) == pop, answers);
        EXPECT_EQ(countOf(run.terminal.output, push), answers ? 3u : 0u);
        const std::vector<int> typed = answers ? std::vector<int>{SIGTSTP, SIGINT} : std::vector<int>();
        EXPECT_EQ(run.terminal.typedSignals, typed);
        run.pc.finish();
        EXPECT_EQ(run.terminal.output.ends_with(pop), answers);
        EXPECT_EQ(countOf(run.terminal.output, pop), answers ? 3u : 0u);
    }
}

// Quitting before the terminal has answered waits for the answer (a
// bounded time), so that it does not reach the shell as typed text.
TEST(TerminalPc, LeavingAtOnceWaitsForTheTerminalsAnswer) {
    FakeRun run;
    run.terminal.sendAt(0, "\x1b[27u");
    run.terminal.sendAt(30 * ms, "\x1b[?0u\x1b[?62;22c");
    run.view(test::numberedLines(30));
    EXPECT_EQ(run.terminal.unread(), "");
    EXPECT_GE(run.clock.now(), 30 * ms);
    EXPECT_LT(run.clock.now(), 100 * ms);
    FakeRun silent;
    silent.view("");
    EXPECT_LE(silent.clock.now(), (TerminalPc::replyWaitMs + 1) * ms) << "a terminal that never answers";
}

// Ctrl+Z: the terminal is given back as on leaving (modes, scrolling
// region, colours, cursor, status row, and on 24 rows the reader's title),
// then the viewer stops; once it is continued, raw mode comes back and the
// whole screen is painted again over whatever the shell wrote meanwhile,
// the title saved and set again.
TEST(TerminalPc, ASuspendGivesTheTerminalBackAndTheResumeRepaintsIt) {
    test::FakeClock unused;
    const struct termios found = test::FakeTerminal(unused).modes;
    for (int rows : {25, 24}) {
        SCOPED_TRACE(testing::Message() << rows << " rows");
        const int top = 25 - rows;  // the PC row on the terminal's top row
        FakeRun run({}, 12 * 3600 * second, false, rows);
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
        test::VtermScreen screen(rows, 80);
        run.image = test::makeImage(test::numberedLines(100));
        run.viewer = std::make_unique<ViewerContext>(run.pc, *run.image);
        viewerMain(*run.viewer);
        run.pc.finish();

        ASSERT_EQ(run.terminal.stops, 1);
        const std::string& out = run.terminal.output;
        const std::string leave = leaveScreenOf(rows);
        EXPECT_EQ(out.substr(atStop - leave.size(), leave.size()), leave);
        EXPECT_EQ(stoppedModes.c_lflag, found.c_lflag);
        EXPECT_EQ(stoppedModes.c_iflag, found.c_iflag);
        EXPECT_TRUE(run.terminal.modes.c_lflag & ICANON) << "restored at the end";
        EXPECT_FALSE(restoringWhileStopped) << "a signal while stopped leaves the shell's terminal alone";

        screen.feed(out.substr(0, atStop));
        const std::string row5 = screen.rowText(5 - top);
        EXPECT_EQ(row5.substr(0, 8), "Line 29 ");
        screen.feed("\x1b[2J\x1b[5;1H[1]+  Stopped   selfdoc\r\n$ fg\r\n\x1b]2;shell\a");  // the shell
        const std::string resumed = out.substr(atStop);
        screen.feed(resumed);
        EXPECT_EQ(screen.rowText(5 - top).substr(0, 8), "Line 30 ") << "repainted whole, then Down";
        for (int r = 1; r < 24; ++r)
            EXPECT_EQ(screen.rowText(r - top).substr(0, 5), "Line ") << "row " << r << ": " << screen.rowText(r - top);
        EXPECT_EQ(run.viewer->state.topLine, 25);
        EXPECT_EQ(countOf(resumed, titlePush), rows == 24 ? 1u : 0u) << "the reader's title saved again";
        EXPECT_EQ(screen.title(), rows == 24 ? "Test document" : "shell");
    }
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

// A document read in code page 866: its text and the command question show
// its Cyrillic letters, and the command runs as the question showed it.
TEST(TerminalPc, ADocumentIsShownAskedAndRunInItsCodePage) {
    TerminalTraits traits;
    traits.codePage = *CodePage::numbered(866);
    FakeRun run(traits);
    run.terminal.sendAt(1 * second, "y");
    run.terminal.sendAt(2 * second, " ");
    run.terminal.sendAt(3 * second, "\x1b");
    run.view("\x8F\xE0\xA8\xA2\xA5\xE2 ~/X{echo \x8C\xA8\xE0}\n");  // in code page 866
    EXPECT_TRUE(rowShowed(run.terminal.output, 1, "\u041f\u0440\u0438\u0432\u0435\u0442 "));
    EXPECT_TRUE(rowShowed(run.terminal.output, 24, "Run \"echo \u041c\u0438\u0440\"?"));
    ASSERT_EQ(run.terminal.children.size(), 1u);
    EXPECT_EQ(run.terminal.children[0].back(), "echo \u041c\u0438\u0440");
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
