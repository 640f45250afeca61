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
class Tmux {
public:
    Tmux(int rows, int cols, const std::string& command)
        : socket_("selfdoc-test-" + std::to_string(getpid()) + "-" + std::to_string(++servers)) {
        conf_ = tempPath(socket_ + ".conf");
        std::ofstream(conf_) << "set -g status off\nset -g escape-time 0\n";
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

// Where the two screens first differ in the PC's 80 x 25 (glyph, colours,
// blinking), or where tmux shows anything but a plain blank outside it;
// empty when they agree.
std::string firstDifference(const test::VtermScreen& tmux, const test::VtermScreen& vterm, int rows, int cols) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const test::TerminalCell got = tmux.cell(r, c);
            const std::string where = "row " + std::to_string(r) + " column " + std::to_string(c);
            if (r >= 25 || c >= 80) {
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

void checkKeysMatch(const std::string& term, int rows, int cols) {
    const std::string doc = tempPath("sideways.sdoc");
    const std::vector<uint8_t> image = test::imageFile(sidewaysText(), "Sideways", 0x1F);
    std::ofstream(doc, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    const std::string command = "env TERM=" + term + " LANG=C.UTF-8 LC_ALL=C.UTF-8 " + test::shellWord(SELFDOC_BINARY) +
                                " " + test::shellWord(doc);
    Tmux tmux(rows, cols, command);
    ASSERT_TRUE(tmux.started());
    PtyRun client(tmux.attach(), "xterm-256color", rows, cols);
    // The reference: libvterm beside tmux, always 80 x 25.
    PtyRun vterm({SELFDOC_BINARY, doc}, term, 25, 80);

    auto agree = [&](const std::string& after) {
        vterm.settle();
        std::string difference;
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            // Either side may still be drawing: both are read on each try.
            vterm.settle(20);
            client.settle(50);
            difference = firstDifference(client.screen(), vterm.screen(), rows, cols);
            if (difference.empty()) {
                const std::vector<std::string> captured = tmux.capture();
                // Erased cells at a row's end are left out of a capture.
                auto trimmed = [](std::string row) { return row.erase(row.find_last_not_of(' ') + 1); };
                for (int r = 0; r < rows && difference.empty(); ++r) {
                    const std::string want = r < 25 ? trimmed(vterm.screen().rowText(r)) : "";
                    if (r >= static_cast<int>(captured.size()) || trimmed(captured[r]) != want)
                        difference = "row " + std::to_string(r) + " as capture-pane reads it";
                }
            }
            if (difference.empty()) return;
        }
        FAIL() << "after " << after << ", " << difference << "\ntmux:\n"
               << screenText(client.screen(), rows) << "libvterm:\n"
               << screenText(vterm.screen(), 25);
    };
    agree("the start");
    const Key keys[] = {
        {"Down", "\x1b[B"},  {"Right", "\x1b[C"},     {"Right", "\x1b[C"}, {"Right", "\x1b[C"},   {"Home", "\x1b[H"},
        {"Down", "\x1b[B"},  {"Home", "\x1b[H"},      {"Right", "\x1b[C"}, {"Right", "\x1b[C"},   {"Right", "\x1b[C"},
        {"Right", "\x1b[C"}, {"Left", "\x1b[D"},      {"Left", "\x1b[D"},  {"Down", "\x1b[B"},    {"Down", "\x1b[B"},
        {"Up", "\x1b[A"},    {"PageDown", "\x1b[6~"}, {"End", "\x1b[F"},   {"PageUp", "\x1b[5~"}, {"Home", "\x1b[H"},
    };
    std::string pressed;
    for (const Key& k : keys) {
        pressed += std::string(" ") + k.tmuxName;
        tmux.sendKey(k.tmuxName);
        vterm.send(k.bytes);
        agree(pressed);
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
