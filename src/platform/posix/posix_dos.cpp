// Files, printers and child programs for the DOS services.
#include "platform/posix/posix_dos.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/cp437.h"
#include "platform/posix/ending_signals.h"

extern char** environ;

namespace selfdoc {

namespace {

std::string asString(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    for (;;) {
        const size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        char candidate[4096];
        std::snprintf(candidate, sizeof candidate, "%.*s/%s", static_cast<int>(dir.empty() ? 1 : dir.size()),
                      dir.empty() ? "." : dir.data(), program);
        if (access(candidate, X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        dirs.remove_prefix(colon + 1);
    }
}

void waitFor(pid_t pid) noexcept {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

}  // namespace

bool isPrinterName(std::span<const uint8_t> name) noexcept {
    std::string n;
    for (uint8_t b : name) n += static_cast<char>(b >= 'a' && b <= 'z' ? b - 0x20 : b);
    if (!n.empty() && n.back() == ':') n.pop_back();
    return n == "LPT1" || n == "LPT2" || n == "PRN";
}

bool secureExecution() noexcept { return getauxval(AT_SECURE) != 0; }

std::string spoolerCommand(bool secure) {
    if (secure) {
        for (const char* spooler : {"/usr/bin/lp", "/bin/lp", "/usr/bin/lpr", "/bin/lpr"})
            if (access(spooler, X_OK) == 0) return spooler;
        return {};
    }
    const char* chosen = std::getenv("SELFDOC_PRINTER");
    if (chosen != nullptr && *chosen != 0) return chosen;
    if (onPath("lp")) return "lp";
    if (onPath("lpr")) return "lpr";
    return {};
}

std::vector<std::string> commandArguments(std::span<const uint8_t> path, std::span<const uint8_t> tail, CodePage page) {
    // The tail is the count, "/C", a blank, the command and CR.
    size_t count = tail.empty() ? 0 : std::min<size_t>(tail[0], tail.size() - 1);
    std::span<const uint8_t> text = tail.subspan(1, count);
    std::span<const uint8_t> command = text.size() >= 3 ? text.subspan(3) : std::span<const uint8_t>{};
    std::string utf8;
    for (uint8_t b : command) {
        if (b < 0x80)
            utf8 += static_cast<char>(b);
        else
            appendGlyph(utf8, b, page);
    }
    if (path.empty()) return {"/bin/sh", "-c", utf8};
    return {asString(path), "/C", utf8};
}

PosixDos::PosixDos(bool secure) : secure_(secure) {
    // With rights its caller lacks, the program reads no COMSPEC: its
    // environment is the caller's to choose.
    for (char** e = environ; !secure && e != nullptr && *e != nullptr; ++e) {
        environment_.insert(environment_.end(), *e, *e + std::strlen(*e));
        environment_.push_back(0);
    }
    environment_.push_back(0);
}

namespace {

// In a child, before it runs a program: SIGPIPE as programs expect it, and
// window-size changes delivered (the viewer holds them back between its
// waits for a key).
void startChildSignals() noexcept {
    signal(SIGPIPE, SIG_DFL);
    const sigset_t held = signalSet(heldSignals);
    sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

}  // namespace

PosixDos::~PosixDos() {
    while (!spoolers_.empty()) (void)closeFile(spoolers_.begin()->first);
    // A write never finished leaves the old file as it was.
    if (replacements_.empty()) return;
    for (auto& [handle, replacement] : replacements_) replacement.abandon();
    replacements_.clear();
    sigprocmask(SIG_SETMASK, &heldSignals_, nullptr);
}

std::optional<int> PosixDos::openPrinter() noexcept {
    std::string command = spoolerCommand(secure_);
    if (command.empty()) {
        whyNot_ = secure_ ? "no print spooler (/usr/bin/lp, /bin/lp, /usr/bin/lpr and /bin/lpr are missing)"
                          : "no print spooler (neither lp nor lpr is on PATH)";
        return std::nullopt;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        // The spooler reads the text and says nothing on the viewer's screen.
        dup2(pipeFds[0], STDIN_FILENO);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        startChildSignals();
        setsid();  // off the terminal: its keys and signals are the viewer's
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[0]);
    spoolers_[pipeFds[1]] = pid;
    return pipeFds[1];
}

std::string_view PosixDos::refusalOf(const std::string& name) const noexcept {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) return {};
    const FileIdentity identity = identityOf(st);
    for (const FileIdentity& p : protected_)
        if (p.sameAs(identity)) return "it is the document itself";
    return {};
}

int PosixDos::checkOpened(int fd) noexcept {
    if (fd < 0) return fd;
    // The text's own bytes may be escape sequences a terminal would obey.
    if (isatty(fd)) {
        close(fd);
        whyNot_ = "it is a terminal";
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    dropSetIdBits(fd);
    return fd;
}

namespace {

// A FIFO is opened without waiting: with nothing reading it, the text
// would go nowhere (ENXIO, which for a device means something else: no
// controlling terminal behind /dev/tty, say).
int openForWriting(const OutputTarget& target, int flags, std::string_view& whyNot) noexcept {
    const bool fifo = target.exists && S_ISFIFO(target.status.st_mode);
    if (fifo) flags = (flags & ~O_RDWR & ~O_CREAT & ~O_TRUNC) | O_WRONLY | O_NONBLOCK;
    const int fd = target.openInPlace(flags);
    if (fd < 0 && fifo && errno == ENXIO) whyNot = "nothing reads it";
    return fd;
}

// The target a name leads to, or none with why not: a link the kernel's
// rule would not follow is not written through, whatever part of the name
// it stands at.
bool targetOf(const std::string& name, OutputTarget& target, std::string_view& whyNot) noexcept {
    const int e = findOutputTarget(name, target);
    if (e == EACCES) whyNot = "a link in a shared folder that another user owns";
    return e == 0;
}

}  // namespace

std::optional<int> PosixDos::createFile(std::span<const uint8_t> name) noexcept {
    whyNot_ = {};
    if (isPrinterName(name)) return openPrinter();
    std::string n = asString(name);
    if (n.empty() || n.find('\0') != std::string::npos) return std::nullopt;
    if (whyNot_ = refusalOf(n); !whyNot_.empty()) return std::nullopt;
    OutputTarget target;
    if (!targetOf(n, target, whyNot_)) return std::nullopt;
    if (target.replaceable()) {
        // A file the user may not write is refused, as DOS refuses a
        // read-only one.
        if (target.exists && faccessat(target.folder.get(), target.name.c_str(), W_OK, 0) != 0) return std::nullopt;
        const sigset_t ending = signalSet(endingSignals);
        sigset_t before;
        sigprocmask(SIG_BLOCK, &ending, &before);
        FileReplacement replacement;
        if (replacement.begin(target, replacementMode(target, 0666, false)) == 0) {
            if (replacements_.empty()) heldSignals_ = before;
            const int fd = replacement.fd();
            replacements_.emplace(fd, std::move(replacement));
            return fd;
        }
        if (replacements_.empty()) sigprocmask(SIG_SETMASK, &before, nullptr);
        // No temporary file beside it (a folder the user may not write):
        // the file itself, as before.
    }
    const int fd = openForWriting(target, O_RDWR | O_CREAT | O_TRUNC, whyNot_);
    if (const int opened = checkOpened(fd); opened >= 0) return opened;
    return std::nullopt;
}

std::optional<int> PosixDos::openFile(std::span<const uint8_t> name) noexcept {
    whyNot_ = {};
    if (isPrinterName(name)) return openPrinter();
    std::string n = asString(name);
    if (n.empty() || n.find('\0') != std::string::npos) return std::nullopt;
    if (whyNot_ = refusalOf(n); !whyNot_.empty()) return std::nullopt;
    OutputTarget target;
    if (!targetOf(n, target, whyNot_)) return std::nullopt;
    const int fd = openForWriting(target, O_RDWR, whyNot_);
    if (const int opened = checkOpened(fd); opened >= 0) return opened;
    return std::nullopt;
}

void PosixDos::writeFile(int handle, std::span<const uint8_t> data) noexcept {
    if (data.empty()) {
        off_t here = lseek(handle, 0, SEEK_CUR);
        // A device or FIFO cannot be cut, and need not be.
        if (here >= 0 && ftruncate(handle, here) != 0 && errno != EINVAL) shortWrites_.insert(handle);
        return;
    }
    if (writeAll(handle, data) != 0) shortWrites_.insert(handle);
}

bool PosixDos::closeFile(int handle) noexcept {
    bool whole = shortWrites_.erase(handle) == 0;
    if (auto r = replacements_.find(handle); r != replacements_.end()) {
        // Only a whole text takes the old file's place.
        if (whole)
            whole = r->second.commit() == 0;
        else
            r->second.abandon();
        replacements_.erase(r);
        if (replacements_.empty()) sigprocmask(SIG_SETMASK, &heldSignals_, nullptr);
        return whole;
    }
    if (close(handle) != 0) whole = false;
    auto spooler = spoolers_.find(handle);
    if (spooler == spoolers_.end()) return whole;
    int status = 0;
    while (waitpid(spooler->second, &status, 0) < 0 && errno == EINTR) {}
    spoolers_.erase(spooler);
    return whole && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

// The signals passed on to a running child, and what the handler needs:
// the child (0 once it is reaped) and the first of them that came.
constexpr auto& forwardedSignals = endingSignals;
volatile sig_atomic_t runningChild = 0;
volatile sig_atomic_t forwardedSignal = 0;

void forwardToChild(int sig, siginfo_t* info, void*) {
    // Sent by a process (kill), not made by the terminal driver from a key.
    const bool fromProcess = info == nullptr || info->si_code <= 0;
    // Interrupt and quit typed at the terminal reach the child from the
    // terminal itself: they end the command, not the viewer.
    if (!fromProcess && (sig == SIGINT || sig == SIGQUIT)) return;
    // What the terminal driver sends (a hang-up) reaches the child as well.
    if (fromProcess && runningChild > 0) kill(static_cast<pid_t>(runningChild), sig);
    if (forwardedSignal == 0) forwardedSignal = sig;
}

// Signals that came once the child was gone and before the handlers went
// back are noted as those during its run.
void takeHeldSignals(const sigset_t& forwarded) noexcept {
    struct timespec now {};
    siginfo_t info{};
    for (int sig; (sig = sigtimedwait(&forwarded, &info, &now)) > 0;) forwardToChild(sig, &info, nullptr);
}

}  // namespace

int PosixDos::runChild(const std::vector<std::string>& arguments) noexcept {
    const sigset_t forwarded = signalSet(forwardedSignals);
    sigset_t before;
    // Held back until the child's pid is known to the handler.
    sigprocmask(SIG_BLOCK, &forwarded, &before);
    forwardedSignal = 0;

    struct sigaction forward {
    }, kept[std::size(forwardedSignals)]{}, keptStop{};
    forward.sa_sigaction = forwardToChild;
    forward.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&forward.sa_mask);
    for (size_t i = 0; i < std::size(forwardedSignals); ++i) {
        sigaction(forwardedSignals[i], nullptr, &kept[i]);
        // A signal ignored by whoever started us stays ignored.
        if (kept[i].sa_handler != SIG_IGN) sigaction(forwardedSignals[i], &forward, nullptr);
    }
    // A suspend (Ctrl+Z reaches the whole process group) stops this process
    // with its child, so that the shell sees the job stopped; fg continues
    // both.
    struct sigaction stopDefault {};
    stopDefault.sa_handler = SIG_DFL;
    sigemptyset(&stopDefault.sa_mask);
    sigaction(SIGTSTP, nullptr, &keptStop);
    const bool stopsWithChild = keptStop.sa_handler != SIG_IGN;
    if (stopsWithChild) sigaction(SIGTSTP, &stopDefault, nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        for (size_t i = 0; i < std::size(forwardedSignals); ++i) {
            // Handled ones go back to their default at exec; ignored ones stay.
            signal(forwardedSignals[i], kept[i].sa_handler == SIG_IGN ? SIG_IGN : SIG_DFL);
        }
        sigprocmask(SIG_SETMASK, &before, nullptr);
        startChildSignals();
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid > 0) {
        runningChild = pid;
        sigset_t waiting = before;
        for (int sig : forwardedSignals) sigdelset(&waiting, sig);
        sigdelset(&waiting, SIGTSTP);
        sigprocmask(SIG_SETMASK, &waiting, nullptr);
        // Waited for without reaping it, so that the handler never signals
        // a process id that is free again.
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
        sigprocmask(SIG_BLOCK, &forwarded, nullptr);
        runningChild = 0;
        waitFor(pid);
        takeHeldSignals(forwarded);
    }
    if (stopsWithChild) sigaction(SIGTSTP, &keptStop, nullptr);
    for (size_t i = 0; i < std::size(forwardedSignals); ++i) sigaction(forwardedSignals[i], &kept[i], nullptr);
    const int noted = forwardedSignal;
    forwardedSignal = 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return noted;
}

}  // namespace selfdoc
