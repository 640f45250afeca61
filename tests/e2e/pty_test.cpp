// The real selfdoc in a pseudo-terminal, its screen read through libvterm.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "image/bound_image.h"
#include "platform/cp437.h"
#include "support/fixtures.h"
#include "support/vterm_screen.h"

namespace selfdoc {
namespace {

using Clock = std::chrono::steady_clock;

using test::tempPath;

std::string writeImage(const std::string& name, const std::string& text) {
    std::string path = tempPath(name);
    std::vector<uint8_t> bytes = test::imageFile(text, "End to end", 0x1F);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

// selfdoc running in a pty of the given size.
class PtySession {
public:
    // An empty image runs the program with no FILE (a self-displaying
    // executable showing itself).
    PtySession(const std::string& image, int rows, int cols, const char* term = "xterm-256color",
               std::vector<std::string> extraArgs = {}, const std::string& program = SELFDOC_BINARY)
        : screen_(rows, cols), rows_(rows) {
        struct winsize ws {};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        cfmakeraw(&cooked_);
        // A terminal as a shell leaves it: canonical, echoing, with signals.
        cooked_.c_iflag = ICRNL | IXON | BRKINT;
        cooked_.c_oflag = OPOST | ONLCR;
        cooked_.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
        cooked_.c_cflag = CS8 | CREAD;
        cooked_.c_cc[VINTR] = 0x03;
        cooked_.c_cc[VQUIT] = 0x1C;
        cooked_.c_cc[VERASE] = 0x7F;
        cooked_.c_cc[VKILL] = 0x15;
        cooked_.c_cc[VEOF] = 0x04;
        cooked_.c_cc[VSUSP] = 0x1A;
        cfsetispeed(&cooked_, B38400);
        cfsetospeed(&cooked_, B38400);
        pid_ = forkpty(&master_, nullptr, &cooked_, &ws);
        if (pid_ == 0) {
            // As a shell starts a foreground job, whatever started the tests
            // (a background job ignores SIGINT and SIGQUIT).
            for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGTSTP}) signal(sig, SIG_DFL);
            setenv("TERM", term, 1);
            setenv("LANG", "C.UTF-8", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            unsetenv("NO_COLOR");
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (std::string& a : extraArgs) argv.push_back(a.data());
            if (!image.empty()) argv.push_back(const_cast<char*>(image.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~PtySession() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    // Reads output until the condition holds on the screen (or 5 s pass).
    bool waitFor(const std::function<bool(const test::VtermScreen&)>& condition) {
        auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!condition(screen_)) {
            if (Clock::now() > deadline) return false;
            pump(50);
        }
        return true;
    }
    bool waitForText(int row, const std::string& text) {
        return waitFor([&](const test::VtermScreen& s) { return s.rowText(row).find(text) != std::string::npos; });
    }
    // Reads output until the program waits for a key with no time limit
    // (ppoll without a timeout, as its key read waits; its key checks and
    // clock waits all have one), or 5 s pass. A key sent then is read as a
    // key, not thrown away by a wait that empties the keyboard first.
    bool waitUntilReadingKeys() {
        auto deadline = Clock::now() + std::chrono::seconds(5);
        const std::string path = "/proc/" + std::to_string(pid_) + "/syscall";
        for (;;) {
            std::ifstream f(path);
            long number = -1;
            std::string fds, count, timeout;
            if (f >> number >> fds >> count >> timeout && number == SYS_ppoll && timeout == "0x0") return true;
            if (Clock::now() > deadline) return false;
            pump(5);
        }
    }
    bool waitForTextAnywhere(const std::string& text) {
        return waitFor([&](const test::VtermScreen&) { return allText().find(text) != std::string::npos; });
    }
    std::string allText() const {
        std::string all;
        for (int r = 0; r < rows_; ++r) all += screen_.rowText(r);
        return all;
    }
    void send(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void resize(int rows, int cols) {
        struct winsize ws {};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ioctl(master_, TIOCSWINSZ, &ws);
        screen_.resize(rows, cols);
        rows_ = rows;
    }
    // Waits for the program to end; gives its exit status.
    int waitExit() {
        auto deadline = Clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (Clock::now() < deadline) {
            pump(20);
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                pump(20);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }
    // Closes our side of the pty: the terminal is gone.
    void hangUp() {
        close(master_);
        master_ = -1;
    }
    struct termios modes() const {
        struct termios t {};
        tcgetattr(master_, &t);
        return t;
    }
    const struct termios& cooked() const { return cooked_; }
    // Answer the keyboard protocol's query as a terminal that speaks it does
    // (libvterm does not): its flags, then the device attributes.
    void answerKeyboardQuery() { answers_ = true; }
    const test::VtermScreen& screen() const { return screen_; }
    // Every byte the program has written, as sent.
    const std::string& output() const { return output_; }
    // The terminal's last row, where the status bar is.
    int lastRow() const { return rows_ - 1; }
    pid_t pid() const { return pid_; }

private:
    void pump(int ms) {
        struct pollfd p {
            master_, POLLIN, 0
        };
        if (poll(&p, 1, ms) > 0) {
            char buf[8192];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n > 0) {
                screen_.feed(std::string_view(buf, static_cast<size_t>(n)));
                output_.append(buf, static_cast<size_t>(n));
                if (answers_ && !answered_ && output_.find("\x1b[?u\x1b[c") != std::string::npos) {
                    answered_ = true;
                    send("\x1b[?0u\x1b[?62;22c");
                }
            }
        }
    }

    test::VtermScreen screen_;
    std::string output_;
    int rows_;
    struct termios cooked_ {};
    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    bool answers_ = false, answered_ = false;
};

const std::string statusKeys = "Esc=Quit,T=Write,F=Find,C=Cont,Keys=\u2191,\u2193,\u2192,\u2190,PgUp,PgDn,Home,End,";

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const std::string titlePush = "\x1b[22;0t", titlePop = "\x1b[23;0t";

// On 24 rows the reader's title is saved (XTWINOPS 22) before the title bar
// first sets it, and given back (XTWINOPS 23) after the last time; on 25
// rows it is never touched.
void expectTitleGivenBack(const PtySession& s, const std::string& what) {
    const std::string& out = s.output();
    const bool short24 = s.lastRow() == 23;
    EXPECT_EQ(countOf(out, titlePush), short24 ? 1u : 0u) << what;
    EXPECT_EQ(countOf(out, titlePop), short24 ? 1u : 0u) << what;
    if (short24) {
        EXPECT_LT(out.find(titlePush), out.find("\x1b]2;")) << what;
        EXPECT_GT(out.rfind(titlePop), out.rfind("\x1b]2;")) << what;
    } else {
        EXPECT_EQ(out.find("\x1b]2;"), std::string::npos) << what;
    }
}

void expectCooked(const PtySession& s, const std::string& what) {
    struct termios after = s.modes();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), s.cooked().c_lflag & (ICANON | ECHO | ISIG)) << what;
    EXPECT_EQ(after.c_iflag & (ICRNL | IXON), s.cooked().c_iflag & (ICRNL | IXON)) << what;
    EXPECT_EQ(after.c_oflag & OPOST, s.cooked().c_oflag & OPOST) << what;
}

// The status row cleared to white on blue and the cursor at its start, where
// the shell's prompt goes; on 24 rows, the reader's title given back after
// the title bar last set it, saved once as the viewer began.
void expectStatusRowCleared(const PtySession& s, const std::string& what) {
    for (int c = 0; c < 80; ++c) {
        test::TerminalCell cell = s.screen().cell(s.lastRow(), c);
        ASSERT_EQ(cell.character, U' ') << what << ", column " << c;
        ASSERT_EQ(cell.background, 4) << what << ", column " << c;
    }
    EXPECT_EQ(s.screen().cursorRow(), s.lastRow()) << what;
    EXPECT_EQ(s.screen().cursorCol(), 0) << what;
    expectTitleGivenBack(s, what);
}

TEST(EndToEnd, ShowsTheDocumentPagesAndLeavesItOnEsc) {
    std::string image = writeImage("pages", test::numberedLines(100));
    PtySession s(image, 25, 80);
    ASSERT_TRUE(s.waitForText(24, "Row=0001,Col=001")) << s.screen().rowText(24);
    EXPECT_EQ(s.screen().rowText(24), statusKeys + "Row=0001,Col=001 ");
    EXPECT_NE(s.screen().rowText(0).find("End to end"), std::string::npos);
    EXPECT_EQ(s.screen().rowText(1).substr(0, 7), "Line 1 ");
    EXPECT_EQ(s.screen().rowText(23).substr(0, 8), "Line 23 ");
    // A blank shows only its background: the colours are read on glyphs.
    const int titleAt = static_cast<int>(s.screen().rowText(0).find("End to end"));
    test::TerminalCell title = s.screen().cell(0, titleAt), text = s.screen().cell(1, 0);
    EXPECT_EQ(title.foreground, 0);
    EXPECT_EQ(title.background, 7);
    EXPECT_EQ(text.foreground, 15);
    EXPECT_EQ(text.background, 4);

    s.send("\x1b[6~");
    ASSERT_TRUE(s.waitForText(24, "Row=0024")) << s.screen().rowText(24);
    EXPECT_EQ(s.screen().rowText(1).substr(0, 8), "Line 24 ");
    s.send("\x1b[B");
    ASSERT_TRUE(s.waitForText(24, "Row=0025"));
    EXPECT_EQ(s.screen().rowText(23).substr(0, 8), "Line 47 ");

    s.send("\x1b");
    EXPECT_EQ(s.waitExit(), 0);
    EXPECT_EQ(s.screen().rowText(1).substr(0, 8), "Line 25 ") << "the page stays";
    for (int c = 0; c < 80; ++c) {
        test::TerminalCell cell = s.screen().cell(24, c);
        ASSERT_EQ(cell.character, U' ') << c;
        ASSERT_EQ(cell.foreground, 7) << c;
        ASSERT_EQ(cell.background, 4) << c;
    }
    // The prompt's place: the cleared status row, below the last text line.
    EXPECT_EQ(s.screen().cursorRow(), 24);
    EXPECT_EQ(s.screen().cursorCol(), 0);
    struct termios after = s.modes();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), s.cooked().c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_EQ(after.c_iflag & (ICRNL | IXON), s.cooked().c_iflag & (ICRNL | IXON));
    EXPECT_EQ(after.c_oflag & OPOST, s.cooked().c_oflag & OPOST);
    unlink(image.c_str());
}

// 80 x 24, the default of xterm, GNOME Terminal and macOS Terminal: the
// text window and the status bar on the terminal's 24 rows (PC row r on
// row r - 1), and the title bar as the terminal's own title, kept in step
// with markup; prompts on the status row; on Esc the status row cleared,
// the cursor at its start and the reader's title given back.
TEST(EndToEnd, OnTwentyFourRowsTheTitleBarIsTheTerminalsTitle) {
    std::string text;
    for (int i = 1; i <= 100; ++i) text += "Line " + std::to_string(i) + (i == 30 ? "~/H{Second title}" : "") + "\n";
    std::string image = writeImage("rows24", text);
    PtySession s(image, 24, 80);
    auto expectPage = [&](int first, const char* after) {
        for (int r = 0; r < 23; ++r)
            EXPECT_EQ(s.screen().rowText(r).substr(0, 9).rfind("Line " + std::to_string(first + r) + " ", 0), 0u)
                << after << ", row " << r << ": " << s.screen().rowText(r);
    };
    ASSERT_TRUE(s.waitForText(23, "Row=0001,Col=001")) << s.allText();
    EXPECT_EQ(s.screen().rowText(23), statusKeys + "Row=0001,Col=001 ");
    expectPage(1, "the first screen");
    EXPECT_EQ(s.screen().title(), "End to end");
    test::TerminalCell text0 = s.screen().cell(0, 0), status = s.screen().cell(23, 0);
    EXPECT_EQ(text0.foreground, 15);
    EXPECT_EQ(text0.background, 4);
    EXPECT_EQ(status.foreground, 0);
    EXPECT_EQ(status.background, 7);

    // Line 30 comes into view, and its markup changes the title.
    s.send("\x1b[6~");
    ASSERT_TRUE(s.waitForText(23, "Row=0024")) << s.allText();
    expectPage(24, "PgDn");
    EXPECT_TRUE(s.waitFor([](const test::VtermScreen& v) { return v.title() == "Second title"; }))
        << s.screen().title();
    const int titlesSet = s.screen().titlesSet();

    s.send("f");
    ASSERT_TRUE(s.waitForText(23, "Enter string")) << s.screen().rowText(23);
    s.send("line 77\r");
    ASSERT_TRUE(s.waitForText(23, "Row=0077")) << s.allText();
    expectPage(77, "the find");
    EXPECT_EQ(s.screen().titlesSet(), titlesSet) << "the title set again though the title bar stayed";
    EXPECT_EQ(s.screen().title(), "Second title");

    s.send("\x1b");
    EXPECT_EQ(s.waitExit(), 0);
    expectPage(77, "the end");
    expectStatusRowCleared(s, "Esc");
    expectCooked(s, "Esc");
    unlink(image.c_str());
}

// The locale's name picks UTF-8 or ASCII stand-ins, whether or not that
// locale is installed.
TEST(EndToEnd, TheLocaleNamesHowGlyphsAreSent) {
    std::string image = writeImage("glyphs", "\xC4\xC4\xB3 box\n");
    struct Case {
        std::vector<std::string> env;
        const char *line, *keys;
    };
    const Case cases[] = {
        {{"LC_ALL=C.UTF-8"}, "\u2500\u2500\u2502 box", "Keys=\u2191,\u2193,\u2192,\u2190,"},
        {{"-u", "LC_ALL", "LANG=xx_YY.UTF-8"}, "\u2500\u2500\u2502 box", "Keys=\u2191,\u2193,\u2192,\u2190,"},
        {{"LC_ALL=C"}, "--| box", "Keys=^,v,>,<,"},
        {{"-u", "LC_ALL", "LC_CTYPE=POSIX", "LANG=C.UTF-8"}, "--| box", "Keys=^,v,>,<,"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.env;
        args.push_back(SELFDOC_BINARY);
        PtySession s(image, 25, 80, "xterm-256color", args, "/usr/bin/env");
        ASSERT_TRUE(s.waitForText(24, "Row=0001")) << c.env[0];
        EXPECT_EQ(s.screen().rowText(1).substr(0, std::string(c.line).size()), c.line) << c.env.back();
        EXPECT_NE(s.screen().rowText(24).find(c.keys), std::string::npos) << s.screen().rowText(24);
        s.send("\x1b");
        EXPECT_EQ(s.waitExit(), 0);
    }
    unlink(image.c_str());
}

// From the size notice to 24 rows, then 25 and back, and on: each switch
// paints the whole screen in the new presentation, and scrolling goes on
// right in it; the reader's title is saved on entering 24 rows and given
// back on leaving them.
TEST(EndToEnd, WaitsForTheTerminalToReachEightyByTwentyFour) {
    std::string image = writeImage("small", test::numberedLines(60));
    PtySession s(image, 23, 80);
    ASSERT_TRUE(s.waitForText(0, "selfdoc needs a terminal of 80x24 or more; this one is 80x23.")) << s.allText();
    EXPECT_EQ(s.screen().rowText(1).rfind("Enlarge the window, or press Esc to quit.", 0), 0u) << s.allText();
    // The page as the presentation shows it: on 25 rows the title bar on
    // the top row, on 24 the text from the top row.
    auto expectScreen = [&](int rows, int firstLine, const char* after) {
        const int top = rows == 24 ? 0 : 1;
        if (rows != 24) {
            EXPECT_NE(s.screen().rowText(0).find("End to end"), std::string::npos) << after;
        }
        for (int r = 0; r < 23; ++r)
            EXPECT_EQ(s.screen().rowText(top + r).rfind("Line " + std::to_string(firstLine + r) + " ", 0), 0u)
                << after << ", row " << top + r << ": " << s.screen().rowText(top + r);
        EXPECT_EQ(s.screen().rowText(top + 23).rfind(statusKeys, 0), 0u) << after;
    };
    struct Step {
        int rows;
        const char* key;  // then pressed
        int firstLine;    // at the top of the window after it
        size_t pushes, pops;
    };
    const Step steps[] = {
        {24, "\x1b[B", 2, 1, 0},
        {25, "\x1b[B", 3, 1, 1},
        {24, "\x1b[A", 2, 2, 1},
        {30, "\x1b[6~", 25, 2, 2},
    };
    int firstLine = 1;
    for (const Step& step : steps) {
        const std::string what = "at " + std::to_string(step.rows) + " rows";
        s.resize(step.rows, step.rows == 30 ? 100 : 80);
        const int status = step.rows == 30 ? 24 : step.rows - 1;
        ASSERT_TRUE(s.waitForText(status, "Row=")) << what << "\n" << s.allText();
        expectScreen(step.rows, firstLine, what.c_str());
        s.send(step.key);
        const std::string row =
            "Row=" + std::string(4 - std::to_string(step.firstLine).size(), '0') + std::to_string(step.firstLine);
        ASSERT_TRUE(s.waitForText(status, row)) << what << "\n" << s.allText();
        expectScreen(step.rows, step.firstLine, (what + ", after a key").c_str());
        firstLine = step.firstLine;
        EXPECT_EQ(countOf(s.output(), titlePush), step.pushes) << what;
        EXPECT_EQ(countOf(s.output(), titlePop), step.pops) << what;
        if (step.rows == 24) {
            EXPECT_EQ(s.screen().title(), "End to end") << what;
        }
    }
    s.resize(25, 60);
    ASSERT_TRUE(s.waitForTextAnywhere("this one is 60x25")) << s.allText();
    s.send("\x1b");
    EXPECT_EQ(s.waitExit(), 1);
    unlink(image.c_str());
}

// Giving up is not a success: status 1, and the notice's line ended so that
// the prompt starts on a line of its own.
TEST(EndToEnd, EscGivesUpWaitingForALargerTerminal) {
    std::string image = writeImage("giveup", test::numberedLines(30));
    PtySession s(image, 20, 70);
    ASSERT_TRUE(s.waitForTextAnywhere("this one is 70x20"));
    s.send("\x1b");
    EXPECT_EQ(s.waitExit(), 1);
    EXPECT_EQ(s.modes().c_lflag & ICANON, s.cooked().c_lflag & ICANON);
    EXPECT_EQ(s.screen().rowText(1).substr(0, 41), "Enlarge the window, or press Esc to quit.");
    EXPECT_EQ(s.screen().cursorRow(), 2);
    EXPECT_EQ(s.screen().cursorCol(), 0);
    unlink(image.c_str());
}

TEST(EndToEnd, RefusesATerminalThatCannotPlaceItsCursor) {
    std::string image = writeImage("dumb", test::numberedLines(3));
    struct Case {
        const char* term;
        const char* reason;
    };
    const Case cases[] = {
        {"dumb", "terminal type 'dumb' cannot place its cursor"},
        {"no-such-terminal-type", "terminal type 'no-such-terminal-type' is unknown"},
        // It places its cursor, but not with the ANSI sequences selfdoc sends.
        {"vt52", "terminal type 'vt52' does not use ANSI cursor addressing"},
    };
    for (const Case& c : cases) {
        PtySession s(image, 25, 80, c.term);
        EXPECT_EQ(s.waitExit(), 1) << c.term;
        std::string all = s.allText();  // the line may wrap onto the next row
        EXPECT_NE(all.find("Wrong video mode, cannot display text"), std::string::npos) << all;
        EXPECT_NE(all.find(std::string("selfdoc: cannot show the document: ") + c.reason), std::string::npos) << all;
    }
    unlink(image.c_str());
}

// Terminals newer than this machine's terminfo (no entry for kitty, foot,
// ghostty or wezterm here): selfdoc's own xterm description shows the tour
// cell for cell as xterm-256color's entry does.
TEST(EndToEnd, XtermCompatibleTerminalsWithoutAnEntryShowWhatXtermShows) {
    const std::string image = tempPath("tour-terms.sdoc");
    const std::string make = std::string(SELFDOC_MAKE_BINARY) + " " + SELFDOC_SOURCE_DIR + "/examples/tour.txt -o '" +
                             image + "' --title 'Tour'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const char* keys[] = {"\x1bOQ", "\x1b[6~", "\x1b[C", "\x1b[C", "\x1b[B"};  // F2, PgDn, Right, Right, Down
    auto run = [&](const char* term, PtySession& s) {
        ASSERT_TRUE(s.waitUntilReadingKeys()) << term << "\n" << s.allText();
        for (const char* key : keys) {
            // Each key redraws something: once that has begun, the next key
            // waits for the key read after it.
            const size_t before = s.output().size();
            s.send(key);
            ASSERT_TRUE(s.waitFor([&](const test::VtermScreen&) { return s.output().size() > before; })) << term;
            ASSERT_TRUE(s.waitUntilReadingKeys()) << term << "\n" << s.allText();
        }
    };
    PtySession xterm(image, 25, 80, "xterm-256color");
    run("xterm-256color", xterm);
    ASSERT_TRUE(xterm.waitForText(24, "Row=")) << xterm.allText();
    ASSERT_NE(xterm.allText().find("Row="), std::string::npos) << xterm.allText();
    for (const char* term : {"xterm-kitty", "foot", "xterm-ghostty", "wezterm"}) {
        SCOPED_TRACE(term);
        PtySession s(image, 25, 80, term);
        run(term, s);
        // The last screen may still be on its way through the pty.
        EXPECT_TRUE(s.waitFor([&](const test::VtermScreen&) { return s.allText() == xterm.allText(); })) << s.allText();
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) {
                const test::TerminalCell a = xterm.screen().cell(r, c), b = s.screen().cell(r, c);
                ASSERT_TRUE(a.character == b.character && a.foreground == b.foreground &&
                            a.background == b.background && a.bold == b.bold && a.blink == b.blink &&
                            a.reverse == b.reverse)
                    << "row " << r << " column " << c << "\n"
                    << s.allText();
            }
        EXPECT_EQ(s.screen().cursorRow(), xterm.screen().cursorRow());
        EXPECT_EQ(s.screen().cursorCol(), xterm.screen().cursorCol());
        s.send("\x1b");
        EXPECT_EQ(s.waitExit(), 0);
    }
    xterm.send("\x1b");
    EXPECT_EQ(xterm.waitExit(), 0);
    unlink(image.c_str());
}

// Every way the document itself ends the viewer leaves a terminal as it
// was, on 25 rows and on 24 (the reader's title given back there).
TEST(EndToEnd, EveryWayOutRestoresTheTerminal) {
    struct Case {
        const char* name;
        std::string text;
        std::string keys;  // sent once the first page is up
    };
    const Case cases[] = {
        {"Esc", test::numberedLines(40), "\x1b"},
        {"~/Q drawn", test::numberedLines(30) + "Bye~/Q\n" + test::numberedLines(5), "\x1b[6~"},
        {"Esc during ~/W", "Wait here~/W and go on\n" + test::numberedLines(5), "\x1b"},
    };
    for (int rows : {25, 24})
        for (const Case& c : cases) {
            const std::string what = c.name + std::string(" on ") + std::to_string(rows) + " rows";
            std::string image = writeImage("out", c.text);
            PtySession s(image, rows, 80);
            ASSERT_TRUE(
                s.waitForText(rows == 24 ? 0 : 1, c.name == std::string("Esc during ~/W") ? "Wait here" : "Line 1 "))
                << what << "\n"
                << s.allText();
            // The wait empties the keyboard before it reads a key: an Esc sent
            // while it does so would be thrown away.
            ASSERT_TRUE(s.waitUntilReadingKeys()) << what;
            EXPECT_EQ(s.modes().c_lflag & ICANON, 0u) << what << ": raw while it runs";
            s.send(c.keys);
            EXPECT_EQ(s.waitExit(), 0) << what;
            expectCooked(s, what);
            expectStatusRowCleared(s, what);
            unlink(image.c_str());
        }
}

// The keyboard protocol in a pty: where the terminal answers its query, the
// flag is pushed after the answer and popped as the last thing on leaving,
// whether by Esc (CSI 27 u) or a signal; where it does not, a lone Esc
// quits and nothing is pushed or popped.
TEST(EndToEnd, TheKeyboardProtocolIsPushedAndPoppedWhereTheTerminalAnswers) {
    std::string image = writeImage("keyboard", test::numberedLines(40));
    const std::string query = "\x1b[?u\x1b[c", push = "\x1b[>1u", pop = "\x1b[<u";
    for (bool answers : {true, false})
        for (int sig : {0, SIGTERM}) {
            const std::string what = std::string(answers ? "answers" : "silent") + (sig ? ", SIGTERM" : ", Esc");
            PtySession s(image, 25, 80);
            if (answers) s.answerKeyboardQuery();
            ASSERT_TRUE(s.waitForText(24, "Row=0001")) << what;
            if (answers) {
                ASSERT_TRUE(s.waitFor([&](const test::VtermScreen&) {
                    return s.output().find(push) != std::string::npos;
                })) << what;
            }
            ASSERT_TRUE(s.waitUntilReadingKeys()) << what;
            if (sig)
                kill(s.pid(), sig);
            else
                s.send(answers ? "\x1b[27u" : "\x1b");
            EXPECT_EQ(s.waitExit(), sig ? 128 + sig : 0) << what;
            const std::string& out = s.output();
            EXPECT_EQ(out.find(query), 0u) << what << ": asked first";
            EXPECT_EQ(countOf(out, push), answers ? 1u : 0u) << what;
            EXPECT_EQ(countOf(out, pop), answers ? 1u : 0u) << what;
            if (answers) {
                EXPECT_TRUE(out.ends_with(pop)) << what;
            }
            expectCooked(s, what);
            expectStatusRowCleared(s, what);
        }
    unlink(image.c_str());
}

// With its output closed the viewer cannot show anything: it says so and
// leaves the terminal's modes alone.
TEST(EndToEnd, ClosedOutputIsRefusedAndTheTerminalUntouched) {
    std::string image = writeImage("closed", test::numberedLines(30));
    PtySession s("", 25, 80, "xterm-256color", {"-c", "exec \"$0\" \"$1\" >&-", SELFDOC_BINARY, image}, "/bin/sh");
    EXPECT_EQ(s.waitExit(), 1);
    EXPECT_NE(s.allText().find("selfdoc: cannot show the document: standard output is not a terminal"),
              std::string::npos)
        << s.allText();
    expectCooked(s, "closed output");
    unlink(image.c_str());
}

// A terminal that goes away (the window closed, ssh dropped) ends the
// viewer with status 1, whether or not the hang-up signal reaches it.
TEST(EndToEnd, ATerminalThatGoesAwayEndsTheViewer) {
    std::string image = writeImage("gone", test::numberedLines(30) + "~/S\n" + test::numberedLines(30));
    for (bool ignoreHangUp : {false, true}) {
        for (const std::string keys : {"", "\x13"}) {  // reading keys, and auto-scrolling
            struct sigaction ignore {
            }, saved{};
            ignore.sa_handler = ignoreHangUp ? SIG_IGN : SIG_DFL;
            sigaction(SIGHUP, &ignore, &saved);
            PtySession s(image, 25, 80);
            sigaction(SIGHUP, &saved, nullptr);
            ASSERT_TRUE(s.waitForText(24, "Row=0001"));
            if (!keys.empty()) s.send(keys);
            s.hangUp();
            int status = s.waitExit();
            EXPECT_EQ(status, 1) << "hang-up ignored: " << ignoreHangUp << keys.size();
        }
    }
    unlink(image.c_str());
}

// Signals, and Ctrl+C typed (the terminal's interrupt), end the viewer with
// the terminal restored, the status row cleared, the cursor at its start
// and on 24 rows the reader's title given back. A hang-up ends the viewer
// as the terminal going away; one sent to a terminal still there gets the
// same. Ctrl+\ is not the terminal's quit: it is a key.
TEST(EndToEnd, SignalsRestoreTheTerminal) {
    std::string image = writeImage("signals", test::numberedLines(30));
    for (int rows : {25, 24})
        for (int sig : {SIGTERM, SIGHUP, SIGINT, 0}) {
            const std::string what = (sig == 0 ? "Ctrl+C" : strsignal(sig)) + (" on " + std::to_string(rows)) + " rows";
            PtySession s(image, rows, 80);
            ASSERT_TRUE(s.waitForText(rows - 1, "Row=0001")) << what;
            EXPECT_EQ(s.modes().c_lflag & ICANON, 0u) << "raw while it runs";
            if (sig == 0) {
                s.send("\x1c\x1b[B");
                ASSERT_TRUE(s.waitForText(rows - 1, "Row=0002")) << "Ctrl+\\ ended it";
                s.send("\x03");
            } else {
                kill(s.pid(), sig);
            }
            EXPECT_EQ(s.waitExit(), sig == SIGHUP ? 1 : 128 + (sig == 0 ? SIGINT : sig)) << what;
            EXPECT_EQ(s.modes().c_lflag & (ICANON | ECHO), s.cooked().c_lflag & (ICANON | ECHO)) << what;
            expectStatusRowCleared(s, what);
        }
    unlink(image.c_str());
}

// Ctrl+Z under a shell with job control: the terminal is given back (cooked
// modes, the status row cleared, the cursor at its start, on 24 rows the
// reader's title) and the viewer stops; after fg it takes raw mode again
// (and the title bar the title) and paints the whole screen.
TEST(EndToEnd, CtrlZSuspendsTheViewerAndFgResumesIt) {
    for (int rows : {25, 24}) {
        const std::string what = std::to_string(rows) + " rows";
        const int last = rows - 1, top = 25 - rows;  // top: the PC row on the terminal's top row
        const size_t titles = rows == 24 ? 1 : 0;
        std::string image = writeImage("suspend", test::numberedLines(60)), modes = tempPath("stopped-modes");
        unlink(modes.c_str());
        const std::string script = "set -m; \"$0\" \"$1\"; echo \"stopped: $?\"; stty -a > '" + modes +
                                   "'; read answer; fg; echo \"ended: $?\"; read answer";
        PtySession s("", rows, 80, "xterm-256color", {"-c", script, SELFDOC_BINARY, image}, "/bin/bash");
        ASSERT_TRUE(s.waitForText(last, "Row=0001")) << what;
        s.send("\x1b[B");
        ASSERT_TRUE(s.waitForText(last, "Row=0002")) << what;
        s.send("\x1a");
        ASSERT_TRUE(s.waitForTextAnywhere("stopped: 148")) << what << "\n" << s.allText();
        EXPECT_EQ(countOf(s.output(), titlePop), titles) << what << ": the reader's title given back while stopped";
        // bash starts its notice with a new line: below the cleared status row,
        // and the last text line just above that.
        int notice = 0;
        while (notice < rows && s.screen().rowText(notice).rfind("[1]+  Stopped", 0) != 0) ++notice;
        ASSERT_GE(notice, 2) << s.allText();
        EXPECT_EQ(s.screen().rowText(notice - 1), std::string(80, ' ')) << s.allText();
        EXPECT_EQ(s.screen().cell(notice - 1, 0).background, 4) << "the status row cleared to white on blue";
        EXPECT_EQ(s.screen().rowText(notice - 2).substr(0, 8), "Line 24 ") << "a text line written over";
        ASSERT_TRUE(s.waitFor([&](const test::VtermScreen&) { return access(modes.c_str(), F_OK) == 0; }));
        usleep(100 * 1000);
        std::ifstream m(modes);
        std::string stty((std::istreambuf_iterator<char>(m)), std::istreambuf_iterator<char>());
        EXPECT_NE(stty.find(" icanon"), std::string::npos) << "cooked while stopped: " << stty;
        EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
        const size_t stopped = s.output().size();
        s.send("\r");  // fg
        ASSERT_TRUE(s.waitForText(last, "Row=0002,Col=001")) << s.allText();
        for (int r = 1; r < 24; ++r)
            EXPECT_EQ(s.screen().rowText(r - top).substr(0, 5), "Line ")
                << what << ": row " << r << " not repainted: " << s.allText();
        const std::string resumed = s.output().substr(stopped);
        EXPECT_EQ(countOf(resumed, titlePush), titles) << what << ": the reader's title saved again";
        EXPECT_EQ(countOf(resumed, "\x1b]2;End to end\a"), titles) << what << ": the title set again";
        s.send("\x1b[B");  // raw again: a key, not an echoed ^[[B
        ASSERT_TRUE(s.waitForText(last, "Row=0003")) << s.allText();
        EXPECT_EQ(s.allText().find("^["), std::string::npos) << s.allText();
        s.send("\x1b");
        ASSERT_TRUE(s.waitForTextAnywhere("ended: 0")) << s.allText();
        EXPECT_EQ(countOf(s.output(), titlePop), 2 * titles) << what;
        s.send("\r");
        EXPECT_EQ(s.waitExit(), 0);
        unlink(image.c_str());
        unlink(modes.c_str());
    }
}

TEST(EndToEnd, ADocumentCommandRunsThroughTheCommandProcessorAfterTheQuestion) {
    std::string script = tempPath("comspec.sh"), args = tempPath("args"), modes = tempPath("modes");
    std::ofstream(script) << "#!/bin/sh\n"
                             "printf '%s|' \"$@\" > '" +
                                 args +
                                 "'\n"
                                 "stty -a > '" +
                                 modes +
                                 "'\n"
                                 "echo output of the command\n";
    chmod(script.c_str(), 0755);
    std::string image = writeImage(
        "command", "First line\n" + test::numberedLines(30) + "~#1 ~/X{echo hi}\n" + test::numberedLines(10));
    // The command processor is looked for in the first 255 bytes of the
    // environment: selfdoc starts with COMSPEC at its head.
    std::vector<std::string> saved;
    for (char** e = environ; *e != nullptr; ++e) saved.emplace_back(*e);
    clearenv();
    setenv("COMSPEC", script.c_str(), 1);
    setenv("PATH", "/usr/bin:/bin", 1);
    PtySession s(image, 25, 80);
    clearenv();
    for (std::string& e : saved) putenv(strdup(e.c_str()));
    ASSERT_TRUE(s.waitForText(24, "Row=0001,Col=001"));
    s.send("\x1bOP");  // F1: the command's line comes into view
    ASSERT_TRUE(s.waitForText(24, "Run \"echo hi\"? Y=yes, any other key=no")) << s.screen().rowText(24);
    s.send("y");
    ASSERT_TRUE(s.waitForTextAnywhere("Press any key to continue.......")) << s.allText();
    EXPECT_EQ(s.screen().rowText(0).substr(0, 22), "output of the command ") << "from the top-left";
    EXPECT_EQ(s.screen().rowText(2).substr(0, 33), "Press any key to continue....... ");
    EXPECT_EQ(s.screen().cell(10, 40).background, 4) << "on a screen cleared to white on blue";
    std::ifstream a(args);
    std::string got((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "/C|echo hi|");
    std::ifstream m(modes);
    std::string stty((std::istreambuf_iterator<char>(m)), std::istreambuf_iterator<char>());
    EXPECT_NE(stty.find(" icanon"), std::string::npos) << "the command gets the terminal as it was: " << stty;
    EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;

    s.send("x");
    ASSERT_TRUE(s.waitForText(24, "Row=0001,Col=001")) << s.screen().rowText(24);
    EXPECT_EQ(s.screen().rowText(1).substr(0, 11), "First line ");
    EXPECT_EQ(s.screen().rowText(3).substr(0, 7), "Line 2 ") << "the whole screen painted again";
    s.send("\x1b");
    EXPECT_EQ(s.waitExit(), 0);
    struct termios after = s.modes();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), s.cooked().c_lflag & (ICANON | ECHO | ISIG));
    for (const std::string& f : {script, args, modes, image}) unlink(f.c_str());
}

// An ending signal sent to the viewer while a document command runs is
// passed on to the command (in the viewer's process group, as a shell's
// job), the viewer waits for it, then leaves as on Esc: the terminal
// restored, the status row cleared, and it ends by the signal. Ctrl+C typed
// at the command ends the command alone, as on DOS.
TEST(EndToEnd, AnEndingSignalDuringACommandReachesItAndTheViewerWaits) {
    struct Case {
        const char* what;
        int sig;  // 0: Ctrl+C typed
    };
    for (const Case& c : {Case{"SIGTERM", SIGTERM}, Case{"SIGINT sent", SIGINT}, Case{"Ctrl+C typed", 0}}) {
        const std::string script = tempPath("comspec-wait.sh"), info = tempPath("child-info"),
                          marker = tempPath("child-signalled");
        unlink(info.c_str());
        unlink(marker.c_str());
        std::ofstream(script) << "#!/bin/sh\n"
                                 "trap 'echo got > \"" +
                                     marker +
                                     "\"; exit 3' TERM INT\n"
                                     "echo $$ $(cut -d' ' -f5 /proc/$$/stat) > '" +
                                     info +
                                     "'\n"
                                     "echo command is running\n"
                                     "while :; do sleep 0.05; done\n";
        chmod(script.c_str(), 0755);
        std::string image = writeImage("waits", "~/X{wait}\n" + test::numberedLines(30));
        // COMSPEC at the head of the environment, where selfdoc looks for it.
        PtySession s(image, 25, 80, "xterm-256color",
                     {"-i", "COMSPEC=" + script, "PATH=/usr/bin:/bin", "TERM=xterm-256color", "LC_ALL=C.UTF-8",
                      SELFDOC_BINARY, "--allow-commands"},
                     "/usr/bin/env");
        ASSERT_TRUE(s.waitForTextAnywhere("command is running")) << c.what << "\n" << s.allText();
        pid_t child = 0, group = 0;
        std::ifstream(info) >> child >> group;
        EXPECT_EQ(group, s.pid()) << c.what << ": the command is in the viewer's process group";
        if (c.sig != 0) {
            kill(s.pid(), c.sig);
            EXPECT_EQ(s.waitExit(), 128 + c.sig) << c.what;
            expectCooked(s, c.what);
            expectStatusRowCleared(s, c.what);
        } else {
            s.send("\x03");
            ASSERT_TRUE(s.waitForTextAnywhere("Press any key to continue")) << c.what << "\n" << s.allText();
            s.send(" ");
            ASSERT_TRUE(s.waitForText(24, "Row=0001,Col=001")) << s.allText();
            s.send("\x1b");
            EXPECT_EQ(s.waitExit(), 0) << c.what;
        }
        EXPECT_EQ(access(marker.c_str(), F_OK), 0) << c.what << ": the command never got the signal";
        EXPECT_NE(kill(child, 0), 0) << c.what << ": the command was left running";
        for (const std::string& f : {script, info, marker, image}) unlink(f.c_str());
    }
}

// "n", "30", Enter and "y" sent in one write: the jump brings the command
// into view, and the typed-ahead "y" does not answer the question.
TEST(EndToEnd, KeysTypedAheadDoNotAnswerTheCommandQuestion) {
    std::string marker = tempPath("typed-ahead-ran");
    unlink(marker.c_str());
    std::string image =
        writeImage("ahead", test::numberedLines(32) + "~/X{touch '" + marker + "'}\n" + test::numberedLines(30));
    PtySession s(image, 25, 80);
    ASSERT_TRUE(s.waitForText(24, "Row=0001,Col=001"));
    s.send("n30\ry");
    ASSERT_TRUE(s.waitForText(24, "Run \"touch")) << s.screen().rowText(24);
    usleep(300 * 1000);
    EXPECT_TRUE(s.waitForText(24, "Run \"touch")) << "still asking: " << s.screen().rowText(24);
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the command ran unseen";
    s.send("n");
    ASSERT_TRUE(s.waitForText(24, "Row=0001,Col=001")) << s.screen().rowText(24);
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
    s.send("\x1b");
    EXPECT_EQ(s.waitExit(), 0);
    unlink(image.c_str());
    unlink(marker.c_str());
}

// A paste or a laggy link: 200 Down keys in one write move 200 lines, and
// the Esc after them still ends the viewer.
// --mouse: the wheel moves three lines a notch, a click is swallowed, and
// reporting is asked for only with the option and is off again at the end.
TEST(EndToEnd, TheWheelScrollsOnlyWithMouse) {
    std::string image = writeImage("mouse", test::numberedLines(100));
    {
        PtySession s(image, 25, 80, "xterm-256color", {"--mouse"});
        ASSERT_TRUE(s.waitForText(24, "Row=0001,Col=001"));
        EXPECT_NE(s.output().find("\x1b[?1000h\x1b[?1006h"), std::string::npos);
        s.send("\x1b[<65;10;5M");  // a notch down
        ASSERT_TRUE(s.waitForText(24, "Row=0004,Col=001")) << s.screen().rowText(24);
        s.send("\x1b[<0;10;5M\x1b[<0;10;5m");  // a click: nothing
        s.send("\x1b[<64;10;5M");              // a notch up
        ASSERT_TRUE(s.waitForText(24, "Row=0001,Col=001")) << s.screen().rowText(24);
        EXPECT_EQ(s.screen().rowText(1).substr(0, 7), "Line 1 ");
        s.send("\x1b");
        EXPECT_EQ(s.waitExit(), 0);
        const std::string& out = s.output();
        EXPECT_GT(out.rfind("\x1b[?1000l"), out.rfind("\x1b[?1000h")) << "reporting off on the way out";
    }
    PtySession plain(image, 25, 80);
    ASSERT_TRUE(plain.waitForText(24, "Row=0001,Col=001"));
    EXPECT_EQ(plain.output().find("\x1b[?1000h"), std::string::npos) << "no reporting unasked";
    plain.send("\x1b");
    EXPECT_EQ(plain.waitExit(), 0);
    unlink(image.c_str());
}

TEST(EndToEnd, ABurstOfKeysIsCarriedOutWhole) {
    std::string image = writeImage("burst", test::numberedLines(400));
    PtySession s(image, 25, 80);
    ASSERT_TRUE(s.waitForText(24, "Row=0001,Col=001"));
    std::string downs;
    for (int i = 0; i < 200; ++i) downs += "\x1b[B";
    s.send(downs);
    ASSERT_TRUE(s.waitForText(24, "Row=0201,Col=001")) << s.screen().rowText(24);
    EXPECT_EQ(s.screen().rowText(1).substr(0, 9), "Line 201 ");
    s.send("\x1b");
    EXPECT_EQ(s.waitExit(), 0);
    unlink(image.c_str());
}

TEST(EndToEnd, ASelfDisplayingExecutableShowsItselfRenamedOrThroughALink) {
    std::string text = tempPath("exe.txt"), exe = tempPath("exe"), renamed = tempPath("renamed"),
                link = tempPath("link");
    std::ofstream(text) << "Bound text \u2500\u2500 caf\u00e9\n~#1 ~/X{echo ran unasked}\n";
    std::string make = std::string(SELFDOC_MAKE_BINARY) + " '" + text + "' --exe '" + exe +
                       "' --title 'Bound' --viewer " + SELFDOC_BINARY;
    ASSERT_EQ(std::system(make.c_str()), 0);
    ASSERT_EQ(rename(exe.c_str(), renamed.c_str()), 0);
    ASSERT_EQ(symlink(renamed.c_str(), link.c_str()), 0);
    for (const std::string& program : {renamed, link}) {
        PtySession s("", 25, 80, "xterm-256color", {}, program);
        // The document's command is on its first page: a bound document runs
        // it without asking, then waits for a key.
        ASSERT_TRUE(s.waitForTextAnywhere("ran unasked")) << program << "\n" << s.allText();
        ASSERT_TRUE(s.waitForTextAnywhere("Press any key to continue")) << s.allText();
        s.send(" ");
        ASSERT_TRUE(s.waitForText(24, "Row=0001,Col=001")) << s.allText();
        EXPECT_NE(s.screen().rowText(0).find("Bound"), std::string::npos);
        EXPECT_EQ(s.screen().rowText(1).rfind("Bound text \u2500\u2500 caf\u00e9 ", 0), 0u) << s.screen().rowText(1);
        s.send("\x1b");
        EXPECT_EQ(s.waitExit(), 0);
    }
    // Opened as a file it is data: the command waits for an answer.
    PtySession opened(renamed, 25, 80);
    ASSERT_TRUE(opened.waitForText(24, "Run \"echo ran unasked\"?")) << opened.allText();
    opened.send("n");
    ASSERT_TRUE(opened.waitForText(24, "Row=0001,Col=001"));
    opened.send("\x1b");
    EXPECT_EQ(opened.waitExit(), 0);
    for (const std::string& f : {text, renamed, link}) unlink(f.c_str());
}

// Text in a code page's bytes, as a document written for it holds it.
std::string inCodePage(std::u32string_view text, int number) {
    const CodePage page = *CodePage::numbered(number);
    std::string bytes;
    for (char32_t c : text) bytes += static_cast<char>(c < 0x80 ? static_cast<uint8_t>(c) : *page.upperByteFor(c));
    return bytes;
}

// A document written in code page 866 shows its Cyrillic letters, title and
// text, when it is read in 866: asked for, guessed from its text, or
// recorded by the self-displaying executable it is bound into (which the
// option still overrides); else its bytes are code page 437's glyphs.
TEST(EndToEnd, ACyrillicDocumentShowsInTheCodePageItIsReadIn) {
    const std::u32string title = U"\u0420\u0443\u0441\u0441\u043a\u0438\u0439";  // Russian
    const std::u32string line1 =
        U"\u042d\u0442\u043e\u0442 \u0434\u043e\u043a\u0443\u043c\u0435\u043d\u0442 \u043f\u043e\u043a\u0430"
        U"\u0437\u044b\u0432\u0430\u0435\u0442 \u0441\u0435\u0431\u044f \u0441\u0430\u043c.";
    const std::u32string line2 =
        U"\u041d\u0430\u0436\u043c\u0438\u0442\u0435 \u043a\u043b\u0430\u0432\u0438\u0448\u0443 \u0438 "
        U"\u0447\u0438\u0442\u0430\u0439\u0442\u0435 \u0434\u0430\u043b\u044c\u0448\u0435.";
    auto utf8 = [](std::u32string_view text) {
        std::string out;
        for (char32_t c : text) appendUtf8(out, c);
        return out;
    };
    const std::string text = inCodePage(line1 + U"\n" + line2 + U"\n", 866);
    const std::string image = tempPath("cyrillic.sdoc"), exe = tempPath("cyrillic");
    {
        std::vector<uint8_t> bytes = test::imageFile(text, inCodePage(title, 866), 0x1F);
        std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::ifstream viewerFile(SELFDOC_BINARY, std::ios::binary);
        std::vector<char> program((std::istreambuf_iterator<char>(viewerFile)), std::istreambuf_iterator<char>());
        const auto trailer = boundTrailer(bytes.size(), *CodePage::numbered(866));
        std::ofstream out(exe, std::ios::binary);
        out.write(program.data(), static_cast<std::streamsize>(program.size()));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.write(reinterpret_cast<const char*>(trailer.data()), trailer.size());
    }
    ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
    std::string pc;  // the first line read in code page 437
    for (uint8_t b : inCodePage(line1, 866)) appendGlyph(pc, b);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string file, program;
        bool cyrillic;
    };
    const Case cases[] = {
        {"asked for", {"--codepage", "866"}, image, SELFDOC_BINARY, true},
        {"guessed", {"--codepage", "auto"}, image, SELFDOC_BINARY, true},
        {"not asked for", {}, image, SELFDOC_BINARY, false},
        {"recorded by the executable", {}, "", exe, true},
        {"asked for over the record", {"--codepage", "437"}, "", exe, false},
    };
    for (const Case& c : cases) {
        PtySession s(c.file, 25, 80, "xterm-256color", c.args, c.program);
        ASSERT_TRUE(s.waitForText(24, "Row=0001")) << c.what << "\n" << s.allText();
        if (c.cyrillic) {
            EXPECT_NE(s.screen().rowText(0).find(utf8(title)), std::string::npos)
                << c.what << ": " << s.screen().rowText(0);
            EXPECT_EQ(s.screen().rowText(1).rfind(utf8(line1), 0), 0u) << c.what << ": " << s.screen().rowText(1);
            EXPECT_EQ(s.screen().rowText(2).rfind(utf8(line2), 0), 0u) << c.what << ": " << s.screen().rowText(2);
        } else {
            EXPECT_EQ(s.screen().rowText(1).rfind(pc, 0), 0u) << c.what << ": " << s.screen().rowText(1);
        }
        s.send("\x1b");
        EXPECT_EQ(s.waitExit(), 0) << c.what;
    }
    unlink(image.c_str());
    unlink(exe.c_str());
}

// T never writes the file the viewer shows (an image opened by name, or a
// self-displaying executable showing itself), nor the terminal, where the
// text's own escape sequences would act. The refusal is on the status row
// until a key, and the file is as it was.
TEST(EndToEnd, TNeverWritesTheDocumentItShowsNorTheTerminal) {
    const std::string image = writeImage("shown", "Shown \x1b]0;TITLE\a text\n"), text = tempPath("shown.txt"),
                      exe = tempPath("shown-exe");
    std::ofstream(text) << "Bound text\n";
    const std::string make =
        std::string(SELFDOC_MAKE_BINARY) + " '" + text + "' --exe '" + exe + "' --viewer " + SELFDOC_BINARY;
    ASSERT_EQ(std::system(make.c_str()), 0);
    struct Case {
        std::string file, image;  // the file named to T; the image to open, none for the executable itself
        std::string reason;
    };
    const Case cases[] = {
        {image, image, "it is the document itself"},
        {exe, "", "it is the document itself"},
        {"/dev/tty", image, "it is a terminal"},
    };
    auto contents = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (const Case& c : cases) {
        const bool terminal = c.file == "/dev/tty";  // the viewer's own: not read here
        const std::string before = terminal ? "" : contents(c.file);
        PtySession s(c.image, 25, 80, "xterm-256color", {}, c.image.empty() ? exe : SELFDOC_BINARY);
        ASSERT_TRUE(s.waitForText(24, "Row=0001,Col=001")) << s.allText();
        ASSERT_TRUE(s.waitUntilReadingKeys());
        s.send("t" + c.file + "\r");
        EXPECT_TRUE(s.waitForText(24, "Cannot open " + c.file + ": " + c.reason)) << s.allText();
        EXPECT_EQ(s.output().find("\x1b]0;TITLE"), std::string::npos)
            << c.file << ": the raw text reached the terminal";
        s.send(" ");
        EXPECT_TRUE(s.waitForText(24, "Row=0001,Col=001")) << s.allText();
        s.send("\x1b");
        EXPECT_EQ(s.waitExit(), 0);
        if (!terminal) {
            EXPECT_EQ(contents(c.file), before) << c.file;
        }
    }
    for (const std::string& f : {image, text, exe}) unlink(f.c_str());
}

// Set-user-ID to another user, selfdoc runs with rights its caller lacks
// (a secure execution): no command runs, whatever --allow-commands says.
// The same copy without the bit runs it. Giving the copy away needs root.
TEST(EndToEnd, ASecureExecutionRunsNoCommand) {
    if (getuid() != 0) GTEST_SKIP() << "a program set-user-ID to another user needs root";
    const std::string dir = test::makeTempDir();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    const std::string program = dir + "/selfdoc", marker = dir + "/ran";
    ASSERT_EQ(std::system(("cp " + std::string(SELFDOC_BINARY) + " '" + program + "'").c_str()), 0);
    const std::string image = writeImage("secure", "~/X{touch " + marker + "}Shown\n");
    ASSERT_EQ(chmod(image.c_str(), 0644), 0);
    for (bool setUid : {true, false}) {
        ASSERT_EQ(chown(program.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(program.c_str(), setUid ? 04755 : 0755), 0);
        PtySession s(image, 25, 80, "xterm-256color", {"--allow-commands"}, program);
        if (!setUid) {
            ASSERT_TRUE(s.waitForTextAnywhere("Press any key")) << s.allText();
            s.send(" ");
        }
        ASSERT_TRUE(s.waitForText(24, "Row=0001,Col=001")) << s.allText();
        s.send("\x1b");
        // In the sanitizer build a set-user-ID run ends with 1: LeakSanitizer
        // cannot look at such a process, and it ignores ASAN_OPTIONS there.
        const int status = s.waitExit();
        if (!setUid) {
            EXPECT_EQ(status, 0);
        }
        EXPECT_EQ(access(marker.c_str(), F_OK) == 0, !setUid) << (setUid ? "set-user-ID" : "plain");
    }
    unlink(image.c_str());
    std::system(("rm -rf '" + dir + "'").c_str());
}

// A document piped in: the keys come from the terminal, and so does the
// standard input of its commands.
TEST(EndToEnd, APipedDocumentTakesItsKeysFromTheTerminal) {
    std::string image =
        writeImage("piped", "Piped in ~/X{test -t 0 && echo stdin-is-the-terminal}\n" + test::numberedLines(60));
    PtySession s("", 25, 80, "xterm-256color", {"-c", "cat \"$1\" | exec \"$0\" -", SELFDOC_BINARY, image}, "/bin/sh");
    ASSERT_TRUE(s.waitForText(24, "Run \"test -t 0 && echo stdin-is-the-terminal\"?")) << s.allText();
    s.send("y");
    ASSERT_TRUE(s.waitForTextAnywhere("Press any key to continue")) << s.allText();
    EXPECT_NE(s.allText().find("stdin-is-the-terminal"), std::string::npos) << s.allText();
    s.send(" ");
    ASSERT_TRUE(s.waitForText(24, "Row=0001,Col=001")) << s.allText();
    s.send("\x1b[6~");
    ASSERT_TRUE(s.waitForText(24, "Row=0024")) << s.screen().rowText(24);
    EXPECT_EQ(s.screen().rowText(1).substr(0, 8), "Line 23 ");
    s.send("\x1b");
    EXPECT_EQ(s.waitExit(), 0);
    expectCooked(s, "piped document");
    unlink(image.c_str());
}

// Refusals that name a reason: no terminal to read keys from, a TERM that
// is no terminal's (quoted, so its bytes do not act), and raw text or a
// binary output onto a terminal, by any of its names.
TEST(EndToEnd, RefusalsSayWhyInOneLine) {
    const std::string raw = "Raw \x1b]0;TITLE\a text\n" + test::numberedLines(5);
    std::string image = writeImage("refused", raw);
    const std::string text = tempPath("refused.txt");
    std::ofstream(text, std::ios::binary) << raw;
    const std::string onTerminal = ": is a terminal; write to a file or a pipe";
    struct Case {
        const char* name;
        const char* term;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"no terminal for keys",
         "xterm-256color",
         {"-c", "cat \"$1\" | setsid -w \"$0\" -", SELFDOC_BINARY, image},
         "selfdoc: cannot show the document: standard input is not a terminal, and there is no terminal "
         "(/dev/tty) to read keys from"},
        {"hostile TERM",
         "x\x1b]0;T\a",
         {"-c", "exec \"$0\" \"$1\"", SELFDOC_BINARY, image},
         "selfdoc: cannot show the document: terminal type 'x'$'\\033'']0;T'$'\\a' is unknown"},
        {"--text onto the terminal",
         "xterm-256color",
         {"-c", "exec \"$0\" --text \"$1\"", SELFDOC_BINARY, image},
         "selfdoc: --text writes the document's raw bytes, which a terminal would act on: pipe it, or add --utf8 "
         "for the text as UTF-8, which is safe on a terminal"},
        {"a picture onto the terminal as /dev/stdout",
         "xterm-256color",
         {"-c", "exec \"$0\" \"$1\" --png /dev/stdout", SELFDOC_EXPORT_BINARY, image},
         "selfdoc-export: /dev/stdout" + onTerminal},
        {"an image onto /dev/tty",
         "xterm-256color",
         {"-c", "exec \"$0\" \"$1\" -o /dev/tty", SELFDOC_MAKE_BINARY, text},
         "selfdoc-make: /dev/tty" + onTerminal},
        {"an executable onto the terminal's own name",
         "xterm-256color",
         {"-c", "exec \"$0\" \"$1\" --exe \"$(tty)\" --viewer \"$2\"", SELFDOC_MAKE_BINARY, text, SELFDOC_BINARY},
         onTerminal},
    };
    for (const Case& c : cases) {
        PtySession s("", 25, 80, c.term, c.args, "/bin/sh");
        EXPECT_EQ(s.waitExit(), 1) << c.name;
        EXPECT_NE(s.allText().find(c.message), std::string::npos) << c.name << "\n" << s.allText();
        EXPECT_EQ(s.allText().find("Raw"), std::string::npos) << c.name << ": no text reaches the terminal";
        expectCooked(s, c.name);
    }
    unlink(image.c_str());
    unlink(text.c_str());
}

}  // namespace
}  // namespace selfdoc
