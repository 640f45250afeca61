// The signals that end a program, listed once, and what every program does
// with them: the terminal given back (the viewer's own handlers), and every
// temporary file that would replace a file removed, then the end the signal
// asks for. A program that writes on one thread lets a handler remove its
// temporary files; one that writes on several (a site) blocks the signals
// on every thread and takes them in one place, a thread of their own, which
// waits until no thread is between making a temporary file and noting it.
#pragma once

#include <signal.h>

#include <span>

namespace selfdoc {

// The signals that end a program: Ctrl+C, a kill, the terminal hanging up,
// Ctrl+\.
inline constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The signals the viewer holds back except while it waits for a key (a
// resize, a suspend), which a child it runs gets as any program does.
inline constexpr int heldSignals[] = {SIGWINCH, SIGTSTP};

[[nodiscard]] sigset_t signalSet(std::span<const int> signals) noexcept;

// Ends the program by the signal, as its default action would (the shell
// sees it so): the action set to the default and the signal let in on this
// thread. Returns only for a signal whose default is not to end.
void endBySignal(int sig) noexcept;

// While it lives, this thread's ending signals wait (a thread started
// meanwhile inherits that), and the signal taker does not sweep: what a
// temporary file's making and noting do together happens whole or not at all.
class TemporaryWork {
public:
    TemporaryWork() noexcept;
    ~TemporaryWork();
    TemporaryWork(const TemporaryWork&) = delete;
    TemporaryWork& operator=(const TemporaryWork&) = delete;

private:
    sigset_t before_;
};

// The temporary files an ending signal removes, each by its folder (a
// descriptor) and name. Noted before the file is made, and forgotten once
// it is renamed or removed, both inside a TemporaryWork. Without a taker,
// a handler does the removing while any is noted.
[[nodiscard]] int noteTemporary(int folder, const char* name) noexcept;  // the slot, or -1: none free
void forgetTemporary(int slot) noexcept;

// While it lives, the ending signals are blocked on the thread that made
// it and on every thread that thread starts, and one thread of its own
// takes them: it removes the noted temporary files and ends the program by
// the signal, as its default action would. Made before any other thread
// starts. A signal its starter ignores (nohup) stays ignored.
class SignalTaker {
public:
    SignalTaker();
    ~SignalTaker();
    SignalTaker(const SignalTaker&) = delete;
    SignalTaker& operator=(const SignalTaker&) = delete;

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace selfdoc
