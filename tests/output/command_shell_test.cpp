// "~/X{...}": the command tail, the command processor's search, the question
// before a document's command runs, and the screen around the command.
#include <gtest/gtest.h>

#include <algorithm>

#include "output/command_shell.h"
#include "support/fixtures.h"

namespace selfdoc {
namespace {

using test::ScriptedViewer;
namespace keys = test::keys;
using test::rowOf;

// Checks how a command held in a document reaches the command processor, from the bytes handed
// over to the screen afterwards. The first two tests call the tail builder and the environment
// scan directly with tables of input. The RunCommand tests drive a whole viewer: they set a
// policy, queue keys and actions, and then call run(), which works through the queue. The queue's
// order matters, since an action placed between two keys sees the screen as it stands while the
// viewer waits for the second. Results are then read from the recorded executions, the key counts
// and the final screen.
std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The tail is a count byte, "/C ", the command and a CR. With 123 characters of command that makes
// 1 + 3 + 123 + 1 = 128 bytes, which is why the cut falls at 123.
TEST(CommandTail, HoldsSlashCTheCommandAndCr) {
    struct Case {
        const char* name;
        std::string command;
        std::string tail;  // after the count byte
    };
    const std::string long128(128, 'a');
    const Case cases[] = {
        {"a short command", "dir *.txt", "/C dir *.txt\r"},
        {"an empty command", "", "/C \r"},
        {"a tilde is no markup", "echo ~1F~~", "/C echo ~1F~~\r"},
        {"123 characters fit", std::string(123, 'b'), "/C " + std::string(123, 'b') + "\r"},
        {"a longer one is cut to 123", long128, "/C " + std::string(123, 'a') + "\r"},
    };
    for (const Case& c : cases) {
        const CommandTail built = buildCommandTail(bytes(c.command));
        // The span owns no bytes, so the built tail stays in a named local for as long as the span
        // is read.
        std::span<const uint8_t> tail = built.view();
        ASSERT_FALSE(tail.empty()) << c.name;
        // For "dir *.txt" the text after the count byte is 13 bytes with its CR, so the count must
        // be 12.
        EXPECT_EQ(tail[0], c.tail.size() - 1) << c.name << ": the count leaves out the CR";
        EXPECT_EQ(std::string(tail.begin() + 1, tail.end()), c.tail) << c.name;
        EXPECT_LE(tail.size(), 128u) << c.name;
    }
}

// The scan matches the bytes "COMSPEC=" wherever they stand, even inside another name or value,
// and is case-sensitive. A match counts if its "=" lies within the first 255 bytes of the block;
// the value itself then runs on to its NUL.
TEST(CommandProcessor, FoundByTheEnvironmentScan) {
    struct Case {
        const char* name;
        // Built with an explicit length where it holds NULs, because a string made from a bare
        // literal would end at the first one.
        std::string environment;  // entries separated by NULs, as the block holds them
        std::string path;
    };
    // With "A=" in front, 245 fillers and a NUL make 248 bytes, so "COMSPEC=" fills bytes 249 to
    // 256 and its "=" comes one byte too late. The next case starts the name at byte 248, which
    // puts the "=" exactly on byte 255.
    const std::string filler(245, 'x');
    const Case cases[] = {
        {"the only entry", std::string("COMSPEC=C:\\COMMAND.COM\0\0", 25), "C:\\COMMAND.COM"},
        {"after others", std::string("PATH=C:\\DOS\0COMSPEC=/bin/dash\0\0", 31), "/bin/dash"},
        {"the first match wins", std::string("COMSPEC=/one\0COMSPEC=/two\0\0", 27), "/one"},
        {"only capitals", std::string("comspec=/low\0Comspec=/mixed\0\0", 29), ""},
        {"not at an entry's start", std::string("MYCOMSPEC=/mine\0COMSPEC=/real\0\0", 31), "/mine"},
        {"in a value", std::string("X=COMSPEC=/inner\0\0", 18), "/inner"},
        {"an empty value", std::string("COMSPEC=\0\0", 10), ""},
        {"none", std::string("PATH=/bin\0HOME=/root\0\0", 22), ""},
        {"its = past the 255th byte", "A=" + filler + std::string("\0COMSPEC=/far\0\0", 15), ""},
        {"its = the 255th byte", "A" + std::string(246, 'x') + "COMSPEC=/edge" + std::string("\0\0", 2), "/edge"},
        {"the value may run past 255", std::string(243, 'y') + "COMSPEC=/" + std::string(30, 'p') + '\0',
         "/" + std::string(30, 'p')},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> env = bytes(c.environment);
        // An empty span is the answer both for a missing variable and for an empty value, so a
        // caller cannot tell the two apart.
        std::span<const uint8_t> found = findCommandProcessor(env);
        EXPECT_EQ(std::string(found.begin(), found.end()), c.path) << c.name;
    }
}

// A document whose line 33 holds a command, past the first page; F1 jumps there.
const std::string commandDoc = "~4ETop line in red\n~1Fsecond\n" + test::numberedLines(30) +
                               "~#1 line ~2F three ~/X{echo hi ~ there}\nfour\n" + test::numberedLines(10);

// Under Ask, Y in either case is the one answer here that runs the command; Esc and Enter count as
// a no. Under Run and Skip no question comes up, so those rows queue no answer.
TEST(RunCommand, AsksFirstAndRunsOnlyOnY) {
    struct Case {
        const char* name;
        CommandPolicy policy;
        std::vector<KeyEvent> answer;
        bool runs;
    };
    const Case cases[] = {
        {"Y runs it", CommandPolicy::Ask, {KeyEvent{0x15, 'Y'}}, true},
        {"y runs it", CommandPolicy::Ask, {keys::keyY}, true},
        {"N skips it", CommandPolicy::Ask, {keys::keyN}, false},
        {"Esc skips it and does not quit", CommandPolicy::Ask, {keys::esc}, false},
        {"Enter skips it", CommandPolicy::Ask, {KeyEvent{0x1C, 0x0D}}, false},
        {"--allow-commands runs it unasked", CommandPolicy::Run, {}, true},
        {"--no-commands skips it unasked", CommandPolicy::Skip, {}, false},
    };
    for (const Case& c : cases) {
        ScriptedViewer v(commandDoc);
        v.viewer->commandPolicy = c.policy;
        v.pc->pushKey(keys::f(1));
        std::string question;
        // Queued after F1 and before the answer, so it reads the question while it is still on the
        // bottom row. The other policies show none to read.
        if (c.policy == CommandPolicy::Ask)
            v.pc->pushAction([&](ScriptedPc& pc) {
                question = rowOf(pc.screen(), 24);
                EXPECT_EQ(pc.screen().at(24, 0).attribute, 0x70) << c.name;
            });
        for (KeyEvent k : c.answer) v.pc->pushKey(k);
        // A command that ran is followed by a wait for a key. Without this space that wait would
        // find the queue empty.
        if (c.runs) v.pc->pushKey(keys::space);  // for "Press any key"
        v.run();
        if (c.policy == CommandPolicy::Ask) {
            // The question takes 46 columns, and the 34 blanks show that nothing of the status bar
            // is left behind it.
            EXPECT_EQ(question, "Run \"echo hi ~ there\"? Y=yes, any other key=no" + std::string(34, ' ')) << c.name;
        }
        EXPECT_EQ(v.pc->executions().size(), c.runs ? 1u : 0u) << c.name;
        EXPECT_EQ(v.viewer->state.topLine, 0) << c.name << ": the view goes to the top either way";
        EXPECT_FALSE(v.pc->terminated() && !v.pc->waitingScreen()) << c.name << ": still running after it";
        EXPECT_EQ(v.row(1).substr(0, 16), "Top line in red ") << c.name;
        EXPECT_EQ(v.shown().at(1, 0).attribute, 0x4E) << c.name << ": goTop's colour";
    }
}

// "n", "30", Enter and "y" in one go: the jump brings the command into view,
// and the "y" typed before the question was seen does not answer it.
TEST(RunCommand, KeysTypedAheadNeverAnswer) {
    struct Case {
        const char* name;
        bool typedAfter;  // a "y" typed once the question is up
        bool runs;
    };
    // In the first case no key follows the question, which shows that running out of input is not
    // taken as a yes.
    for (const Case& c : {Case{"typed ahead", false, false}, Case{"typed after the question", true, true}}) {
        ScriptedViewer v(commandDoc);
        v.viewer->commandPolicy = CommandPolicy::Ask;
        const KeyEvent digit3{0x04, '3'}, digit0{0x0B, '0'};
        // All five keys are waiting before the viewer reads the first, so the "y" is still in the
        // keyboard buffer when the question appears.
        v.pc->pushBurst({keys::keyN, digit3, digit0, keys::enter, keys::keyY});
        std::string question;
        v.pc->pushAction([&](ScriptedPc& pc) { question = rowOf(pc.screen(), 24); });
        // The "y" answers the question and the space ends the wait after the command.
        if (c.typedAfter) v.pc->pushKeys({keys::keyY, keys::space});
        v.run();
        EXPECT_EQ(question.substr(0, 20), "Run \"echo hi ~ there") << c.name;
        // The flush is what discards the early "y". It happens once in both cases, whether or not
        // an answer follows.
        EXPECT_EQ(v.pc->keyboardFlushes(), 1) << c.name;
        EXPECT_EQ(v.pc->executions().size(), c.runs ? 1u : 0u) << c.name;
    }
}

// The command has 109 characters and the question's own words take 31, too much for one row of 80.
// The command therefore goes on the two rows above, 80 characters on row 22 and 29 on row 23, and
// the question refers to it without quoting it.
TEST(RunCommand, AnOverLongCommandIsShownInFull) {
    const std::string command = "echo " + std::string(100, 'z') + " end";
    ScriptedViewer v("~/X{" + command + "}\n");
    v.viewer->commandPolicy = CommandPolicy::Ask;
    std::string above, below, question;
    v.pc->pushAction([&](ScriptedPc& pc) {
        above = rowOf(pc.screen(), 22);
        below = rowOf(pc.screen(), 23);
        question = rowOf(pc.screen(), 24);
    });
    v.pc->pushKey(keys::keyN);
    v.run();
    EXPECT_EQ(above + below, command + std::string(160 - command.size(), ' '));
    EXPECT_EQ(question.substr(0, 46), "Run the command above? Y=yes, any other key=no");
}

// Where commands cannot run: the notice until a key, the command shown in
// full above it, the listener told first, then the top as after a skip.
TEST(RunCommand, WhereCommandsCannotRunTheReaderIsTold) {
    // Copies the bytes during the call, since the span it receives does not own them.
    struct Heard : CommandRefusalListener {
        std::vector<std::string> commands;
        void commandRefused(std::span<const uint8_t> command) noexcept override {
            commands.emplace_back(command.begin(), command.end());
        }
    };
    const std::string longCommand = "echo " + std::string(110, 'q') + " end";  // 118 bytes: past the tail's room
    const struct {
        const char* name;
        std::string command;
    } cases[] = {{"a short command", "echo hi ~ there"}, {"a long one, uncut", longCommand}};
    for (const auto& c : cases) {
        ScriptedViewer v(commandDoc + "~#2 ~/X{" + c.command + "}\n");
        Heard heard;
        v.viewer->commandPolicy = CommandPolicy::Unavailable;
        v.viewer->refusalListener = &heard;
        v.pc->pushKey(keys::f(2));
        std::string above, notice;
        // A count the listener cannot reach here, so the check below fails if the action never
        // runs.
        size_t heardBefore = 99;
        v.pc->pushAction([&](ScriptedPc& pc) {
            // The two rows are joined so that a command broken at the row's edge is still found as
            // one string.
            above = rowOf(pc.screen(), 22) + rowOf(pc.screen(), 23);
            notice = rowOf(pc.screen(), 24);
            heardBefore = heard.commands.size();
        });
        // Y would be a yes to the question; here it merely ends the notice.
        v.pc->pushKey(keys::keyY);  // no key runs it
        v.run();
        EXPECT_EQ(heardBefore, 1u) << c.name << ": told before the key";
        ASSERT_EQ(heard.commands.size(), 1u) << c.name;
        EXPECT_EQ(heard.commands[0], c.command) << c.name;
        EXPECT_EQ(notice, "Commands do not run here" + std::string(56, ' ')) << c.name;
        EXPECT_NE(above.find(c.command), std::string::npos) << c.name << ": " << above;
        EXPECT_TRUE(v.pc->executions().empty()) << c.name;
        EXPECT_EQ(v.viewer->state.topLine, 0) << c.name;
        EXPECT_EQ(v.row(1).substr(0, 16), "Top line in red ") << c.name;
        EXPECT_EQ(v.pc->keysRead(), 2) << c.name << ": F2 and the key that ends the notice";
    }
}

// Follows one run from start to end: the processor's path and the tail, the screen and cursor the
// command starts with, then the wait for a key and the return to the top.
TEST(RunCommand, ClearsTheScreenRunsAndWaitsForAKey) {
    ScriptedViewer v(commandDoc);
    v.viewer->commandPolicy = CommandPolicy::Run;
    v.pc->setEnvironment(bytes(std::string("HOME=/root\0COMSPEC=/bin/cmd\0\0", 29)));
    // Starts false and becomes true only inside the callback, so a command that is never executed
    // fails the check too.
    bool cleared = false;
    CursorPosition atStart{};
    // The callback acts in the command's place, seeing the screen at its start and leaving the
    // cursor where output might.
    v.pc->onExecute([&](ScriptedPc& pc) {
        cleared = true;
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) cleared = cleared && pc.screen().at(r, c) == Cell{' ', 0x1F};
        atStart = pc.readCursor();
        pc.setCursor(3, 0);  // where the command's output left the cursor
    });
    v.pc->pushKey(keys::f(1));
    std::string line4, line5;
    v.pc->pushAction([&](ScriptedPc& pc) {
        line4 = rowOf(pc.screen(), 4);
        line5 = rowOf(pc.screen(), 5);
        // The cursor was left on row 3, so the message goes on row 4, and its 32 characters put
        // the cursor at column 32.
        EXPECT_EQ(pc.readCursor(), (CursorPosition{4, 32}));
    });
    v.pc->pushKey(keys::esc);  // used up by "Press any key": Esc does not quit here
    v.run();
    ASSERT_EQ(v.pc->executions().size(), 1u);
    const ScriptedPc::Execution& e = v.pc->executions()[0];
    EXPECT_EQ(std::string(e.path.begin(), e.path.end()), "/bin/cmd");
    // The count 0x12 is 18: three bytes for "/C " and 15 for the command, without the CR.
    EXPECT_EQ(std::string(e.tail.begin(), e.tail.end()), "\x12/C echo hi ~ there\r");
    EXPECT_TRUE(cleared) << "white on blue, every cell";
    EXPECT_EQ(atStart, (CursorPosition{0, 0}));
    EXPECT_EQ(line4, "Press any key to continue......." + std::string(48, ' '));
    EXPECT_EQ(v.viewer->state.topLine, 0);
    EXPECT_EQ(v.viewer->state.hOffset, 0);
    EXPECT_EQ(v.pc->keysRead(), 2) << "F1 and the key after the command";
}

// Both refusals come before the policy's choice between asking and running: Run does not override
// them, and under Ask the reason appears in place of the question. A command over 123 characters
// is refused here, not cut as buildCommandTail would cut it.
TEST(RunCommand, NeverRunsWithAControlCharacterOrPastTheTail) {
    struct Case {
        const char* name;
        std::string command;
        CommandPolicy policy;
        // Points into the two strings below, which must outlive the table. Null also tells the
        // loop to expect one execution.
        const char* reason;  // none: it runs
    };
    const std::string control = "Command not run: it holds a control character. Press a key";
    const std::string tooLong = "Command not run: longer than the 123 characters DOS passes. Press a key";
    const Case cases[] = {
        {"a line feed would start a second command", "echo a\x01touch SECOND", CommandPolicy::Ask, control.c_str()},
        {"a NUL would cut it", std::string("echo a\0; touch AFTER", 20), CommandPolicy::Run, control.c_str()},
        {"a tab", "echo\ta", CommandPolicy::Run, control.c_str()},
        {"DEL", "echo \x7F", CommandPolicy::Ask, control.c_str()},
        {"ESC", "echo \x1B[2J", CommandPolicy::Run, control.c_str()},
        {"124 characters", std::string(124, 'a'), CommandPolicy::Ask, tooLong.c_str()},
        {"past what the viewer keeps", "rm -rf " + std::string(200, 'd') + "/cache", CommandPolicy::Run,
         tooLong.c_str()},
        {"123 characters run", std::string(123, 'b'), CommandPolicy::Run, nullptr},
    };
    for (const Case& c : cases) {
        ScriptedViewer v("First line\n~/X{" + c.command + "}\n");
        // A line feed of its own inside a line (the text's line ends are CR LF).
        std::vector<uint8_t> file = test::imageFile("First line\n~/X{" + c.command + "}\n");
        const auto text = file.begin() + layout::fileOffset(layout::text);
        // The range covers the text alone, leaving the rest of the image untouched. One byte
        // replaces another, so the length taken from the first load still holds for this file.
        std::replace(text, text + static_cast<long>(v.image->textLength()), uint8_t{0x01}, uint8_t{0x0A});
        v.load(file);
        v.viewer->commandPolicy = c.policy;
        std::string status;
        // A key typed before the reason is shown does not take it away.
        if (c.reason) {
            // This key is in the buffer before the viewer starts. The flush drops it, so the count
            // below is one key read, the space.
            ASSERT_TRUE(v.pc->typeAhead(keys::down));
        }
        v.pc->pushAction([&](ScriptedPc& pc) { status = rowOf(pc.screen(), 24); });
        // Ends the display of the reason, or the wait after the command in the case that runs.
        v.pc->pushKey(keys::space);
        v.run();
        EXPECT_EQ(v.pc->executions().size(), c.reason ? 0u : 1u) << c.name;
        if (c.reason) {
            EXPECT_EQ(status, c.reason + std::string(80 - std::string(c.reason).size(), ' ')) << c.name;
            EXPECT_EQ(v.pc->keysRead(), 1) << c.name << ": the reason stays until a key typed after it";
            EXPECT_EQ(v.pc->keyboardFlushes(), 1) << c.name;
        }
        EXPECT_EQ(v.viewer->state.topLine, 0) << c.name;
        EXPECT_EQ(v.row(1).substr(0, 10), "First line") << c.name << ": the view is back at the top";
    }

    // --no-commands skips such a command as it skips every other, unasked.
    ScriptedViewer skipped("~/X{echo a\x01touch B}\n");
    skipped.viewer->commandPolicy = CommandPolicy::Skip;
    skipped.run();
    EXPECT_TRUE(skipped.pc->executions().empty());
    // The ordinary status bar is showing, so under Skip no reason is given either.
    EXPECT_EQ(skipped.row(24).substr(0, 8), "Esc=Quit");
}

TEST(RunCommand, WithoutABraceOrPastItsFirstPage) {
    // "~/X" without "{" runs nothing and asks nothing: the view goes to the top.
    ScriptedViewer bare(commandDoc + "~#2 ~/X no brace\n");
    bare.pc->pushKey(keys::f(2));
    bare.run();
    EXPECT_TRUE(bare.pc->executions().empty());
    EXPECT_EQ(bare.viewer->state.topLine, 0);
    // F2 is the one key read, so there was neither a question nor a wait.
    EXPECT_EQ(bare.pc->keysRead(), 1);

    // On the first page the command is drawn again at the top: it runs once
    // until the next key, and that key's redraw meets it again.
    ScriptedViewer first("~/X{date}\n" + test::numberedLines(40));
    first.viewer->commandPolicy = CommandPolicy::Run;
    // Belongs to the run set off by the opening draw, before Home is read. The second space
    // belongs to the run that Home sets off.
    first.pc->pushKey(keys::space);  // Press any key
    first.pc->pushKey(keys::home);   // the top again: the command runs again
    first.pc->pushKey(keys::space);
    first.run();
    EXPECT_EQ(first.pc->executions().size(), 2u);
    EXPECT_EQ(first.viewer->state.topLine, 0);
}

}  // namespace
}  // namespace selfdoc
