// The real terminal front end on a fake terminal and a fake clock: keys as
// the terminal sends them, the BIOS clock, the waits, the colours chosen and
// what is sent on leaving.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/terminal/terminal_pc.h"
#include "platform/terminal/terminfo_probe.h"
#include "support/fake_terminal.h"
#include "support/fixtures.h"
#include "support/vterm_screen.h"
#include "viewer/viewer.h"

namespace selfdoc {
namespace {

using test::ms;
using test::second;

// A TerminalPc on a fake terminal, started.
struct FakeRun {
    explicit FakeRun(TerminalTraits traits = {}, long long timeOfDayNs = 12 * 3600 * test::second)
        : clock(timeOfDayNs), terminal(clock), pc(traits, terminal, clock, terminal) {
        EXPECT_TRUE(pc.start());
    }
    // Shows the document on the fake terminal until the viewer ends.
    void view(std::string_view text) {
        image = test::makeImage(text);
        viewer = std::make_unique<Viewer>(pc, *image);
        viewerMain(*viewer);
        pc.finish();
    }
    test::FakeClock clock;
    test::FakeTerminal terminal;
    TerminalPc pc;
    std::unique_ptr<DocumentImage> image;
    std::unique_ptr<Viewer> viewer;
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
        const std::string what = std::string("--mono ") + (c.monoOption ? "on" : "off") + ", NO_COLOR " +
                                 (c.noColor ? "'" + std::string(c.noColor) + "'" : "unset");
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

// On leaving, the scrolling region goes back to the whole screen, the
// colours are reset and the cursor shown, then the modes found at start
// come back.
TEST(TerminalPc, LeavingSendsTheExitSequenceAndRestoresTheModes) {
    test::FakeClock unused;
    const struct termios found = test::FakeTerminal(unused).modes;  // as a shell leaves it
    FakeRun run;
    run.terminal.sendAt(0, "\x1b[B");  // a one-line scroll: the region is set
    run.terminal.sendAt(100 * ms, "\x1b");
    std::string text = test::numberedLines(100);
    run.image = test::makeImage(text);
    run.viewer = std::make_unique<Viewer>(run.pc, *run.image);
    viewerMain(*run.viewer);
    run.pc.flush();
    const size_t before = run.terminal.output.size();
    run.pc.finish();
    EXPECT_EQ(run.terminal.output.substr(before), "\x1b" "7\x1b[r\x1b" "8\x1b[0m\x1b[?25h");
    EXPECT_EQ(run.terminal.modes.c_lflag, found.c_lflag);
    EXPECT_EQ(run.terminal.modes.c_iflag, found.c_iflag);
    EXPECT_EQ(run.terminal.modes.c_oflag, found.c_oflag);
    EXPECT_EQ(run.terminal.modeChanges.back(), TCSAFLUSH);
    EXPECT_FALSE(run.terminal.installed);

    // As a terminal shows it: the status row cleared to light grey on blue,
    // the cursor at the start of row 24, and a new line at the bottom scrolls
    // the whole screen (the title goes), as the shell then needs.
    test::VtermScreen screen(25, 80);
    screen.feed(run.terminal.output);
    EXPECT_EQ(screen.cell(24, 0).background, 4);
    EXPECT_EQ(screen.cursorRow(), 23);
    EXPECT_EQ(screen.cursorCol(), 0);
    const std::string secondRow = screen.rowText(1);
    screen.feed("\x1b[25;1H\n");
    EXPECT_EQ(screen.rowText(0), secondRow);
}

}  // namespace
}  // namespace selfdoc
