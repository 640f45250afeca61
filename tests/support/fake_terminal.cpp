// The fake clock and terminal.
#include "support/fake_terminal.h"

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace selfdoc::test {

// Simulates time and a terminal without real waiting. sendAt and signalAt queue arrivals in time
// order; deliver moves those now due into pending bytes and event bits, which read and takeEvents
// hand out. The terminal shares the test's clock by reference, so a wait jumps that clock to the
// next arrival or to the timeout.
long long FakeClock::monotonicMs() noexcept {
    look();
    return now_ / ms;
}

TimeOfDay FakeClock::localTimeOfDay() noexcept {
    look();
    ++readings;
    // Wraps at midnight: a start at 12 h with 13 h gone by gives 25 h, read as 1 h, or 3600
    // seconds.
    long long t = (startOfDayNs_ + now_) % (24 * 3600 * second);
    return TimeOfDay{t / second, static_cast<long>(t % second)};
}

void FakeClock::sleep(long long ns) noexcept {
    ++sleeps;
    sleptNs += ns;
    now_ += std::max(0LL, ns);
    rested();
}

void FakeClock::advanceTo(long long ns) noexcept { now_ = std::max(now_, ns); }

// The first 10,000 looks in a row cost 1000 ns each, the next ones 1 ms, until rested() sets the
// count back to zero.
void FakeClock::look() noexcept { now_ += ++spinning_ > spinLimit ? ms : 1000; }

FakeTerminal::FakeTerminal(FakeClock& clock) noexcept : clock_(clock) {
    modes.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    modes.c_iflag = ICRNL | IXON;
    modes.c_oflag = OPOST;
}

void FakeTerminal::sendAt(long long atNs, std::string bytes) {
    Arrival a{atNs, std::move(bytes), 0};
    // upper_bound puts an arrival after those already queued for the same time, so equal times
    // keep the order of the calls.
    arrivals_.insert(std::upper_bound(arrivals_.begin(), arrivals_.end(), a,
                                      [](const Arrival& x, const Arrival& y) { return x.at < y.at; }),
                     std::move(a));
}

void FakeTerminal::signalAt(long long atNs, unsigned event) {
    Arrival a{atNs, {}, event};
    arrivals_.insert(std::upper_bound(arrivals_.begin(), arrivals_.end(), a,
                                      [](const Arrival& x, const Arrival& y) { return x.at < y.at; }),
                     std::move(a));
}

void FakeTerminal::deliver() noexcept {
    while (!arrivals_.empty() && arrivals_.front().at <= clock_.now()) {
        available_ += arrivals_.front().bytes;
        // Events are bits, so the same event arriving twice before takeEvents is reported once.
        events_ |= arrivals_.front().event;
        arrivals_.pop_front();
    }
}

long long FakeTerminal::nextArrival() const noexcept { return arrivals_.empty() ? -1 : arrivals_.front().at; }

bool FakeTerminal::getModes(struct termios& m) noexcept {
    m = modes;
    return true;
}

bool FakeTerminal::setModes(int when, const struct termios& m) noexcept {
    modes = m;
    modeChanges.push_back(when);
    return true;
}

bool FakeTerminal::windowSize(int& r, int& c) noexcept {
    r = rows;
    c = cols;
    return true;
}

bool FakeTerminal::waitForInput(long long timeoutNs) noexcept {
    ++waits;
    deliver();
    // A pending event ends the wait at once but gives false unless bytes are there too; it stays
    // pending until takeEvents.
    if (!available_.empty() || events_ != 0) {
        clock_.look();
        return !available_.empty();
    }
    if (arrivals_.empty() && timeoutNs < 0) gone = true;  // nothing will ever come: hang up
    // A hung-up terminal counts as readable, so that the caller goes on to read and gets the 0
    // that means the end.
    if (gone) {
        clock_.look();
        return true;
    }
    if (timeoutNs == 0) {
        clock_.look();
        return false;
    }
    long long next = nextArrival();
    long long until = clock_.now() + timeoutNs;
    clock_.rested();
    // From 100 ms with a 50 ms timeout, an arrival at 120 ms stops the clock there; one at 200 ms
    // leaves it at 150 ms and gives false. A negative timeout has no limit, so until is not used
    // for it.
    if (next >= 0 && (timeoutNs < 0 || next <= until)) {
        clock_.advanceTo(next);
        deliver();
        return !available_.empty();
    }
    clock_.advanceTo(until);
    return false;
}

long FakeTerminal::read(uint8_t* bytes, size_t count) noexcept {
    ++reads;
    clock_.look();
    deliver();
    if (available_.empty()) {
        if (gone) return 0;
        errno = EAGAIN;
        return -1;
    }
    size_t n = std::min(count, available_.size());
    std::memcpy(bytes, available_.data(), n);
    available_.erase(0, n);
    return static_cast<long>(n);
}

long FakeTerminal::write(const char* bytes, size_t count) noexcept {
    if (gone) {
        errno = EIO;
        return -1;
    }
    output.append(bytes, count);
    return static_cast<long>(count);
}

void FakeTerminal::discardInput() noexcept {
    ++discards;
    // Takes in what is already due first, so that those bytes are dropped too; later arrivals and
    // pending events stay.
    deliver();
    available_.clear();
}

void FakeTerminal::install(int, const struct termios&) noexcept { installed = true; }

unsigned FakeTerminal::takeEvents() noexcept {
    deliver();
    unsigned e = events_;
    events_ = 0;
    return e;
}

void FakeTerminal::runChild(const std::vector<std::string>& arguments) noexcept {
    children.push_back(arguments);
    if (onChild) onChild();
}

}  // namespace selfdoc::test

namespace selfdoc::test {

void FakeTerminal::stopProgram() noexcept {
    ++stops;
    if (onStop) onStop();
    events_ |= SignalHooks::continued;
}

}  // namespace selfdoc::test

namespace selfdoc::test {

void FakeTerminal::signalTyped(int sig) noexcept {
    typedSignals.push_back(sig);
    if (sig == SIGTSTP) events_ |= SignalHooks::suspended;
}

}  // namespace selfdoc::test
