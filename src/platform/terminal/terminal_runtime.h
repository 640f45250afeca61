// What the terminal front end needs of the system it runs on: a clock, the
// terminal's file descriptors, and the signals. The program uses the POSIX
// ones below; tests hand the front end a fake clock and a fake terminal.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace selfdoc {

// The local time of day: whole seconds since local midnight, and the
// nanoseconds into the current second.
struct TimeOfDay {
    long long seconds = 0;
    long nanoseconds = 0;
};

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
        resized = 1u << 0,  // the window's size changed
        hungUp = 1u << 1,   // the terminal went away
    };

    virtual ~SignalHooks() = default;
    // The handlers in place: the fatal signals give the terminal on fd back
    // its modes (and reset its scrolling region), then end the program as
    // the signal would; window-size changes are held back except during a
    // wait for input.
    virtual void install(int fd, const struct termios& modes) noexcept = 0;
    // The signal mask found at install() back in place.
    virtual void uninstall() noexcept = 0;
    // Whether a fatal signal restores the terminal (not while a child has it).
    virtual void restoreOnSignal(bool on) noexcept = 0;
    [[nodiscard]] virtual unsigned takeEvents() noexcept = 0;
    // Runs the arguments as a child on the terminal and waits for it.
    virtual void runChild(const std::vector<std::string>& arguments) noexcept = 0;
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
    unsigned takeEvents() noexcept override;
    void runChild(const std::vector<std::string>& arguments) noexcept override;
};

}  // namespace selfdoc
