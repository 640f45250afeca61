// The real selfdoc inside a real tmux, key for key beside the same program in
// a pseudo-terminal read through libvterm: tmux must show the same cells in
// the same colours, and leave the cells outside the 80 x 25 in its own. The
// glyphs are read with capture-pane; the colours through a tmux client
// attached in a pseudo-terminal of its own, as a user's terminal would show
// them (capture-pane leaves out the colour of erased cells). Exits with 77
// (skipped) when tmux is not installed.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/processes.h"
#include "support/vterm_screen.h"

namespace selfdoc {
namespace {

using Clock = std::chrono::steady_clock;

using test::tempPath;

// A text that makes rows move far sideways: short rules at the left, long
// ones far to the right, sparse lines, and lines of letters past column 80.
std::string sidewaysText() {
    std::string text;
    for (int i = 0; i < 80; ++i) {
        switch (i % 5) {
        case 0:
            text += "  ---" + std::string(57, ' ') + std::string(30, '-');
            break;
        case 1:
            text += "";
            break;
        case 2:
            for (int c = 0; c < 120; ++c) text += static_cast<char>('a' + (i + c) % 26);
            break;
        case 3:
            text += std::string(static_cast<size_t>(i % 70), ' ') + "--";
            break;
        default:
            text += std::string(static_cast<size_t>(10 + i % 60), '-');
            break;
        }
        text += '\n';
    }
    return text;
}

// A tmux server of its own, one window running a command; killed at the end.
// Its status line is off unless asked for.
class Tmux {
public:
    Tmux(int rows, int cols, const std::string& command, bool status = false)
        : socket_("selfdoc-test-" + std::to_string(getpid()) + "-" + std::to_string(++servers)) {
        conf_ = tempPath(socket_ + ".conf");
        std::ofstream(conf_) << (status ? "set -g status on\n" : "set -g status off\n") << "set -g escape-time 0\n";
        const std::string start = tmux() + " new-session -d -x " + std::to_string(cols) + " -y " +
                                  std::to_string(rows) + " " + test::shellWord(command);
        started_ = std::system(start.c_str()) == 0;
    }
    ~Tmux() {
        std::system((tmux() + " kill-server >/dev/null 2>&1").c_str());
        std::remove(conf_.c_str());
        std::remove(tempPath(socket_).c_str());
    }
    [[nodiscard]] bool started() const { return started_; }
    void sendKey(const std::string& key) { std::system((tmux() + " send-keys " + key).c_str()); }
    // A tmux command, as typed at its prompt.
    void command(const std::string& words) { std::system((tmux() + " " + words).c_str()); }
    // What display-message makes of a format, such as #{pane_title}.
    [[nodiscard]] std::string shown(const std::string& format) const {
        std::string out = test::outputOf(tmux() + " display-message -p " + test::shellWord(format));
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // The pane's glyphs, row after row.
    [[nodiscard]] std::vector<std::string> capture() const {
        std::vector<std::string> rows;
        const std::string all = test::outputOf(tmux() + " capture-pane -p -N");
        size_t start = 0;
        for (size_t nl = all.find('\n'); nl != std::string::npos; nl = all.find('\n', start)) {
            rows.push_back(all.substr(start, nl - start));
            start = nl + 1;
        }
        return rows;
    }

    // The command line of a client attaching to this server.
    [[nodiscard]] std::vector<std::string> attach() const { return {"/bin/sh", "-c", "exec " + tmux() + " attach"}; }

private:
    // A socket of its own in the temporary directory, removed at the end.
    [[nodiscard]] std::string tmux() const {
        return "tmux -S " + test::shellWord(tempPath(socket_)) + " -f " + test::shellWord(conf_);
    }
    static inline int servers = 0;
    std::string socket_, conf_;
    bool started_ = false;
};

// selfdoc in a pseudo-terminal of the given size, read through libvterm.
class PtyRun {
public:
    PtyRun(const std::vector<std::string>& argv, const std::string& term, int rows, int cols) : screen_(rows, cols) {
        struct winsize ws {};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            setenv("TERM", term.c_str(), 1);
            setenv("LANG", "C.UTF-8", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~PtyRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    void send(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // The window resized, as a user drags it.
    void resize(int rows, int cols) {
        struct winsize ws {};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ioctl(master_, TIOCSWINSZ, &ws);
        screen_.resize(rows, cols);
    }
    // Reads until nothing more has come for quietMs (at most 5 s).
    void settle(int quietMs = 150) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        struct pollfd p {
            master_, POLLIN, 0
        };
        while (Clock::now() < deadline && poll(&p, 1, quietMs) > 0) {
            char buf[8192];
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return;
            screen_.feed(std::string_view(buf, static_cast<size_t>(n)));
        }
    }
    [[nodiscard]] const test::VtermScreen& screen() const { return screen_; }

private:
    test::VtermScreen screen_;
    int master_ = -1;
    pid_t pid_ = -1;
};

// The terminal rows the PC's screen takes on a window of this many: 24 on
// 24 (the title bar is the window's title), else 25.
int pcRowsOn(int rows) { return rows == 24 ? 24 : 25; }

// Where the two screens first differ in the PC's 80 x 25 (glyph, colours,
// blinking), or where tmux shows anything but a plain blank outside it;
// empty when they agree.
std::string firstDifference(const test::VtermScreen& tmux, const test::VtermScreen& vterm, int rows, int cols) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const test::TerminalCell got = tmux.cell(r, c);
            const std::string where = "row " + std::to_string(r) + " column " + std::to_string(c);
            if (r >= pcRowsOn(rows) || c >= 80) {
                if (got.character != U' ' || got.background != -1)
                    return where + ": outside the PC's screen, not a blank in the terminal's colours";
                continue;
            }
            const test::TerminalCell want = vterm.cell(r, c);
            if (got.character != want.character) return where + ": glyph";
            if (got.background != want.background) return where + ": background";
            if (got.character != U' ' && (got.foreground != want.foreground || got.blink != want.blink))
                return where + ": foreground";
        }
    return {};
}

std::string screenText(const test::VtermScreen& screen, int rows) {
    std::string s;
    for (int r = 0; r < rows; ++r) s += screen.rowText(r) + "\n";
    return s;
}

struct Key {
    const char* tmuxName;
    const char* bytes;  // as xterm sends it
};

std::string writeDocument(const std::string& name, const std::string& text, const std::string& title) {
    const std::string doc = tempPath(name);
    const std::vector<uint8_t> image = test::imageFile(text, title, 0x1F);
    std::ofstream(doc, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    return doc;
}

// selfdoc on a document in tmux, seen through a client attached in a
// window of rows x cols, beside the same in libvterm in a window of the
// same size up to 80 x 25. Before selfdoc, the pane's shell sets its title
// to "reader's title".
class SideBySide {
public:
    SideBySide(const std::string& term, const std::string& doc, int rows, int cols)
        : tmux_(rows, cols,
                "printf '\\033]2;reader'\\''s title\\007'; env TERM=" + term + " LANG=C.UTF-8 LC_ALL=C.UTF-8 " +
                    test::shellWord(SELFDOC_BINARY) + " " + test::shellWord(doc) + "; sleep 600"),
          client_(tmux_.attach(), "xterm-256color", rows, cols),
          vterm_({SELFDOC_BINARY, doc}, term, pcRowsOn(rows), 80),
          rows_(rows),
          cols_(cols) {}

    [[nodiscard]] bool started() const { return tmux_.started(); }
    Tmux& tmux() { return tmux_; }
    [[nodiscard]] const test::VtermScreen& reference() const { return vterm_.screen(); }

    // Both windows show the same, cell for cell and in capture-pane's
    // glyphs, or the test fails.
    void agree(const std::string& after) {
        vterm_.settle();
        std::string difference;
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            // Either side may still be drawing: both are read on each try.
            vterm_.settle(20);
            client_.settle(50);
            difference = firstDifference(client_.screen(), vterm_.screen(), rows_, cols_);
            if (difference.empty()) {
                const std::vector<std::string> captured = tmux_.capture();
                // Erased cells at a row's end are left out of a capture.
                auto trimmed = [](std::string row) { return row.erase(row.find_last_not_of(' ') + 1); };
                for (int r = 0; r < rows_ && difference.empty(); ++r) {
                    const std::string want = r < pcRowsOn(rows_) ? trimmed(vterm_.screen().rowText(r)) : "";
                    if (r >= static_cast<int>(captured.size()) || trimmed(captured[r]) != want)
                        difference = "row " + std::to_string(r) + " as capture-pane reads it";
                }
            }
            if (difference.empty()) return;
        }
        FAIL() << "after " << after << ", " << difference << "\ntmux:\n"
               << screenText(client_.screen(), rows_) << "libvterm:\n"
               << screenText(vterm_.screen(), pcRowsOn(rows_));
    }
    void press(const std::string& tmuxKeys, const std::string& bytes) {
        tmux_.sendKey(tmuxKeys);
        vterm_.send(bytes);
    }
    void resize(int rows, int cols) {
        rows_ = rows;
        cols_ = cols;
        client_.resize(rows, cols);
        vterm_.resize(pcRowsOn(rows), std::min(cols, 80));
    }
    // The pane's title once it is the one given (within 5 s), or as it is then.
    std::string paneTitleOnce(const std::string& expected) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        std::string title = tmux_.shown("#{pane_title}");
        while (title != expected && Clock::now() < deadline) {
            usleep(20 * 1000);
            title = tmux_.shown("#{pane_title}");
        }
        return title;
    }

private:
    Tmux tmux_;
    PtyRun client_;
    PtyRun vterm_;
    int rows_, cols_;
};

void checkKeysMatch(const std::string& term, int rows, int cols) {
    const std::string doc = writeDocument("sideways.sdoc", sidewaysText(), "Sideways");
    SideBySide both(term, doc, rows, cols);
    ASSERT_TRUE(both.started());
    both.agree("the start");
    const Key keys[] = {
        {"Down", "\x1b[B"},  {"Right", "\x1b[C"},     {"Right", "\x1b[C"}, {"Right", "\x1b[C"},   {"Home", "\x1b[H"},
        {"Down", "\x1b[B"},  {"Home", "\x1b[H"},      {"Right", "\x1b[C"}, {"Right", "\x1b[C"},   {"Right", "\x1b[C"},
        {"Right", "\x1b[C"}, {"Left", "\x1b[D"},      {"Left", "\x1b[D"},  {"Down", "\x1b[B"},    {"Down", "\x1b[B"},
        {"Up", "\x1b[A"},    {"PageDown", "\x1b[6~"}, {"End", "\x1b[F"},   {"PageUp", "\x1b[5~"}, {"Home", "\x1b[H"},
    };
    std::string pressed;
    for (const Key& k : keys) {
        pressed += std::string(" ") + k.tmuxName;
        both.press(k.tmuxName, k.bytes);
        both.agree(pressed);
        if (testing::Test::HasFatalFailure()) break;
    }
    std::remove(doc.c_str());
}

// With tmux's own description, and with xterm's, as many users set TERM
// inside tmux (erasing in the current colours, rows shifted far).
TEST(Tmux, ShowsWhatLibvtermShowsKeyForKey) {
    for (const char* term : {"tmux-256color", "xterm-256color"}) {
        SCOPED_TRACE(term);
        checkKeysMatch(term, 25, 80);
    }
}

// With xterm's description tmux is told it may erase in the current colours
// and erase characters; in a larger window the cells outside stay its own.
TEST(Tmux, ALargerWindowWithXtermsDescription) { checkKeysMatch("xterm-256color", 32, 100); }

// A window of 80 x 24 with tmux's status line off: the pane shows the
// PC's rows 1-24 and takes the title bar as its title (#{pane_title}), in
// step with the document's markup, through a prompt and across resizes to
// 25 rows and back; on Esc the shell's own title is the pane's again and
// the cursor waits at the start of the cleared status row.
TEST(Tmux, AtEightyByTwentyFourTheTitleBarIsThePanesTitle) {
    std::string text;
    for (int i = 1; i <= 100; ++i) text += "Line " + std::to_string(i) + (i == 30 ? "~/H{Second title}" : "") + "\n";
    const std::string doc = writeDocument("rows24.sdoc", text, "Rows");
    SideBySide both("tmux-256color", doc, 24, 80);
    ASSERT_TRUE(both.started());
    both.agree("the start");
    EXPECT_EQ(both.reference().rowText(0).substr(0, 7), "Line 1 ");
    EXPECT_EQ(both.paneTitleOnce("Rows"), "Rows");
    struct Step {
        const char* what;
        std::string tmuxKeys, bytes;  // or a resize, to rows
        int rows;
        std::string title, bottomRow;  // the pane's title after it, the start of its last row
    };
    const Step steps[] = {
        {"PgDn", "PageDown", "\x1b[6~", 0, "Second title", "Esc=Quit"},
        {"F", "f", "f", 0, "Second title", "Enter string"},
        {"a search", "l i n e Space 7 7 Enter", "line 77\r", 0, "Second title", "Esc=Quit"},
        {"25 rows", "", "", 25, "reader's title", "Esc=Quit"},
        {"Down", "Down", "\x1b[B", 0, "reader's title", "Esc=Quit"},
        {"24 rows again", "", "", 24, "Second title", "Esc=Quit"},
        {"Esc", "Escape", "\x1b", 0, "reader's title", ""},
    };
    int rows = 24;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.rows != 0) {
            rows = step.rows;
            both.resize(rows, 80);
        } else {
            both.press(step.tmuxKeys, step.bytes);
        }
        both.agree(step.what);
        if (testing::Test::HasFatalFailure()) break;
        EXPECT_EQ(both.reference().rowText(rows - 1).rfind(step.bottomRow, 0), 0u)
            << both.reference().rowText(rows - 1);
        EXPECT_EQ(both.paneTitleOnce(step.title), step.title);
    }
    EXPECT_EQ(both.reference().rowText(0).substr(0, 8), "Line 78 ") << "the last page stays";
    EXPECT_EQ(both.tmux().shown("#{cursor_y},#{cursor_x}"), "23,0");
    std::remove(doc.c_str());
}

// A window of 80 x 24 with tmux's status line on leaves a pane of 23 rows,
// too few for the status bar below the text: selfdoc says what it needs and
// how tmux gives the row back, and once the status line is off it shows the
// document.
TEST(Tmux, ItsStatusLineLeavesTwentyThreeRowsUntilItIsTurnedOff) {
    const std::string doc = writeDocument("rows23.sdoc", test::numberedLines(40), "Rows");
    Tmux tmux(24, 80,
              "env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 " + test::shellWord(SELFDOC_BINARY) + " " +
                  test::shellWord(doc) + "; sleep 600",
              true);
    ASSERT_TRUE(tmux.started());
    PtyRun client(tmux.attach(), "xterm-256color", 24, 80);
    auto captureShows = [&](int row, const std::string& start) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        for (;;) {
            client.settle(20);
            const std::vector<std::string> rows = tmux.capture();
            if (row < static_cast<int>(rows.size()) && rows[row].rfind(start, 0) == 0) return true;
            if (Clock::now() > deadline) {
                for (const std::string& r : rows) std::fprintf(stderr, "%s\n", r.c_str());
                return false;
            }
        }
    };
    ASSERT_TRUE(captureShows(0, "selfdoc needs a terminal of 80x24 or more; this one is 80x23."));
    EXPECT_TRUE(captureShows(1, "Inside tmux its status line takes a row: 'tmux set -g status off' gives it back."));
    EXPECT_TRUE(captureShows(2, "Enlarge the window, or press Esc to quit."));
    tmux.command("set -g status off");
    EXPECT_TRUE(captureShows(0, "Line 1 "));
    EXPECT_TRUE(captureShows(23, "Esc=Quit,T=Write,F=Find,C=Cont,"));
    EXPECT_EQ(tmux.shown("#{pane_title}"), "Rows");
    std::remove(doc.c_str());
}

}  // namespace
}  // namespace selfdoc

int main(int argc, char** argv) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) {
        std::puts("tmux is not installed: skipped");
        return 77;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
