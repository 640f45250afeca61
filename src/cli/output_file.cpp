// selfdoc-make's output file.
#include "cli/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

namespace selfdoc {

namespace {

constexpr int cleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary files a signal must remove, for the handler: one slot for
// each output being written at once (a site's are written on every core),
// plain buffers, since only async-signal-safe calls may touch them there.
constexpr size_t temporarySlots = 64;
char pendingTemporaries[temporarySlots][PATH_MAX + 16];
std::atomic<bool> slotTaken[temporarySlots];
std::mutex watching;
int watched = 0;  // slots in use, under watching: the handler is set while any is
struct sigaction previousActions[std::size(cleanedSignals)];

void removeTemporaryAndDie(int sig) {
    for (const char* temp : pendingTemporaries)
        if (temp[0] != 0) unlink(temp);
    signal(sig, SIG_DFL);
    raise(sig);  // held until the handler returns, then it ends the program
}

sigset_t cleanedSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : cleanedSignals) sigaddset(&set, sig);
    return set;
}

// From here until the temporary file is gone or in place, the signals
// remove it; the slot it took. A signal its starter ignores (nohup) stays
// ignored.
int watchTemporary(const std::string& temp) {
    size_t slot = 0;
    while (slotTaken[slot].exchange(true)) {
        if (++slot == temporarySlots) {
            slot = 0;
            std::this_thread::yield();
        }
    }
    // The name's first byte last: the handler never reads half a name.
    char* name = pendingTemporaries[slot];
    std::strncpy(name + 1, temp.c_str() + (temp.empty() ? 0 : 1), sizeof pendingTemporaries[slot] - 2);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    name[0] = temp.empty() ? 0 : temp[0];
    const std::lock_guard<std::mutex> lock(watching);
    if (watched++ == 0) {
        struct sigaction act {};
        act.sa_handler = removeTemporaryAndDie;
        sigemptyset(&act.sa_mask);
        for (size_t i = 0; i < std::size(cleanedSignals); ++i) {
            sigaction(cleanedSignals[i], nullptr, &previousActions[i]);
            if (previousActions[i].sa_handler != SIG_IGN) sigaction(cleanedSignals[i], &act, nullptr);
        }
    }
    return static_cast<int>(slot);
}

void unwatchTemporary(int slot) {
    pendingTemporaries[slot][0] = 0;
    {
        const std::lock_guard<std::mutex> lock(watching);
        if (--watched == 0)
            for (size_t i = 0; i < std::size(cleanedSignals); ++i)
                sigaction(cleanedSignals[i], &previousActions[i], nullptr);
    }
    slotTaken[slot] = false;
}

bool fail(std::string& error, int errnum) {
    error = std::strerror(errnum);
    return false;
}

}  // namespace

OutputFile::~OutputFile() {
    if (fd_ >= 0 && inPlace_ && fd_ != STDOUT_FILENO) close(fd_);
    forgetTemporary();
}

void OutputFile::forgetTemporary() noexcept {
    if (replacement_.tempPath().empty()) return;
    const sigset_t set = cleanedSet();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &set, &old);
    replacement_.abandon();
    fd_ = -1;
    unwatchTemporary(std::exchange(slot_, -1));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void InputFiles::add(const std::string& name, FileIdentity identity) {
    if (identity.known) inputs_.push_back(Input{name, identity});
}

const std::string* InputFiles::named(FileIdentity identity) const noexcept {
    for (const Input& input : inputs_)
        if (input.identity.sameAs(identity)) return &input.name;
    return nullptr;
}

const std::string* InputFiles::atStandardOutput() const noexcept {
    struct stat out {};
    if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return nullptr;
    return named(identityOf(out));
}

bool OutputFile::open(const std::string& name, const OutputRules& rules, std::string& error) {
    const bool executable = rules.executable;
    if (name == "-") {
        // Binary output: its header and the document's own control bytes
        // would reach the terminal as commands.
        if (rules.binary && isatty(STDOUT_FILENO)) {
            error = "standard output is a terminal; redirect it to a file or a pipe";
            return false;
        }
        if (const std::string* input = rules.inputs != nullptr ? rules.inputs->atStandardOutput() : nullptr) {
            error = "standard output is the input " + *input + " itself; nothing was written";
            return false;
        }
        fd_ = STDOUT_FILENO;
        inPlace_ = true;
        return true;
    }
    OutputTarget target;
    if (int e = findOutputTarget(name, target)) return fail(error, e);
    if (rules.inputs != nullptr && target.exists)
        if (const std::string* input = rules.inputs->named(identityOf(target.status))) {
            error = "is the input " + *input + " itself; nothing was written";
            return false;
        }
    if (!target.replaceable()) {
        // A file with further links is emptied and written again (what was
        // longer than the new text must not stay after it); a device or a
        // FIFO is written as it is.
        const bool regular = target.exists && S_ISREG(target.status.st_mode);
        fd_ = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (regular ? O_TRUNC : 0));
        if (fd_ < 0) return fail(error, errno);
        if (rules.binary && isatty(fd_)) {
            close(std::exchange(fd_, -1));
            error = "is a terminal; write to a file or a pipe";
            return false;
        }
        if (regular) (void)fchmod(fd_, replacementMode(target, executable ? 0777 : 0666, executable));
        inPlace_ = true;
        return true;
    }
    // A file its owner made read-only is not replaced behind its back.
    if (target.exists && access(target.path.c_str(), W_OK) != 0) return fail(error, errno);
    // The signals wait until the handler knows the name, so that no
    // temporary file is ever left without it.
    const sigset_t set = cleanedSet();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &set, &old);
    synced_ = rules.synced;
    const int e = replacement_.begin(target, replacementMode(target, executable ? 0777 : 0666, executable));
    if (e == 0) slot_ = watchTemporary(replacement_.tempPath());
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (e != 0) return fail(error, e);
    fd_ = replacement_.fd();
    return true;
}

bool OutputFile::write(std::span<const uint8_t> data, std::string& error) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int e = n < 0 ? errno : ENOSPC;
            forgetTemporary();
            return fail(error, e);
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool OutputFile::finish(std::string& error) {
    if (inPlace_) {
        const int fd = std::exchange(fd_, -1);
        if (fd == STDOUT_FILENO) return true;
        if (close(fd) != 0) return fail(error, errno);
        return true;
    }
    const sigset_t set = cleanedSet();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &set, &old);
    const int e = replacement_.commit(synced_);
    fd_ = -1;
    unwatchTemporary(std::exchange(slot_, -1));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (e != 0) return fail(error, e);
    return true;
}

bool writeOutputFile(const std::string& name, std::span<const uint8_t> data, const OutputRules& rules,
                     std::string& error) {
    OutputFile out;
    return out.open(name, rules, error) && out.write(data, error) && out.finish(error);
}

}  // namespace selfdoc
