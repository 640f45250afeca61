// selfdoc-export and selfdoc --info beside the cheapest programs that do the
// same job, in the same run: the text beside iconv's code page conversion of
// the same file, the report beside cat reading it; and the whole-document
// picture alone, at 10,000 lines and at the most lines an image holds. Each
// program is started afresh for every run, the two of a pair take turns (A B
// A B ...), and each figure is the median of the runs: wall time from the
// start to the exit, and the peak resident memory the kernel reports.
//
//   selfdoc_export_bench [--runs N] [--before SELFDOC_EXPORT]
//
// --before runs another selfdoc-export (an older build, say) by turns with
// this one on the same jobs, and gives its figures beside them.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench_runs.h"

namespace {

using selfdoc::bench::median;
using selfdoc::bench::Run;
using selfdoc::bench::runOnce;
using selfdoc::bench::writeText;

struct Figures {
    double ms = 0, rssKb = 0;
};

Figures medians(const std::vector<Run>& samples) {
    std::vector<double> ms, rss;
    for (const Run& s : samples) ms.push_back(s.seconds * 1000), rss.push_back(s.rssKb);
    return {median(ms), median(rss)};
}

// A job, and the peer that does the same job the cheapest way (none: alone).
struct Job {
    std::string figure;
    std::vector<std::string> ours;
    std::vector<std::string> peer;
    std::string peerName;
    std::string target;
};

std::string words(int line, int length) {
    static const char* list[] = {"the",   "manual",  "shows", "a",   "program", "disk",   "chapter", "and",
                                 "every", "key",     "moves", "its", "window",  "over",   "text",    "that",
                                 "was",   "written", "for",   "DOS", "screen",  "colour", "label",   "page"};
    std::string s;
    unsigned seed = 7919u * static_cast<unsigned>(line) + 17;
    while (s.size() < static_cast<size_t>(length)) {
        seed = seed * 1103515245u + 12345u;
        if (!s.empty()) s += ' ';
        s += list[(seed >> 16) % (sizeof list / sizeof *list)];
    }
    s.resize(static_cast<size_t>(length));
    return s;
}

bool make(const std::string& selfdocMake, const std::string& textPath, const std::string& imagePath) {
    const std::string command = "'" + selfdocMake + "' '" + textPath + "' -o '" + imagePath + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 20;
    std::string exporter = SELFDOC_EXPORT_BINARY, viewer = SELFDOC_BINARY, maker = SELFDOC_MAKE_BINARY, before;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--before") == 0 && i + 1 < argc) {
            before = argv[++i];
        } else {
            std::fprintf(stderr, "usage: selfdoc_export_bench [--runs N] [--before SELFDOC_EXPORT]\n");
            return 2;
        }
    }
    char dirTemplate[] = "/tmp/selfdoc-export-bench-XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr) return 1;
    const std::string dir = dirTemplate;

    // 1,000 lines of words with a colour now and then; labels at many
    // columns and a few commands (every view of a line that holds one is
    // read for them); the same with a command on every line; 10,000 short
    // lines; and the most lines an image holds.
    std::string thousand;
    for (int i = 0; i < 1000; ++i)
        thousand += (i % 10 == 0 ? "~1E" : "") + words(i, 50) + (i % 10 == 0 ? "~1F" : "") + "\n";
    std::string labels;
    for (int i = 0; i < 120; ++i) {
        for (int k = 1; k <= 8; ++k)
            labels += "~#" + std::to_string(k) + std::string(static_cast<size_t>((i * 13 + k * 37) % 50), '.') + " ";
        labels += i % 40 == 0 ? "~/X{echo a command}\n" : "\n";
    }
    std::string commands;
    for (int i = 0; i < 120; ++i) {
        for (int k = 1; k <= 8; ++k)
            commands += "~#" + std::to_string(k) + std::string(static_cast<size_t>((i * 13 + k * 37) % 50), '.') + " ";
        commands += "~/X{echo a command}\n";
    }
    std::string tenThousand;
    for (int i = 0; i < 10000; ++i) tenThousand += (i % 3 == 0 ? std::to_string(i % 100) : "") + "\n";
    bool made = writeText(dir + "/thousand.txt", thousand) &&
                make(maker, dir + "/thousand.txt", dir + "/thousand.sdoc") && writeText(dir + "/labels.txt", labels) &&
                make(maker, dir + "/labels.txt", dir + "/labels.sdoc") && writeText(dir + "/commands.txt", commands) &&
                make(maker, dir + "/commands.txt", dir + "/commands.sdoc") &&
                writeText(dir + "/ten-thousand.txt", tenThousand) &&
                make(maker, dir + "/ten-thousand.txt", dir + "/ten-thousand.sdoc");
    // Empty lines, as many as fit: each costs its CR LF and its table entry.
    int most = 15000;
    while (made && !(writeText(dir + "/most.txt", std::string(static_cast<size_t>(most), '\n')) &&
                     make(maker, dir + "/most.txt", dir + "/most.sdoc")))
        if (--most < 14000) made = false;
    if (!made) {
        std::fprintf(stderr, "selfdoc_export_bench: selfdoc-make failed\n");
        return 1;
    }
    const std::string thousandDoc = dir + "/thousand.sdoc", labelDoc = dir + "/labels.sdoc",
                      commandDoc = dir + "/commands.sdoc";
    const std::vector<std::string> iconv = {"/usr/bin/iconv", "-f", "CP437", "-t", "UTF-8"};
    auto with = [](std::vector<std::string> command, const std::string& file) {
        command.push_back(file);
        return command;
    };
    const std::vector<Job> jobs = {
        {"--text, 1,000 lines",
         {exporter, thousandDoc, "--text"},
         with(iconv, thousandDoc),
         "iconv -f CP437",
         "2x, 2 MB"},
        {"--text, dense labels", {exporter, labelDoc, "--text"}, with(iconv, labelDoc), "iconv -f CP437", "2x, 2 MB"},
        {"--text, a command a line",
         {exporter, commandDoc, "--text"},
         with(iconv, commandDoc),
         "iconv -f CP437",
         "2x, 2 MB"},
        {"--info, 1,000 lines", {viewer, "--info", thousandDoc}, {"/bin/cat", thousandDoc}, "cat", "1.5x"},
        {"--info, dense labels", {viewer, "--info", labelDoc}, {"/bin/cat", labelDoc}, "cat", "1.5x"},
        {"--info, a command a line", {viewer, "--info", commandDoc}, {"/bin/cat", commandDoc}, "cat", "1.5x"},
        {"--png --all, 10,000 lines",
         {exporter, dir + "/ten-thousand.sdoc", "--png", dir + "/out.png", "--all"},
         {},
         "",
         "0.3 s, 15 MB"},
        {"--png --all, " + std::to_string(most) + " lines",
         {exporter, dir + "/most.sdoc", "--png", dir + "/out.png", "--all"},
         {},
         "",
         "15 MB"},
        {"--png, the first screen", {exporter, thousandDoc, "--png", dir + "/out.png"}, {}, "", "-"},
    };

    struct Before {
        std::string figure;
        Figures now, then;
    };
    std::vector<Before> befores;
    std::printf("%-30s %-15s %10s %10s %10s %10s %8s %8s  %s\n", "median of runs", "peer", "ms", "peer ms", "KB",
                "peer KB", "time x", "KB x", "target");
    int failures = 0;
    for (const Job& job : jobs) {
        std::vector<Run> ours, theirs, old;
        std::vector<std::string> older = job.ours;
        older[0] = before;
        const bool withBefore = !before.empty() && job.ours[0] == exporter;
        for (int r = 0; r < runs; ++r) {
            if (const std::optional<Run> a = runOnce(job.ours, "/dev/null")) ours.push_back(*a);
            if (!job.peer.empty())
                if (const std::optional<Run> b = runOnce(job.peer, "/dev/null")) theirs.push_back(*b);
            if (withBefore)
                if (const std::optional<Run> c = runOnce(older, "/dev/null")) old.push_back(*c);
        }
        const auto complete = [&](const std::vector<Run>& samples, bool wanted) {
            return !wanted || samples.size() == static_cast<size_t>(runs);
        };
        if (!complete(ours, true) || !complete(theirs, !job.peer.empty()) || !complete(old, withBefore)) {
            std::fprintf(stderr, "selfdoc_export_bench: %s: a run failed\n", job.figure.c_str());
            ++failures;
            continue;
        }
        const Figures a = medians(ours);
        if (withBefore) befores.push_back({job.figure, a, medians(old)});
        if (job.peer.empty()) {
            std::printf("%-30s %-15s %10.2f %10s %10.0f %10s %8s %8s  %s\n", job.figure.c_str(), "-", a.ms, "-",
                        a.rssKb, "-", "-", "-", job.target.c_str());
            continue;
        }
        const Figures b = medians(theirs);
        std::printf("%-30s %-15s %10.2f %10.2f %10.0f %10.0f %8.2f %8.2f  %s\n", job.figure.c_str(),
                    job.peerName.c_str(), a.ms, b.ms, a.rssKb, b.rssKb, a.ms / b.ms, a.rssKb / b.rssKb,
                    job.target.c_str());
    }
    if (!befores.empty()) {
        std::printf("\n%-30s %10s %10s %10s %10s\n", "beside --before", "ms", "before ms", "KB", "before KB");
        for (const Before& b : befores)
            std::printf("%-30s %10.2f %10.2f %10.0f %10.0f\n", b.figure.c_str(), b.now.ms, b.then.ms, b.now.rssKb,
                        b.then.rssKb);
    }
    std::printf("\n%d runs each; %d lines are the most an image holds\n", runs, most);
    std::string cleanup = "rm -rf '" + dir + "'";
    if (std::system(cleanup.c_str()) != 0) ++failures;
    return failures == 0 ? 0 : 1;
}
