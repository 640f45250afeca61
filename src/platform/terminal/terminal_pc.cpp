// Raw terminal modes, signals, resizes and the flush of the emulated screen.
#include "platform/terminal/terminal_pc.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace selfdoc {

namespace {

// What a signal handler needs to give the terminal back: async-signal-safe
// copies, set while a TerminalPc holds the terminal.
struct RestoreState {
    int fd = -1;
    struct termios modes {};
    bool active = false;
};
RestoreState restoreState;
volatile sig_atomic_t resized = 0;
// SIGWINCH is held back except while the viewer waits for input, where the
// wait lets it in and ends on it: a resize is never missed between the
// check of the flag and the wait. startMask is the mask found at start, put
// back on leaving.
sigset_t waitMask, startMask;

// The scrolling region back to the whole screen, the cursor kept where it is.
constexpr char leaveSequence[] = "\x1b" "7\x1b[r\x1b" "8\x1b[0m\x1b[?25h";

void restoreTerminal() {
    if (!restoreState.active) return;
    ssize_t ignored = write(restoreState.fd, leaveSequence, sizeof(leaveSequence) - 1);
    (void)ignored;
    tcsetattr(restoreState.fd, TCSAFLUSH, &restoreState.modes);
    restoreState.active = false;
}

void onFatalSignal(int sig) {
    restoreTerminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

void onResize(int) { resized = 1; }

long long nowMs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

constexpr int fatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

TerminalPc::TerminalPc(int inFd, int outFd, TerminalTraits traits) noexcept
    : EmulatedPc(traits.monochrome ? 7 : 3), in_(inFd), out_(outFd), renderer_(traits) {}

TerminalPc::~TerminalPc() { finish(); }

bool TerminalPc::start() noexcept {
    struct termios modes {};
    if (tcgetattr(in_, &modes) != 0) return false;
    restoreState.fd = in_;
    restoreState.modes = modes;

    struct sigaction fatal {};
    fatal.sa_handler = onFatalSignal;
    sigemptyset(&fatal.sa_mask);
    for (int sig : fatalSignals) {
        // A signal ignored by whoever started us (nohup) stays ignored; the
        // terminal going away then shows as a failed read or write.
        struct sigaction was {};
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        sigaction(sig, &fatal, nullptr);
    }
    struct sigaction winch {};
    winch.sa_handler = onResize;
    sigemptyset(&winch.sa_mask);
    sigaction(SIGWINCH, &winch, nullptr);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGWINCH);
    sigprocmask(SIG_BLOCK, &held, &startMask);
    waitMask = startMask;
    sigdelset(&waitMask, SIGWINCH);
    signal(SIGPIPE, SIG_IGN);

    // Raw: every key reaches the viewer, Ctrl+S and Ctrl+Q included, and the
    // output goes out byte for byte.
    struct termios raw = modes;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | IXOFF | INLCR | IGNCR);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    restoreState.active = true;
    raw_ = raw;
    if (tcsetattr(in_, TCSAFLUSH, &raw) != 0) {
        restoreState.active = false;
        return false;
    }
    started_ = true;
    checkSize();
    return true;
}

void TerminalPc::finish() noexcept {
    if (!started_) return;
    if (!tooSmall_ && !hungUp_) flush();
    started_ = false;
    restoreTerminal();
    sigprocmask(SIG_SETMASK, &startMask, nullptr);
}

void TerminalPc::send(const std::string& bytes) noexcept {
    size_t done = 0;
    while (done < bytes.size() && !hungUp_) {
        ssize_t n = write(out_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            struct pollfd p {out_, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            hungUp_ = true;  // the terminal is gone
        }
    }
}

void TerminalPc::checkSize() noexcept {
    struct winsize ws {};
    if (ioctl(out_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
        ws.ws_row = screenRows;  // a terminal that does not say is taken at its word
        ws.ws_col = screenColumns;
    }
    bool wasSmall = tooSmall_;
    bool changed = ws.ws_row != rows_ || ws.ws_col != cols_;
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
    tooSmall_ = rows_ < screenRows || cols_ < screenColumns;
    if (changed || wasSmall != tooSmall_) {
        renderer_.invalidate();
        noticeShown_ = false;
    }
}

void TerminalPc::showSizeNotice() noexcept {
    if (noticeShown_) return;
    noticeShown_ = true;
    std::string s = "\x1b[0m\x1b[H\x1b[2J";
    s += "selfdoc needs an 80x25 terminal; this one is " + std::to_string(cols_) + "x" +
         std::to_string(rows_) + ".\r\n";
    s += "Enlarge the window, or press Esc to quit.";
    send(s);
}

void TerminalPc::flush() noexcept {
    if (!started_) return;
    if (foreign_) {
        buffer_.assign(static_cast<size_t>(pendingBells_), '\a');
        pendingBells_ = 0;
        if (!buffer_.empty()) send(buffer_);
        return;
    }
    if (tooSmall_) {
        showSizeNotice();
        return;
    }
    buffer_.clear();
    EmulatedPc::ScrollLog scrolls = takeScrolls();
    renderer_.render(screen(), scrolls, readCursor(), buffer_);
    for (; pendingBells_ > 0; --pendingBells_) buffer_ += '\a';
    if (!buffer_.empty()) send(buffer_);
}

void TerminalPc::bell() noexcept {
    EmulatedPc::bell();
    ++pendingBells_;
}

void TerminalPc::pump(int timeoutMs) noexcept {
    if (resized) {
        resized = 0;
        checkSize();
    }
    if (decoder_.pending()) {
        long long left = lastByteMs_ + escapeDelayMs - nowMs();
        if (left <= 0) {
            decoder_.timeout();
            left = 0;
        }
        if (timeoutMs < 0 || left < timeoutMs) timeoutMs = static_cast<int>(left);
    }
    struct pollfd input {in_, POLLIN, 0};
    struct timespec wait {timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    int n = ppoll(&input, 1, timeoutMs < 0 ? nullptr : &wait, &waitMask);
    if (n > 0 && (input.revents & (POLLIN | POLLHUP | POLLERR))) {
        unsigned char bytes[256];
        ssize_t got = read(in_, bytes, sizeof bytes);
        if (got > 0) {
            for (ssize_t i = 0; i < got; ++i) decoder_.feed(bytes[i]);
            lastByteMs_ = nowMs();
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            hungUp_ = true;
        }
    }
    if (resized) {  // the caller's next flush then repaints, or shows the notice
        resized = 0;
        checkSize();
    }
    if (decoder_.pending() && nowMs() - lastByteMs_ >= escapeDelayMs) decoder_.timeout();
    while (std::optional<KeyEvent> k = decoder_.takeKey()) {
        // The notice takes keys for itself: Esc gives up, the rest wait.
        if (tooSmall_ && k->scanCode != scan::esc) continue;
        if (!keys_.push(*k)) break;  // the ring is full, as on the PC
    }
}

KeyEvent TerminalPc::readKey() noexcept {
    clockPolls_ = keyPolls_ = 0;
    for (;;) {
        if (hungUp_) return keys::esc;
        flush();
        if (!keys_.empty()) foreign_ = false;
        if (std::optional<KeyEvent> k = keys_.pop()) return *k;
        pump(-1);
    }
}

// A check right after another that found nothing is a polling loop (a
// paused auto-scroll): it waits up to a tick for a key instead of spinning.
std::optional<KeyEvent> TerminalPc::checkKey() noexcept {
    if (hungUp_) return keys::esc;
    flush();
    clockPolls_ = 0;
    if (keys_.empty()) pump(keyPolls_ > 0 ? tickMs : 0);
    if (keys_.empty()) {
        ++keyPolls_;
        return std::nullopt;
    }
    keyPolls_ = 0;
    return keys_.peek();
}

void TerminalPc::execute(std::span<const uint8_t> path, std::span<const uint8_t> commandTail) noexcept {
    if (!started_ || hungUp_) return;
    const std::vector<std::string> arguments = commandArguments(path, commandTail);
    flush();  // the cleared screen and the cursor at its top-left
    std::string handOver;
    renderer_.appendAttribute(attr::commandScreen, handOver);
    handOver += "\x1b[r\x1b[?25h";  // the whole screen scrolls again; the cursor stays home
    send(handOver);
    restoreState.active = false;
    tcsetattr(in_, TCSADRAIN, &restoreState.modes);
    PosixDos::runChild(arguments);
    restoreState.active = true;
    tcsetattr(in_, TCSADRAIN, &raw_);
    renderer_.invalidate();
    foreign_ = true;
    checkSize();
}

void TerminalPc::printString(std::span<const uint8_t> text) noexcept {
    EmulatedPc::printString(text);
    if (!foreign_ || !started_) return;
    // Straight after the child's output, in the colour of the cleared screen.
    std::string out;
    renderer_.appendAttribute(attr::commandScreen, out);
    for (uint8_t b : text) {
        if (b == '$') break;
        if (b == '\r' || b == '\n')
            out += static_cast<char>(b);
        else if (b != ctl::bel)
            renderer_.appendGlyph(Cell{b, attr::commandScreen}, out);
    }
    send(out);
}

namespace {

// BIOS ticks since local midnight, and the nanoseconds until the next one.
uint32_t ticksNow(long long& nsToNext) noexcept {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm local {};
    localtime_r(&ts.tv_sec, &local);
    long long seconds = static_cast<long long>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec;
    // 1,193,180 / 65,536 ticks a second.
    long long scaled = seconds * 1193180 + static_cast<long long>(ts.tv_nsec) * 1193180 / 1000000000;
    long long ticks = scaled / 65536;
    long long nextScaled = (ticks + 1) * 65536;
    nsToNext = (nextScaled - scaled) * 1000000000 / 1193180 + 1;
    return static_cast<uint32_t>(ticks);
}

}  // namespace

// A reading right after another that gave the same tick is a waiting loop:
// it sleeps until the next tick instead of spinning.
uint32_t TerminalPc::readTicks() noexcept {
    flush();
    keyPolls_ = 0;
    long long nsToNext = 0;
    uint32_t ticks = ticksNow(nsToNext);
    if (clockPolls_ > 0 && ticks == lastTicks_) {
        struct timespec pause {0, static_cast<long>(nsToNext)};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
        ticks = ticksNow(nsToNext);
    }
    ++clockPolls_;
    lastTicks_ = ticks;
    return ticks;
}

}  // namespace selfdoc
