// Timed runs of our programs for the benchmarks.
#include "bench_runs.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace selfdoc::bench {

// Forks, redirects the child's standard streams, then takes exit status and resource usage
// together from wait4. argv must name at least the program.
std::optional<Run> runOnce(const std::vector<std::string>& argv, const std::string& inPath,
                           const std::string& outPath) {
    using Clock = std::chrono::steady_clock;
    std::vector<char*> args;
    // The pointers borrow from argv's strings, which stay alive until the exec; building the array
    // before the fork keeps allocation out of the child.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Started before the fork, so the wall time includes creating the process and loading the
    // program.
    const Clock::time_point t0 = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        const int in = open(inPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_WRONLY);
        // _exit skips the exit handlers and stdio buffers copied from the parent; 127 reaches the
        // parent as a failed run.
        if (in < 0 || out < 0 || null < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(null, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
    const Clock::time_point t1 = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return Run{std::chrono::duration<double>(t1 - t0).count(), seconds(usage.ru_utime) + seconds(usage.ru_stime),
               static_cast<double>(usage.ru_maxrss)};
}

// Sorts its own copy, so the caller's order stays.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5; an empty list gives 0 before anything is indexed.
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace selfdoc::bench
