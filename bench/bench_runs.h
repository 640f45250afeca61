// What the benchmarks that run our programs share: one timed run of a
// command, its peak memory, medians, and files written whole.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace selfdoc::bench {

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system, of the child and all it waited for
    double rssKb = 0;  // the peak of the largest process (wait4 reports the most of the child and all it waited for)
};

// One run of argv (looked up in PATH), its standard input from inPath, its
// standard output to outPath and its errors to /dev/null: the time to its
// exit and its peak memory; none when it fails.
[[nodiscard]] std::optional<Run> runOnce(const std::vector<std::string>& argv, const std::string& inPath = "/dev/null",
                                         const std::string& outPath = "/dev/null");

[[nodiscard]] double median(std::vector<double> v);

[[nodiscard]] bool writeText(const std::string& path, const std::string& text);

}  // namespace selfdoc::bench
