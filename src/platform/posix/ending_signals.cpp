// Ending signals: the temporary files they remove, by a handler or by the
// thread that takes them.
#include "platform/posix/ending_signals.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace selfdoc {

namespace {

// One slot for each temporary file being written at once (a site's are
// written on every core): plain buffers, since a handler reads them.
constexpr size_t slotCount = 64;
struct Slot {
    std::atomic<int> folder{-1};
    char name[NAME_MAX + 1] = {};
};
Slot slots[slotCount];
std::atomic<bool> slotTaken[slotCount];

// Shared by the threads making and noting temporary files, taken whole by
// the taker before it sweeps.
std::shared_mutex sweeping;
std::atomic<bool> takerActive{false};

// Without a taker: the handler is set while any slot is in use.
std::mutex handling;
int noted = 0;
struct sigaction previousActions[std::size(endingSignals)];

void sweep() noexcept {
    for (Slot& s : slots)
        if (const int folder = s.folder.load(); folder >= 0) unlinkat(folder, s.name, 0);
}

void removeTemporariesAndDie(int sig) {
    sweep();
    signal(sig, SIG_DFL);
    raise(sig);  // held until the handler returns, then it ends the program
}

}  // namespace

void endBySignal(int sig) noexcept {
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
}

sigset_t signalSet(std::span<const int> signals) noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : signals) sigaddset(&set, sig);
    return set;
}

TemporaryWork::TemporaryWork() noexcept {
    const sigset_t ending = signalSet(endingSignals);
    pthread_sigmask(SIG_BLOCK, &ending, &before_);
    sweeping.lock_shared();
}

TemporaryWork::~TemporaryWork() {
    sweeping.unlock_shared();
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

int noteTemporary(int folder, const char* name) noexcept {
    if (std::strlen(name) > NAME_MAX) return -1;
    size_t slot = 0;
    while (slotTaken[slot].exchange(true)) {
        if (++slot == slotCount) {
            slot = 0;
            std::this_thread::yield();
        }
    }
    std::strcpy(slots[slot].name, name);
    slots[slot].folder.store(folder);
    if (!takerActive) {
        const std::lock_guard<std::mutex> lock(handling);
        if (noted++ == 0) {
            struct sigaction act {};
            act.sa_handler = removeTemporariesAndDie;
            sigemptyset(&act.sa_mask);
            for (size_t i = 0; i < std::size(endingSignals); ++i) {
                sigaction(endingSignals[i], nullptr, &previousActions[i]);
                if (previousActions[i].sa_handler != SIG_IGN) sigaction(endingSignals[i], &act, nullptr);
            }
        }
    }
    return static_cast<int>(slot);
}

void forgetTemporary(int slot) noexcept {
    if (slot < 0) return;
    slots[slot].folder.store(-1);
    if (!takerActive) {
        const std::lock_guard<std::mutex> lock(handling);
        if (--noted == 0)
            for (size_t i = 0; i < std::size(endingSignals); ++i)
                sigaction(endingSignals[i], &previousActions[i], nullptr);
    }
    slotTaken[slot] = false;
}

struct SignalTaker::Impl {
    sigset_t before{};
    int signals = -1;  // the ending signals, as a signalfd reads them
    int stop = -1;     // written when the taker is to end
    std::thread thread;

    void take() const {
        struct pollfd watched[2] = {{signals, POLLIN, 0}, {stop, POLLIN, 0}};
        for (;;) {
            if (poll(watched, 2, -1) < 0) continue;
            if (watched[1].revents != 0) return;
            struct signalfd_siginfo info {};
            if (read(signals, &info, sizeof info) != sizeof info) continue;
            // No thread is between making a temporary file and noting it,
            // nor between renaming one and forgetting it: each noted file
            // is one to remove. The workers wait here until the end.
            sweeping.lock();
            sweep();
            endBySignal(static_cast<int>(info.ssi_signo));
            _exit(128 + static_cast<int>(info.ssi_signo));  // never for an ending signal
        }
    }
};

SignalTaker::SignalTaker() : impl_(new Impl) {
    const sigset_t ending = signalSet(endingSignals);
    pthread_sigmask(SIG_BLOCK, &ending, &impl_->before);
    impl_->signals = signalfd(-1, &ending, SFD_CLOEXEC);
    impl_->stop = eventfd(0, EFD_CLOEXEC);
    if (impl_->signals >= 0 && impl_->stop >= 0) {
        takerActive = true;
        impl_->thread = std::thread([impl = impl_] { impl->take(); });
    }
}

SignalTaker::~SignalTaker() {
    if (impl_->thread.joinable()) {
        const uint64_t one = 1;
        (void)!write(impl_->stop, &one, sizeof one);
        impl_->thread.join();
        takerActive = false;
    }
    if (impl_->signals >= 0) close(impl_->signals);
    if (impl_->stop >= 0) close(impl_->stop);
    // A signal that came meanwhile waits to end the program as it would have.
    pthread_sigmask(SIG_SETMASK, &impl_->before, nullptr);
    delete impl_;
}

}  // namespace selfdoc
