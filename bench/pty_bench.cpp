// selfdoc side by side with less -S in a pseudo-terminal: startup, bytes and
// latency per key, CPU while idle, peak memory, and (selfdoc alone) CPU while
// auto-scrolling and while a scroll is paused. The two programs take turns
// (A B A B ...) and every figure is the median over the runs.
//
//   selfdoc_bench [--runs N] [--scroll-seconds S] [--selfdoc PATH] [--make PATH]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0, Clock::time_point t1) {
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// A plain text of a few hundred lines with no markup: words of varied length,
// lines of 40 to 79 characters, the same on every run.
std::string benchText() {
    static const char* words[] = {"the",    "viewer",   "shows",  "a",       "document", "line",   "by",
                                  "line",   "and",      "every",  "key",     "moves",    "its",    "window",
                                  "over",   "text",     "that",   "was",     "written",  "long",   "ago",
                                  "for",    "DOS",      "screen", "colours", "labels",   "search", "page",
                                  "reader", "terminal", "bytes",  "scroll",  "counter",  "status", "title"};
    std::string text;
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int line = 0; line < 400; ++line) {
        size_t target = 40 + next() % 40;
        std::string s;
        while (s.size() < target) {
            const char* w = words[next() % (sizeof words / sizeof *words)];
            if (!s.empty()) s += ' ';
            s += w;
        }
        s.resize(std::min<size_t>(s.size(), 79));
        text += s + "\n";
    }
    return text;
}

// The same text with colour on every line: each line starts in a colour of
// its own, changes it again halfway and goes back to the window's at its
// end, as menus and coloured documents do.
std::string colourText() {
    static const char* colours[] = {"1F", "1E", "4E", "2F", "30", "5F", "1B", "70", "3F", "6E"};
    std::istringstream lines(benchText());
    std::string line, text = "~1F\n";
    for (int n = 0; std::getline(lines, line); ++n) {
        const size_t half = line.size() / 2;
        text += " ~" + std::string(colours[n % 10]) + line.substr(0, half) + "~" + colours[(n + 3) % 10] +
                line.substr(half) + "~1F\n";
    }
    return text;
}

// The bytes of SGR foreground parameters in out that no glyph is drawn with
// before the next foreground: what a renderer that sent only the colours
// its glyphs use would have left out.
size_t unusedForegroundBytes(const std::string& out) {
    size_t unused = 0, pendingBytes = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (b == 0x1B && i + 1 < out.size() && out[i + 1] == '[') {
            size_t end = i + 2;
            while (end < out.size() && static_cast<unsigned char>(out[end]) < 0x40) ++end;
            if (end < out.size() && out[end] == 'm') {
                size_t fgBytes = 0;
                for (size_t at = i + 2; at < end;) {
                    size_t semi = std::min(out.find(';', at), end);
                    const int n = std::atoi(out.substr(at, semi - at).c_str());
                    if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) fgBytes += semi - at + 1;
                    at = semi + 1;
                }
                if (fgBytes > 0) {
                    unused += pendingBytes;
                    pendingBytes = fgBytes;
                }
            }
            i = end;
        } else if (b > 0x20 && b != 0x7F) {
            pendingBytes = 0;
        }
    }
    return unused + pendingBytes;
}

struct Child {
    pid_t pid = -1;
    int master = -1;
    Clock::time_point started;
};

Child spawn(const std::vector<std::string>& argv) {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    struct termios cooked {};
    cfmakeraw(&cooked);
    cooked.c_iflag = ICRNL | IXON | BRKINT;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    cooked.c_cflag = CS8 | CREAD;
    cfsetispeed(&cooked, B38400);
    cfsetospeed(&cooked, B38400);
    Child c;
    c.started = Clock::now();
    c.pid = forkpty(&c.master, nullptr, &cooked, &ws);
    if (c.pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (c.pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("LESS");
        unsetenv("LESSOPEN");
        unsetenv("LESSCLOSE");
        setenv("LESSHISTFILE", "-", 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return c;
}

// Reads output until none has come for quietMs; returns the bytes and the
// time the last one arrived.
struct Burst {
    size_t bytes = 0;
    Clock::time_point last;
};

Burst drain(int fd, int quietMs, int firstWaitMs, std::string* kept = nullptr) {
    Burst b;
    b.last = Clock::now();
    char buf[65536];
    int wait = firstWaitMs;
    for (;;) {
        struct pollfd p {
            fd, POLLIN, 0
        };
        int r = poll(&p, 1, wait);
        if (r <= 0) break;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        b.bytes += static_cast<size_t>(n);
        if (kept) kept->append(buf, static_cast<size_t>(n));
        b.last = Clock::now();
        wait = quietMs;
    }
    return b;
}

// User and system CPU of a process, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = all.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field) fields.push_back(field);
    // Fields from the state on: utime and stime are the 12th and 13th.
    if (fields.size() < 13) return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double peakRssKb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6));
    return 0;
}

// CPU over a span while the output is read away, so the child never blocks.
double cpuOver(const Child& c, double seconds) {
    double before = cpuSeconds(c.pid);
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    char buf[65536];
    while (Clock::now() < end) {
        int left = static_cast<int>(std::chrono::duration<double, std::milli>(end - Clock::now()).count());
        struct pollfd p {
            c.master, POLLIN, 0
        };
        if (poll(&p, 1, std::max(left, 1)) > 0 && read(c.master, buf, sizeof buf) <= 0) break;
    }
    return cpuSeconds(c.pid) - before;
}

void send(const Child& c, const std::string& keys) {
    if (write(c.master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::perror("write");
}

void finish(Child& c) {
    kill(c.pid, SIGTERM);
    drain(c.master, 50, 200);
    waitpid(c.pid, nullptr, 0);
    close(c.master);
}

using Figures = std::map<std::string, double>;
using Samples = std::map<std::string, std::vector<double>>;

struct KeyRun {
    const char* name;
    std::string bytes;
    int count;
};

constexpr int quietMs = 40;

// One run of a program. Latencies go to samples key by key as well, so that
// their median can be taken over every key of every run.
Figures measure(const std::vector<std::string>& argv, bool scrolls, double scrollSeconds, Samples& samples) {
    Figures f;
    Child c = spawn(argv);
    Burst first = drain(c.master, quietMs, 5000);
    f["startup ms"] = msSince(c.started, first.last);
    f["startup bytes"] = static_cast<double>(first.bytes);

    // Keys as xterm sends them in keypad-transmit mode.
    const KeyRun runs[] = {{"Down", "\x1bOB", 50},
                           {"PgDn", "\x1b[6~", 10},
                           {"End", "\x1bOF", 1},
                           {"Home", "\x1bOH", 1},
                           {"Right", "\x1bOC", 3}};
    for (const KeyRun& k : runs) {
        std::vector<double> latency;
        size_t bytes = 0;
        for (int i = 0; i < k.count; ++i) {
            auto sent = Clock::now();
            send(c, k.bytes);
            Burst b = drain(c.master, quietMs, 1000);
            bytes += b.bytes;
            latency.push_back(b.bytes ? msSince(sent, b.last) : 0);
        }
        std::sort(latency.begin(), latency.end());
        f[std::string(k.name) + " bytes/key"] = static_cast<double>(bytes) / k.count;
        f[std::string(k.name) + " latency ms"] = latency[latency.size() / 2];
        std::vector<double>& all = samples[std::string(k.name) + " latency ms"];
        all.insert(all.end(), latency.begin(), latency.end());
    }
    send(c, "\x1bOH");
    drain(c.master, quietMs, 1000);
    f["idle CPU s / 5 s"] = cpuOver(c, 5.0);
    if (scrolls) {
        send(c, "\x13");  // Ctrl+S
        f["auto-scroll CPU s / min"] = cpuOver(c, scrollSeconds) * 60.0 / scrollSeconds;
        send(c, " ");
        f["paused CPU s / min"] = cpuOver(c, scrollSeconds) * 60.0 / scrollSeconds;
        send(c, " ");
        drain(c.master, quietMs, 200);
    }
    f["peak RSS KB"] = peakRssKb(c.pid);
    finish(c);
    return f;
}

// selfdoc alone on the all-colour document: PgDn's bytes beside the
// fewest that draw the same, and the time from the quit key to the
// program's end, in a pty that answers the keyboard protocol's query (as
// kitty, foot and the like do; Esc is then CSI 27 u) and in one that does
// not (a lone Esc, held for the escape delay); less's q is the peer.
Figures measureColourAndQuit(const std::string& selfdoc, const std::string& colourImage, const std::string& textPath) {
    Figures f;
    {
        Child c = spawn({selfdoc, colourImage});
        drain(c.master, quietMs, 5000);
        size_t bytes = 0, unused = 0;
        for (int i = 0; i < 10; ++i) {
            std::string out;
            send(c, "\x1b[6~");
            bytes += drain(c.master, quietMs, 1000, &out).bytes;
            unused += unusedForegroundBytes(out);
        }
        f["colour PgDn bytes/key"] = static_cast<double>(bytes) / 10;
        f["colour PgDn fewest/key"] = static_cast<double>(bytes - unused) / 10;
        finish(c);
    }
    auto quit = [&](const std::vector<std::string>& argv, const std::string& key, bool answer) {
        Child c = spawn(argv);
        if (answer) {
            std::string out;
            drain(c.master, 5, 5000, &out);
            if (out.find("\x1b[?u") != std::string::npos) send(c, "\x1b[?0u\x1b[?62;22c");
        }
        drain(c.master, quietMs, 5000);
        // Past the time the viewer gives a silent terminal to answer.
        usleep(250 * 1000);
        drain(c.master, quietMs, 0);
        auto sent = Clock::now();
        send(c, key);
        char buf[65536];
        // To the end (EIO once the program is gone); a viewer that takes the
        // key for none is ended after a second.
        for (;;) {
            struct pollfd p {
                c.master, POLLIN, 0
            };
            if (poll(&p, 1, 1000) <= 0) {
                kill(c.pid, SIGKILL);
                break;
            }
            if (read(c.master, buf, sizeof buf) <= 0) break;
        }
        waitpid(c.pid, nullptr, 0);
        const double ms = msSince(sent, Clock::now());
        close(c.master);
        return ms;
    };
    f["quit ms: Esc, protocol"] = quit({selfdoc, colourImage}, "\x1b[27u", true);
    f["quit ms: Esc, no protocol"] = quit({selfdoc, colourImage}, "\x1b", false);
    f["quit ms: less q"] = quit({"less", "-S", textPath}, "q", false);
    return f;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    double scrollSeconds = 20;
    std::string selfdoc = SELFDOC_BINARY, make = SELFDOC_MAKE_BINARY;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--scroll-seconds" && i + 1 < argc)
            scrollSeconds = std::max(1.0, std::atof(argv[++i]));
        else if (a == "--selfdoc" && i + 1 < argc)
            selfdoc = argv[++i];
        else if (a == "--make" && i + 1 < argc)
            make = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: selfdoc_bench [--runs N] [--scroll-seconds S] [--selfdoc PATH] [--make PATH]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    char dir[] = "/tmp/selfdoc-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string textPath = std::string(dir) + "/text.txt", imagePath = std::string(dir) + "/text.sdoc";
    std::ofstream(textPath) << benchText();
    std::string build = "'" + make + "' '" + textPath + "' -o '" + imagePath + "' --title Benchmark";
    if (std::system(build.c_str()) != 0) {
        std::fprintf(stderr, "selfdoc_bench: selfdoc-make failed\n");
        return 1;
    }

    const std::string colourTextPath = std::string(dir) + "/colour.txt",
                      colourImage = std::string(dir) + "/colour.sdoc";
    std::ofstream(colourTextPath) << colourText();
    build = "'" + make + "' '" + colourTextPath + "' -o '" + colourImage + "' --title Colours";
    if (std::system(build.c_str()) != 0) {
        std::fprintf(stderr, "selfdoc_bench: selfdoc-make failed on the colour text\n");
        return 1;
    }

    Samples ours, theirs, ourKeys, theirKeys, alone;
    for (int r = 0; r < runs; ++r) {
        std::fprintf(stderr, "run %d of %d\n", r + 1, runs);
        for (auto& [k, v] : measure({selfdoc, imagePath}, true, scrollSeconds, ourKeys)) ours[k].push_back(v);
        for (auto& [k, v] : measure({"less", "-S", textPath}, false, 0, theirKeys)) theirs[k].push_back(v);
        for (auto& [k, v] : measureColourAndQuit(selfdoc, colourImage, textPath)) alone[k].push_back(v);
    }
    // A latency is the median over every key of every run; the other figures
    // the median of the runs' own.
    auto figure = [](const Samples& perRun, const Samples& perKey, const std::string& k) {
        auto key = perKey.find(k);
        return key != perKey.end() ? median(key->second) : median(perRun.at(k));
    };
    std::printf("%-26s %12s %12s %8s\n", "median", "selfdoc", "less -S", "ratio");
    for (auto& [k, v] : ours) {
        double a = figure(ours, ourKeys, k);
        if (!theirs.count(k)) {
            std::printf("%-26s %12.3f %12s %8s\n", k.c_str(), a, "-", "-");
            continue;
        }
        double b = figure(theirs, theirKeys, k);
        if (b > 0)
            std::printf("%-26s %12.3f %12.3f %8.2f\n", k.c_str(), a, b, a / b);
        else
            std::printf("%-26s %12.3f %12.3f %8s\n", k.c_str(), a, b, "-");
    }
    std::printf("\n%-26s %12s\n", "median, selfdoc alone", "");
    for (auto& [k, v] : alone) std::printf("%-26s %12.3f\n", k.c_str(), median(v));
    const double fewest = median(alone["colour PgDn fewest/key"]);
    if (fewest > 0)
        std::printf("%-26s %12.3f\n", "colour PgDn / fewest", median(alone["colour PgDn bytes/key"]) / fewest);
    const double less = median(alone["quit ms: less q"]);
    if (less > 0)
        std::printf("%-26s %12.3f\n", "Esc (protocol) / less q", median(alone["quit ms: Esc, protocol"]) / less);
    // How much the runs differ: the lowest and highest of their own medians.
    std::printf("\n%-26s %21s %21s\n", "latency, run by run", "selfdoc", "less -S");
    for (auto& [k, v] : ourKeys) {
        auto range = [](std::vector<double> r) {
            std::sort(r.begin(), r.end());
            char text[32];
            std::snprintf(text, sizeof text, "%.3f - %.3f", r.front(), r.back());
            return std::string(text);
        };
        std::printf("%-26s %21s %21s\n", k.c_str(), range(ours[k]).c_str(), range(theirs[k]).c_str());
    }
    std::remove(textPath.c_str());
    std::remove(imagePath.c_str());
    std::remove(colourTextPath.c_str());
    std::remove(colourImage.c_str());
    rmdir(dir);
    return 0;
}
