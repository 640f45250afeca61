// The BIOS tick count: ticks since local midnight at 1,193,180 / 65,536 a
// second (the timer chip's rate over the BIOS's divisor, about 18.2), and
// the loops that wait on it or on the keyboard, told apart from the work
// between them so that the machine presenting the PC sleeps instead of
// spinning.
#pragma once

#include <cstdint>

namespace selfdoc {

// The local time of day: whole seconds since local midnight, and the
// nanoseconds into the current second.
struct TimeOfDay {
    long long seconds = 0;
    long nanoseconds = 0;
};

constexpr long long timerHz = 1193180;
constexpr long long ticksDivisor = 65536;
// One tick, about 55 ms, rounded to whole milliseconds: how long a polling
// loop waits for a key.
constexpr int tickMs = static_cast<int>((ticksDivisor * 1000 + timerHz / 2) / timerHz);

struct TickReading {
    uint32_t ticks = 0;      // the BIOS tick count
    long long nsToNext = 0;  // nanoseconds until the next tick
};

[[nodiscard]] constexpr TickReading biosTicksAt(TimeOfDay time) noexcept {
    const long long scaled = time.seconds * timerHz + static_cast<long long>(time.nanoseconds) * timerHz / 1000000000;
    const long long ticks = scaled / ticksDivisor;
    const long long nextScaled = (ticks + 1) * ticksDivisor;
    return TickReading{static_cast<uint32_t>(ticks), (nextScaled - scaled) * 1000000000 / timerHz + 1};
}

// Tells a loop that waits from one that works: a key check right after one
// that found nothing, or a clock reading right after one that gave the same
// tick, with nothing drawn and no key read between, is a loop waiting for a
// key or for the clock.
class WaitingLoop {
public:
    // A key was read, or the screen changed: whatever comes next is work.
    void interrupted() noexcept { clockPolls_ = keyPolls_ = 0; }

    // Before a key check: the last look at the keyboard found nothing.
    [[nodiscard]] bool pollingKeys() const noexcept { return keyPolls_ > 0; }
    void keyChecked(bool found) noexcept {
        clockPolls_ = 0;
        keyPolls_ = found ? 0 : keyPolls_ + 1;
    }

    // A reading that gives the same tick as the one just before it.
    [[nodiscard]] bool waitingForClock(uint32_t ticks) const noexcept { return clockPolls_ > 0 && ticks == lastTicks_; }
    void clockRead(uint32_t ticks) noexcept {
        keyPolls_ = 0;
        ++clockPolls_;
        lastTicks_ = ticks;
    }

private:
    int clockPolls_ = 0;
    int keyPolls_ = 0;
    uint32_t lastTicks_ = 0;
};

}  // namespace selfdoc
