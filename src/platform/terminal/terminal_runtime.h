// What the terminal front end needs of the system it runs on: a clock, the
// terminal's file descriptors, and the signals. The program uses the POSIX
// ones below; tests hand the front end a fake clock and a fake terminal.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios_clock.h"

namespace selfdoc {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a clock that never jumps (CLOCK_MONOTONIC).
    [[nodiscard]] virtual long long monotonicMs() noexcept = 0;
    [[nodiscard]] virtual TimeOfDay localTimeOfDay() noexcept = 0;
    // Sleeps for ns nanoseconds; a signal does not cut it short.
    virtual void sleep(long long ns) noexcept = 0;
};

class TerminalIo {
public:
    virtual ~TerminalIo() = default;
    // tcgetattr and tcsetattr on the input terminal.
    [[nodiscard]] virtual bool getModes(struct termios& modes) noexcept = 0;
    virtual bool setModes(int when, const struct termios& modes) noexcept = 0;
    // The window's size; false when the terminal does not say.
    [[nodiscard]] virtual bool windowSize(int& rows, int& cols) noexcept = 0;
    // Waits until input is there to read (or the terminal hung up), at most
    // timeoutNs (-1: no limit). The signals the hooks hold back elsewhere
    // are let in during the wait, and one that arrives ends it early.
    [[nodiscard]] virtual bool waitForInput(long long timeoutNs) noexcept = 0;
    // As read(2) and write(2): the bytes done, 0 at the input's end, -1 with
    // errno set.
    virtual long read(uint8_t* bytes, size_t count) noexcept = 0;
    virtual long write(const char* bytes, size_t count) noexcept = 0;
    // Waits up to timeoutMs until the output can take more.
    virtual void waitWritable(int timeoutMs) noexcept = 0;
    // Drops what the terminal has sent that nobody has read yet.
    virtual void discardInput() noexcept = 0;
};

class SignalHooks {
public:
    // What the signals noted since the last takeEvents().
    enum Event : unsigned {
        resized = 1u << 0,    // the window's size changed
        hungUp = 1u << 1,     // the terminal went away
        suspended = 1u << 2,  // the suspend signal (Ctrl+Z): give the terminal back, then stopProgram()
        continued = 1u << 3,  // the program went on after a stop: take the terminal again
        ended = 1u << 4,      // an ending signal came while a child ran; the child was sent it too
    };

    virtual ~SignalHooks() = default;
    // The handlers in place: the fatal signals give the terminal on fd back
    // (the leave sequence, then its modes), then end the program as the
    // signal would; window-size changes and the suspend signal are held
    // back except during a wait for input.
    virtual void install(int fd, const struct termios& modes) noexcept = 0;
    // The signal mask found at install() back in place.
    virtual void uninstall() noexcept = 0;
    // Whether a fatal signal restores the terminal (not while a child has it).
    virtual void restoreOnSignal(bool on) noexcept = 0;
    // What a fatal signal writes to the terminal before its modes go back
    // (at most maxLeaveSequence bytes; the rest is cut).
    static constexpr size_t maxLeaveSequence = 512;
    virtual void setLeaveSequence(std::string_view bytes) noexcept = 0;
    [[nodiscard]] virtual unsigned takeEvents() noexcept = 0;
    // Runs the arguments as a child on the terminal and waits for it. The
    // child stays in the program's process group: what is typed at the
    // terminal reaches it; an ending signal sent to the program (SIGTERM,
    // SIGHUP, or SIGINT and SIGQUIT from a process) is passed on to it, and
    // once it is gone shows as an `ended` event (`hungUp` for SIGHUP). A
    // suspend stops the program with its child.
    virtual void runChild(const std::vector<std::string>& arguments) noexcept = 0;
    // A signal the terminal's own interrupt or suspend character would have
    // sent (the keyboard protocol sends Ctrl+C and Ctrl+Z as keys): sent, as
    // the terminal sends it, to the program's process group.
    virtual void signalTyped(int sig) noexcept = 0;
    // Stops the program as the suspend signal does by default; returns when
    // it is continued (at once where nothing can continue it: a process
    // group no shell looks after).
    virtual void stopProgram() noexcept = 0;
    // Ends the program by the signal an `ended` event noted, as that signal
    // ends it by default.
    virtual void endByNotedSignal() noexcept = 0;
};

// The real ones, on POSIX.
class SystemClock final : public Clock {
public:
    long long monotonicMs() noexcept override;
    TimeOfDay localTimeOfDay() noexcept override;
    void sleep(long long ns) noexcept override;
};

class PosixTerminalIo final : public TerminalIo {
public:
    PosixTerminalIo(int inFd, int outFd) noexcept : in_(inFd), out_(outFd) {}
    bool getModes(struct termios& modes) noexcept override;
    bool setModes(int when, const struct termios& modes) noexcept override;
    bool windowSize(int& rows, int& cols) noexcept override;
    bool waitForInput(long long timeoutNs) noexcept override;
    long read(uint8_t* bytes, size_t count) noexcept override;
    long write(const char* bytes, size_t count) noexcept override;
    void waitWritable(int timeoutMs) noexcept override;
    void discardInput() noexcept override;

private:
    int in_;
    int out_;
};

// The process's signal handlers: one set per process, so one PosixSignals
// is installed at a time.
class PosixSignals final : public SignalHooks {
public:
    void install(int fd, const struct termios& modes) noexcept override;
    void uninstall() noexcept override;
    void restoreOnSignal(bool on) noexcept override;
    void setLeaveSequence(std::string_view bytes) noexcept override;
    unsigned takeEvents() noexcept override;
    void runChild(const std::vector<std::string>& arguments) noexcept override;
    void signalTyped(int sig) noexcept override;
    void stopProgram() noexcept override;
    void endByNotedSignal() noexcept override;
};

}  // namespace selfdoc
