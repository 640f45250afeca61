// The POSIX clock, terminal descriptors and signal handlers of the front end.
#include "platform/terminal/terminal_runtime.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/ending_signals.h"
#include "platform/posix/posix_dos.h"

namespace selfdoc {

namespace {

// What a signal handler needs to give the terminal back: async-signal-safe
// copies, set while a TerminalPc holds the terminal.
struct RestoreState {
    int fd = -1;
    struct termios modes {};
    char leave[SignalHooks::maxLeaveSequence] = {};
    size_t leaveLength = 0;
    volatile sig_atomic_t active = false;
};
RestoreState restoreState;
volatile sig_atomic_t resizeNoted = 0;
volatile sig_atomic_t hangUpNoted = 0;
volatile sig_atomic_t suspendNoted = 0;
volatile sig_atomic_t continueNoted = 0;
// An ending signal that came while a child ran, to end by afterwards.
int endingSignal = 0;
// SIGWINCH and SIGTSTP are held back except while the viewer waits for
// input, where the wait lets them in and ends on them: a resize is never
// missed between the check of the flag and the wait, and a suspend never
// stops the viewer halfway through a screen. startMask is the mask found at
// start, put back on leaving.
sigset_t waitMask, startMask;
bool installed = false;
bool suspendHandled = false;

void restoreTerminal() {
    if (!restoreState.active) return;
    restoreState.active = false;
    ssize_t ignored = write(restoreState.fd, restoreState.leave, restoreState.leaveLength);
    (void)ignored;
    tcsetattr(restoreState.fd, TCSAFLUSH, &restoreState.modes);
}

void onFatalSignal(int sig) {
    restoreTerminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

void onResize(int) { resizeNoted = 1; }

// The terminal went away: the viewer ends by its own way out, with its
// status, once the wait or the child it is in returns.
void onHangUp(int) { hangUpNoted = 1; }

void onSuspend(int) { suspendNoted = 1; }
void onContinue(int) { continueNoted = 1; }

}  // namespace

long long SystemClock::monotonicMs() noexcept {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

TimeOfDay SystemClock::localTimeOfDay() noexcept {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm local {};
    localtime_r(&ts.tv_sec, &local);
    return TimeOfDay{static_cast<long long>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec, ts.tv_nsec};
}

void SystemClock::sleep(long long ns) noexcept {
    struct timespec pause {
        static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)
    };
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
}

bool PosixTerminalIo::getModes(struct termios& modes) noexcept { return tcgetattr(in_, &modes) == 0; }

bool PosixTerminalIo::setModes(int when, const struct termios& modes) noexcept {
    return tcsetattr(in_, when, &modes) == 0;
}

bool PosixTerminalIo::windowSize(int& rows, int& cols) noexcept {
    struct winsize ws {};
    if (ioctl(out_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

bool PosixTerminalIo::waitForInput(long long timeoutNs) noexcept {
    struct pollfd input {
        in_, POLLIN, 0
    };
    struct timespec wait {
        static_cast<time_t>(timeoutNs / 1000000000), static_cast<long>(timeoutNs % 1000000000)
    };
    int n = ppoll(&input, 1, timeoutNs < 0 ? nullptr : &wait, installed ? &waitMask : nullptr);
    return n > 0 && (input.revents & (POLLIN | POLLHUP | POLLERR));
}

long PosixTerminalIo::read(uint8_t* bytes, size_t count) noexcept { return ::read(in_, bytes, count); }

long PosixTerminalIo::write(const char* bytes, size_t count) noexcept { return ::write(out_, bytes, count); }

void PosixTerminalIo::waitWritable(int timeoutMs) noexcept {
    struct pollfd p {
        out_, POLLOUT, 0
    };
    poll(&p, 1, timeoutMs);
}

// The kernel's input queue is flushed; what still comes in at once (bytes
// the terminal had on their way) is read and dropped, a bounded number of
// reads so that a steady stream cannot hold the caller.
void PosixTerminalIo::discardInput() noexcept {
    tcflush(in_, TCIFLUSH);
    uint8_t bytes[256];
    for (int i = 0; i < 16; ++i) {
        struct pollfd p {
            in_, POLLIN, 0
        };
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN) || ::read(in_, bytes, sizeof bytes) <= 0) break;
    }
}

void PosixSignals::install(int fd, const struct termios& modes) noexcept {
    restoreState.fd = fd;
    restoreState.modes = modes;

    struct sigaction fatal {};
    fatal.sa_handler = onFatalSignal;
    sigemptyset(&fatal.sa_mask);
    for (int sig : endingSignals) {
        // A hang-up ends the viewer by its own way out (below).
        if (sig == SIGHUP) continue;
        // A signal ignored by whoever started us (nohup) stays ignored; the
        // terminal going away then shows as a failed read or write.
        struct sigaction was {};
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        sigaction(sig, &fatal, nullptr);
    }
    struct sigaction hangUp {
    }, wasHangUp{};
    hangUp.sa_handler = onHangUp;
    sigemptyset(&hangUp.sa_mask);
    if (sigaction(SIGHUP, nullptr, &wasHangUp) == 0 && wasHangUp.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &hangUp, nullptr);
    struct sigaction winch {};
    winch.sa_handler = onResize;
    sigemptyset(&winch.sa_mask);
    sigaction(SIGWINCH, &winch, nullptr);
    // Suspending is taken over only where it would stop the program (not
    // where whoever started it ignores it).
    struct sigaction suspend {
    }, wasSuspend{};
    suspend.sa_handler = onSuspend;
    sigemptyset(&suspend.sa_mask);
    suspendHandled = sigaction(SIGTSTP, nullptr, &wasSuspend) == 0 && wasSuspend.sa_handler == SIG_DFL;
    if (suspendHandled) sigaction(SIGTSTP, &suspend, nullptr);
    struct sigaction resume {};
    resume.sa_handler = onContinue;
    resume.sa_flags = SA_RESTART;
    sigemptyset(&resume.sa_mask);
    sigaction(SIGCONT, &resume, nullptr);
    const sigset_t held = signalSet(heldSignals);
    sigprocmask(SIG_BLOCK, &held, &startMask);
    waitMask = startMask;
    for (int sig : heldSignals) sigdelset(&waitMask, sig);
    signal(SIGPIPE, SIG_IGN);
    installed = true;
}

void PosixSignals::uninstall() noexcept {
    if (!installed) return;
    restoreState.active = false;
    if (suspendHandled) signal(SIGTSTP, SIG_DFL);
    sigprocmask(SIG_SETMASK, &startMask, nullptr);
    installed = false;
}

void PosixSignals::restoreOnSignal(bool on) noexcept { restoreState.active = on; }

void PosixSignals::setLeaveSequence(std::string_view bytes) noexcept {
    // Not while a handler might read it.
    const sig_atomic_t was = restoreState.active;
    restoreState.active = false;
    restoreState.leaveLength = std::min(bytes.size(), sizeof restoreState.leave);
    std::memcpy(restoreState.leave, bytes.data(), restoreState.leaveLength);
    restoreState.active = was;
}

unsigned PosixSignals::takeEvents() noexcept {
    unsigned events = 0;
    if (resizeNoted) {
        resizeNoted = 0;
        events |= SignalHooks::resized;
    }
    if (hangUpNoted) {
        hangUpNoted = 0;
        events |= SignalHooks::hungUp;
    }
    if (suspendNoted) {
        suspendNoted = 0;
        events |= SignalHooks::suspended;
    }
    if (continueNoted) {
        continueNoted = 0;
        events |= SignalHooks::continued;
    }
    if (endingSignal != 0) events |= SignalHooks::ended;
    return events;
}

void PosixSignals::runChild(const std::vector<std::string>& arguments) noexcept {
    const int sig = PosixDos::runChild(arguments);
    if (sig == SIGHUP)
        hangUpNoted = 1;
    else if (sig != 0 && endingSignal == 0)
        endingSignal = sig;
}

void PosixSignals::signalTyped(int sig) noexcept { kill(0, sig); }

// The default action of SIGTSTP, let in for the moment: the program stops
// inside raise() and goes on from there when continued.
void PosixSignals::stopProgram() noexcept {
    if (!suspendHandled) return;
    struct sigaction stop {
    }, handler{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &handler);
    sigset_t suspend, before;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspend, &before);
    raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &handler, nullptr);
    continueNoted = 1;  // whether or not a stop happened, the terminal is taken again
}

void PosixSignals::endByNotedSignal() noexcept {
    const int sig = endingSignal;
    if (sig == 0) return;
    endingSignal = 0;
    endBySignal(sig);
}

}  // namespace selfdoc
