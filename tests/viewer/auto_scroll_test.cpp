// Auto-scroll on the scripted clock: every reading of the clock is a tick
// later, and the ticks of the window's scrolls show when each step came.
#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace selfdoc {
namespace {

using test::ScriptedViewer;
namespace keys = test::keys;

using Ticks = std::vector<uint32_t>;

std::string withLine(int lines, int at, const std::string& text) {
    std::string s;
    for (int i = 0; i < lines; ++i) s += (i == at ? text : "Line " + std::to_string(i + 1)) + "\n";
    return s;
}

// Both ends are included: range(16, 30, 1) gives 15 ticks, and range(8, 56, 8) gives 7.
Ticks range(uint32_t from, uint32_t to, uint32_t step) {
    Ticks t;
    for (uint32_t k = from; k <= to; k += step) t.push_back(k);
    return t;
}

Ticks concat(Ticks a, const Ticks& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// n presses of a key at tick 10, then Esc at tick esc.
std::vector<std::pair<uint32_t, KeyEvent>> presses(int n, KeyEvent key, uint32_t esc) {
    std::vector<std::pair<uint32_t, KeyEvent>> timed(static_cast<size_t>(n), {10, key});
    timed.emplace_back(esc, keys::esc);
    return timed;
}

TEST(AutoScroll, StepsOnTheBoundariesOfItsPeriod) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, KeyEvent>> timed;
        Ticks steps;
    };
    const Case cases[] = {
        {"eight ticks to start with", {{30, keys::esc}}, {8, 16, 24, 32}},
        {"three Inserts give one tick",
         {{10, keys::insert}, {10, keys::insert}, {10, keys::insert}, {30, keys::esc}},
         concat({8}, range(16, 30, 1))},
        {"a fourth Insert changes nothing",
         {{10, keys::insert}, {10, keys::insert}, {10, keys::insert}, {10, keys::insert}, {30, keys::esc}},
         concat({8}, range(16, 30, 1))},
        // The period stays at its fastest and slowest whatever number of
        // presses come after: a shift that let the mask run to 0 would wait
        // for the clock's high word, an hour.
        {"twenty Inserts stay at one tick", presses(20, keys::insert, 30), concat({8}, range(16, 30, 1))},
        {"twenty Deletes stay at 256", presses(20, keys::del, 600), {8, 16, 256, 512, 768}},
        {"one Insert gives four", {{10, keys::insert}, {30, keys::esc}}, {8, 16, 20, 24, 28, 32}},
        {"five Deletes give 256",
         {{10, keys::del}, {10, keys::del}, {10, keys::del}, {10, keys::del}, {10, keys::del}, {600, keys::esc}},
         {8, 16, 256, 512, 768}},
        {"a sixth Delete changes nothing",
         {{10, keys::del},
          {10, keys::del},
          {10, keys::del},
          {10, keys::del},
          {10, keys::del},
          {10, keys::del},
          {600, keys::esc}},
         {8, 16, 256, 512, 768}},
        {"Space, then Space resumes at the next boundary",
         {{20, keys::space}, {50, keys::space}, {70, keys::esc}},
         {8, 16, 24, 56, 64, 72}},
        {"Space, then Esc stops and quits", {{20, keys::space}, {50, keys::esc}}, {8, 16, 24}},
    };
    for (const Case& c : cases) {
        ScriptedViewer v(test::numberedLines(300));
        v.pc->pushKey(keys::ctrlS);
        for (auto [at, key] : c.timed) v.pc->pushKeyAt(at, key);
        v.runToEnd();
        EXPECT_EQ(v.pc->windowScrollTicks(), c.steps) << c.name;
        EXPECT_TRUE(v.pc->terminated()) << c.name;
        EXPECT_FALSE(v.pc->waitingScreen()) << c.name << ": the timed Esc ended it";
        EXPECT_EQ(v.viewer->state.topLine, static_cast<int>(c.steps.size())) << c.name;
    }
}

TEST(AutoScroll, AStoppingKeyActsAfterTheStep) {
    // Down pressed during the wait for the step at 16: the step comes, then Down moves a line.
    ScriptedViewer v(test::numberedLines(300));
    v.pc->pushKey(keys::ctrlS);
    v.pc->pushKeyAt(12, keys::down);
    v.run();
    // The second 16 is the scroll made by Down itself: it is handled at the same tick as the step
    // it waited for.
    EXPECT_EQ(v.pc->windowScrollTicks(), (Ticks{8, 16, 16}));
    EXPECT_EQ(v.viewer->state.topLine, 3);
    // Columns 63 to 70 of the status row hold the row counter, which counts from 1: topLine 3
    // shows as 0004.
    EXPECT_EQ(v.row(24).substr(63, 8), "Row=0004");

    // Space, then Insert: the scroll stops and the Insert means nothing to the viewer.
    ScriptedViewer i(test::numberedLines(300));
    i.pc->pushKey(keys::ctrlS);
    i.pc->pushKeyAt(20, keys::space);
    i.pc->pushKeyAt(50, keys::insert);
    i.run();
    EXPECT_EQ(i.pc->windowScrollTicks(), (Ticks{8, 16, 24}));
    EXPECT_EQ(i.viewer->state.topLine, 3);
    EXPECT_EQ(i.row(24).substr(63, 8), "Row=0004") << "the stop refreshes the counter";
    EXPECT_EQ(i.viewer->state.scrollMode, 0);
}

// The action is queued behind the x, so it sees the status row after the stop. Steps at 8, 16, 24,
// 32 and 40 make topLine 5, which the counter shows as 0006.
TEST(AutoScroll, TheCounterWaitsForTheScrollToStop) {
    ScriptedViewer v(test::numberedLines(300));
    v.pc->pushKey(keys::ctrlS);
    std::string counter;
    v.pc->pushKeyAt(40, keys::keyX);
    v.pc->pushAction([&](ScriptedPc& pc) {
        counter.clear();  // the block's run reads it too
        for (int c = 63; c < 71; ++c) counter += static_cast<char>(pc.screen().at(24, c).character);
    });
    v.run();
    EXPECT_EQ(counter, "Row=0006") << "refreshed once, when x stopped the scroll";
}

TEST(AutoScroll, ForwardIdlesOnTheLastPage) {
    ScriptedViewer v(test::numberedLines(30));
    v.pc->pushKey(keys::altS);
    v.pc->pushKeyAt(500, keys::esc);
    v.runToEnd();
    EXPECT_EQ(v.pc->windowScrollTicks(), range(8, 56, 8)) << "seven steps to the last page";
    EXPECT_EQ(v.viewer->state.topLine, 7);
    EXPECT_GE(v.pc->ticks(), 500u) << "and it went on until the key";
}

TEST(AutoScroll, BackwardHandsBackAtTheTop) {
    // U at line 0: back to reading keys within one period, the counter left alone.
    ScriptedViewer v(test::numberedLines(60));
    v.pc->pushKey(keys::keyU);
    uint32_t handedBack = 0;
    v.pc->pushAction([&](ScriptedPc& pc) { handedBack = pc.ticks(); });
    v.run();
    EXPECT_EQ(handedBack, 8u);
    EXPECT_TRUE(v.pc->windowScrollTicks().empty());

    // From line 2: two steps, and the step that finds line 0 comes a period later.
    ScriptedViewer b(test::numberedLines(60));
    b.pc->pushKeys({keys::down, keys::down});
    b.pc->pushKey(keys::keyU);
    b.pc->pushAction([&](ScriptedPc& pc) { handedBack = pc.ticks(); });
    b.run();
    EXPECT_EQ(b.viewer->state.topLine, 0);
    EXPECT_EQ(handedBack, 24u);
    EXPECT_EQ(b.row(24).substr(63, 8), "Row=0003") << "the counter still shows where the scroll began";
}

TEST(AutoScroll, MarkupSteersTheScroll) {
    // Line 30 comes in at the bottom with the step that makes topLine 8 (tick 64).
    ScriptedViewer back(withLine(100, 30, "~/B back"));
    back.pc->pushKey(keys::ctrlS);
    back.pc->pushKeyAt(10, keys::del);  // forward at 16 ticks
    back.pc->pushKeyAt(400, keys::esc);
    back.runToEnd();
    Ticks forward = {8, 16, 32, 48, 64, 80, 96, 112};
    EXPECT_EQ(Ticks(back.pc->windowScrollTicks().begin(), back.pc->windowScrollTicks().begin() + 8), forward);
    // The first eight ticks belong to the forward scroll. The eight from 120 to 176 undo them one
    // line at a time, and the return to 8 ticks shows that the Delete does not carry over to the
    // new direction.
    EXPECT_EQ(Ticks(back.pc->windowScrollTicks().begin() + 8, back.pc->windowScrollTicks().end()), range(120, 176, 8))
        << "backward at 8 ticks again, down to line 0";
    EXPECT_EQ(back.viewer->state.topLine, 0);

    ScriptedViewer top(withLine(100, 30, "~/Z top"));
    top.pc->pushKey(keys::ctrlS);
    int scrollMode = -1, topLine = -1;
    // The state is read while the viewer is still running, before the x and the end of the script
    // can change it.
    top.pushCppAction([&](ScriptedPc&) {
        scrollMode = top.viewer->state.scrollMode;
        topLine = top.viewer->state.topLine;
    });
    top.pc->pushKey(keys::keyX);  // typed once the clock has moved: read by the main loop
    top.run();
    EXPECT_EQ(topLine, 0);
    EXPECT_EQ(scrollMode, 0) << "the scroll does not resume";
    EXPECT_EQ(top.pc->windowScrollTicks().size(), 8u);

    ScriptedViewer again("~/S " + withLine(100, 30, "~/Z top"));
    again.pc->pushKeyAt(200, keys::esc);
    again.runToEnd();
    // One pass from the top to the ~/Z takes 8 steps, so more than 16 means the scroll was started
    // again at least twice.
    EXPECT_GT(again.pc->windowScrollTicks().size(), 16u) << "a ~/S on the first page starts it again";
}

// A ~/Q or a label jump met during a scroll is put off until a key stops the scroll. Both halves
// therefore count the steps up to that key: x at 150 waits for the step at 152, and 152 / 8 = 19.
TEST(AutoScroll, QuitAndLabelsWaitForTheScrollToEnd) {
    ScriptedViewer quit(withLine(100, 30, "~/Q last line drawn"));
    quit.pc->pushKey(keys::ctrlS);
    quit.pc->pushKeyAt(150, keys::keyX);
    quit.runToEnd();
    EXPECT_TRUE(quit.pc->terminated());
    EXPECT_FALSE(quit.pc->waitingScreen()) << "x stopped the scroll, then the viewer quit";
    EXPECT_EQ(quit.pc->windowScrollTicks().size(), 19u) << "blank lines scroll in until the key";
    // Line 30 came in at row 23 with the eighth step and moved up with the eleven after it.
    EXPECT_EQ(quit.row(12).substr(0, 19), " last line drawn   ");
    // The document has lines up to 99, so a blank bottom row shows that the text behind the ~/Q
    // was not drawn.
    EXPECT_EQ(quit.row(23), std::string(80, ' '));

    ScriptedViewer label(withLine(150, 30, "~/5 jump") + "~#5 five\n");
    label.pc->pushKey(keys::ctrlS);
    label.pc->pushKeyAt(120, keys::keyX);
    label.run();
    EXPECT_EQ(label.pc->windowScrollTicks().size(), 15u) << "the scroll went on past the ~/5";
    EXPECT_EQ(label.viewer->state.topLine, 150);
}

TEST(AutoScroll, MenuModeLetsAnyKeyStopIt) {
    ScriptedViewer v("~/P~/S menu\n" + test::numberedLines(100) + "~#1 one\n");
    v.pc->pushKeyAt(20, keys::down);
    v.pc->pushKey(keys::pageDown);
    v.pc->pushKey(keys::f(1));
    v.run();
    EXPECT_EQ(v.pc->windowScrollTicks(), (Ticks{8, 16, 24}));
    EXPECT_EQ(v.viewer->state.topLine, 101) << "Down and PgDn were refused, F1 jumped";
}

}  // namespace
}  // namespace selfdoc
