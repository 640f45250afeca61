// A fake clock and a fake terminal for driving the real TerminalPc: bytes
// arrive at the times a test gives, the clock moves only when the front end
// sleeps or waits (and a hair at every look, so that a loop that never
// sleeps still ends), and everything sent is kept.
#pragma once

#include <termios.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/terminal/terminal_runtime.h"

namespace selfdoc::test {

constexpr long long ms = 1'000'000;  // nanoseconds
constexpr long long second = 1000 * ms;

class FakeClock final : public Clock {
public:
    // Looks at the clock and polls that do not wait, in a row, before the
    // fake takes the caller to be spinning: each further one then costs a
    // millisecond, so that a busy loop ends (and shows in the counts).
    static constexpr int spinLimit = 10'000;

    explicit FakeClock(long long timeOfDayNs = 12 * 3600 * second) noexcept : startOfDayNs_(timeOfDayNs) {}

    long long monotonicMs() noexcept override;
    TimeOfDay localTimeOfDay() noexcept override;
    void sleep(long long ns) noexcept override;

    // Time since the fake's start.
    [[nodiscard]] long long now() const noexcept { return now_; }
    void advanceTo(long long ns) noexcept;
    // A look that does not wait: a microsecond, or a millisecond once spinning.
    void look() noexcept;
    void rested() noexcept { spinning_ = 0; }

    int sleeps = 0;
    long long sleptNs = 0;
    long long readings = 0;  // of the local time

private:
    long long startOfDayNs_;
    long long now_ = 0;
    int spinning_ = 0;
};

class FakeTerminal final : public TerminalIo, public SignalHooks {
public:
    explicit FakeTerminal(FakeClock& clock) noexcept;

    // Bytes the terminal sends at a time (from the fake's start).
    void sendAt(long long atNs, std::string bytes);
    // A signal's event at a time.
    void signalAt(long long atNs, unsigned event);
    // The terminal goes away once everything scripted has been read.
    int rows = 25, cols = 80;
    bool gone = false;

    // What the front end did.
    std::string output;
    struct termios modes {};
    std::vector<int> modeChanges;  // the `when` of each setModes
    int waits = 0;                 // waits for input, of any length
    int reads = 0;
    int discards = 0;
    bool installed = false;
    bool restoring = false;
    std::vector<std::vector<std::string>> children;
    std::function<void()> onChild;  // what a child does while it runs
    std::string leaveSequence;      // what a fatal signal would write
    int stops = 0;
    std::function<void()> onStop;  // what happens while the program is stopped
    bool endedBySignal = false;
    std::vector<int> typedSignals;  // sent as the terminal's signal characters; SIGTSTP then suspends

    // Bytes sent so far and not read.
    [[nodiscard]] const std::string& unread() const noexcept { return available_; }

    bool getModes(struct termios& m) noexcept override;
    bool setModes(int when, const struct termios& m) noexcept override;
    bool windowSize(int& r, int& c) noexcept override;
    bool waitForInput(long long timeoutNs) noexcept override;
    long read(uint8_t* bytes, size_t count) noexcept override;
    long write(const char* bytes, size_t count) noexcept override;
    void waitWritable(int) noexcept override {}
    void discardInput() noexcept override;

    void install(int fd, const struct termios& m) noexcept override;
    void uninstall() noexcept override { installed = false; }
    void restoreOnSignal(bool on) noexcept override { restoring = on; }
    void setLeaveSequence(std::string_view bytes) noexcept override { leaveSequence = bytes; }
    unsigned takeEvents() noexcept override;
    void runChild(const std::vector<std::string>& arguments) noexcept override;
    // As the real one: continued once it returns.
    void stopProgram() noexcept override;
    void endByNotedSignal() noexcept override { endedBySignal = true; }
    void signalTyped(int sig) noexcept override;

private:
    struct Arrival {
        long long at;
        std::string bytes;
        unsigned event;
    };
    void deliver() noexcept;
    [[nodiscard]] long long nextArrival() const noexcept;

    FakeClock& clock_;
    std::deque<Arrival> arrivals_;  // in order of time
    std::string available_;
    unsigned events_ = 0;
};

}  // namespace selfdoc::test
