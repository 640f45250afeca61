// selfdoc-export --site beside the same pages written one by one with
// --html, in the same run: a collection of generated documents (varied
// lengths, labels and colours, in folders of 50 as disks come) made into a
// site, then each document made into its own page by xargs with a process
// on every core and an index of links written by the shell (the plainest
// site a user could script), and with --one-by-one also one process at a
// time. Each figure is the median of the runs: wall time from the start to
// the exit, the CPU time of the run's processes, and the peak resident
// memory the kernel reports for the largest process of the run. Then what
// each wrote, the pages' weight beyond their document in base64 and their
// text as HTML, and two rebuilds of the site: with nothing changed, and with
// one document changed.
//
//   selfdoc_site_bench [--documents N] [--runs N] [--jobs N] [--dir DIR] [--one-by-one]
//
// --dir makes the collection and the outputs in a new folder inside DIR
// (the default /tmp); on a tmpfs such as /dev/shm the disk's own cost of
// each file written drops out.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_runs.h"

namespace {

using selfdoc::bench::median;
using selfdoc::bench::Run;
using selfdoc::bench::runOnce;
using selfdoc::bench::writeText;

struct Figures {
    double seconds = 0, cpu = 0, rssKb = 0, fastest = 0, slowest = 0;
};

Figures medians(const std::vector<Run>& samples) {
    if (samples.empty()) return {};
    std::vector<double> s, cpu, rss;
    for (const Run& x : samples) s.push_back(x.seconds), cpu.push_back(x.cpuSeconds), rss.push_back(x.rssKb);
    return {median(s), median(cpu), median(rss), *std::min_element(s.begin(), s.end()),
            *std::max_element(s.begin(), s.end())};
}

// A small deterministic generator: the same collection on every run.
struct Random {
    unsigned state;
    unsigned next() {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xffffff;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<unsigned>(n)); }
};

const char* const vocabulary[] = {"the",   "manual",  "shows",   "a",       "program", "disk",   "chapter", "and",
                                  "every", "key",     "moves",   "its",     "window",  "over",   "text",    "that",
                                  "was",   "written", "for",     "DOS",     "screen",  "colour", "label",   "page",
                                  "modem", "board",   "install", "options", "printer", "setup",  "memory",  "drive"};

std::string words(Random& r, int length) {
    std::string s;
    while (s.size() < static_cast<size_t>(length)) {
        if (!s.empty()) s += ' ';
        s += vocabulary[r.below(sizeof vocabulary / sizeof *vocabulary)];
    }
    s.resize(static_cast<size_t>(length));
    return s;
}

// Document n of the collection: 20 to 620 lines, one in ten 900 to 1,200
// (about 45 KB of text); every third with labels, every other with
// coloured words.
std::string documentText(int n) {
    Random r{static_cast<unsigned>(n) * 2654435761u + 1};
    const int lines = n % 10 == 0 ? 900 + r.below(300) : 20 + r.below(600);
    const int labels = n % 3 == 0 ? 1 + r.below(9) : 0;
    const bool coloured = n % 2 == 0;
    std::string text;
    for (int i = 0; i < lines; ++i) {
        if (labels > 0 && i % (lines / labels + 1) == 0 && i / (lines / labels + 1) < labels)
            text += "~#" + std::to_string(i / (lines / labels + 1) + 1);
        const int length = 10 + r.below(50);
        if (coloured && i % 7 == 3)
            text += words(r, length / 2) + " ~1Ehighlighted~1F " + words(r, length / 2);
        else if (coloured && i % 29 == 5)
            text += "~4Fwarning~1F " + words(r, length);
        else
            text += words(r, length);
        text += '\n';
    }
    return text;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file under dir (relative names), with its size and what says it
// was written (inode and modification time).
struct FileState {
    off_t size;
    ino_t inode;
    long long mtimeNs;
    bool operator==(const FileState&) const = default;
};

void listFiles(const std::string& dir, const std::string& prefix, std::map<std::string, FileState>& out) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        const std::string path = dir + "/" + e->d_name, name = prefix + e->d_name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            listFiles(path, name + "/", out);
        else
            out[name] = {st.st_size, st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    closedir(d);
}

long long totalBytes(const std::map<std::string, FileState>& files) {
    long long n = 0;
    for (const auto& [name, state] : files) n += state.size;
    return n;
}

// A page's bytes beyond its document in base64 and its text as HTML (the
// <pre class="selfdoc-text"> element); -1 when the page has no such text.
long long excessOf(const std::string& page, off_t documentBytes) {
    const size_t from = page.find("<pre class=\"selfdoc-text\">");
    const size_t to = from == std::string::npos ? from : page.find("</pre>", from);
    if (to == std::string::npos) return -1;
    const long long base64 = (documentBytes + 2) / 3 * 4;
    return static_cast<long long>(page.size()) - base64 - static_cast<long long>(to + 6 - from);
}

bool removeTree(const std::string& dir) { return runOnce({"rm", "-rf", dir}).has_value(); }

// Before each timed run: what the last one left for the disk (its files,
// the folder just removed) is written out first, not on the next one's time.
void settle() { sync(); }

}  // namespace

int main(int argc, char** argv) {
    int documents = 1000, runs = 3;
    bool oneByOneToo = false;
    std::string where = "/tmp";
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--documents") == 0 && i + 1 < argc) {
            documents = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
            jobs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            where = argv[++i];
        } else if (std::strcmp(argv[i], "--one-by-one") == 0) {
            oneByOneToo = true;
        } else {
            std::fprintf(
                stderr, "usage: selfdoc_site_bench [--documents N] [--runs N] [--jobs N] [--dir DIR] [--one-by-one]\n");
            return 2;
        }
    }
    const std::string exporter = SELFDOC_EXPORT_BINARY, maker = SELFDOC_MAKE_BINARY;
    std::string dirTemplate = where + "/selfdoc-site-bench-XXXXXX";
    if (mkdtemp(dirTemplate.data()) == nullptr) {
        std::fprintf(stderr, "selfdoc_site_bench: %s: %s\n", where.c_str(), std::strerror(errno));
        return 1;
    }
    const std::string dir = dirTemplate, in = dir + "/in", site = dir + "/site", html = dir + "/html";
    int failures = 0;
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "selfdoc_site_bench: %s\n", what.c_str());
        ++failures;
    };

    // The collection, not timed: folders of 50 documents, and the list of
    // arguments xargs hands selfdoc-export three at a time (DOC --html OUT).
    std::fprintf(stderr, "selfdoc_site_bench: making %d documents in %s\n", documents, dir.c_str());
    mkdir(in.c_str(), 0777);
    std::string list;
    auto folderOf = [](int n) {
        char folder[32];
        std::snprintf(folder, sizeof folder, "disk-%02d", n / 50);
        return std::string(folder);
    };
    auto nameOf = [](int n) {
        char name[32];
        std::snprintf(name, sizeof name, "doc-%04d", n);
        return std::string(name);
    };
    // Document n made by selfdoc-make from text (which may be changed).
    auto makeDocument = [&](int n, const std::string& text, const std::string& textPath) {
        const std::string image = in + "/" + folderOf(n) + "/" + nameOf(n) + ".exe";
        std::vector<std::string> makeArgs = {maker, textPath,  "-o",
                                             image, "--title", "Document " + std::to_string(n + 1)};
        if (n % 5 == 4) makeArgs.insert(makeArgs.end(), {"--attr", "07"});
        return writeText(textPath, text) && runOnce(makeArgs).has_value();
    };
    for (int n = 0; n < documents; n += 50) mkdir((in + "/" + folderOf(n)).c_str(), 0777);
    {
        // On every core: a collection of 100,000 is made in a minute.
        std::atomic<int> next{0}, failed{0};
        std::vector<std::thread> makers;
        for (int k = 0; k < jobs; ++k)
            makers.emplace_back([&, k] {
                const std::string textPath = dir + "/text-" + std::to_string(k) + ".txt";
                for (int n = next++; n < documents && failed == 0; n = next++)
                    if (!makeDocument(n, documentText(n), textPath)) failed = n + 1;
            });
        for (std::thread& t : makers) t.join();
        if (failed != 0) {
            fail("selfdoc-make failed on document " + std::to_string(failed - 1));
            removeTree(dir);
            return 1;
        }
    }
    for (int n = 0; n < documents; ++n)
        list += in + "/" + folderOf(n) + "/" + nameOf(n) + ".exe --html " + html + "/" + folderOf(n) + "-" + nameOf(n) +
                ".html\n";
    const std::string listPath = dir + "/list";
    if (!writeText(listPath, list)) {
        std::fprintf(stderr, "selfdoc_site_bench: cannot write %s\n", listPath.c_str());
        removeTree(dir);
        return 1;
    }

    const std::vector<std::string> siteArgs = {exporter, "--site", site, in};
    const std::vector<std::string> oneByOne = {"xargs", "-P", "1", "-n", "3", exporter};
    // The pages by xargs, then an index of links to them by the shell.
    const std::vector<std::string> parallel = {
        "sh", "-c",
        "xargs -P " + std::to_string(jobs) + " -n 3 " + exporter + " && cd " + html +
            " && { echo '<!DOCTYPE html><title>Documents</title><ul>'; for f in *.html; do echo \"<li><a "
            "href=\\\"$f\\\">$f</a>\"; done; echo '</ul>'; } > index.html"};
    std::vector<Run> siteRuns, rebuildRuns, changedRuns, oneRuns, parallelRuns;
    std::map<std::string, FileState> siteFiles, htmlFiles;
    int rebuildWritten = -1, rebuildChanged = -1;
    for (int r = 0; r < runs && failures == 0; ++r) {
        std::fprintf(stderr, "selfdoc_site_bench: run %d of %d\n", r + 1, runs);
        removeTree(site);
        settle();
        if (const std::optional<Run> s = runOnce(siteArgs, "/dev/null", dir + "/summary"))
            siteRuns.push_back(*s);
        else
            fail("selfdoc-export --site failed");
        siteFiles.clear();
        listFiles(site, "", siteFiles);
        settle();
        // Again, with nothing changed: the summary's count of files written,
        // and the files whose inode or time changed all the same.
        if (const std::optional<Run> s = runOnce(siteArgs, "/dev/null", dir + "/summary")) {
            rebuildRuns.push_back(*s);
            const std::string summary = readText(dir + "/summary");
            const size_t semicolon = summary.find("; ");
            rebuildWritten = semicolon == std::string::npos ? -1 : std::atoi(summary.c_str() + semicolon + 2);
            std::map<std::string, FileState> again;
            listFiles(site, "", again);
            rebuildChanged = 0;
            for (const auto& [name, state] : again)
                if (siteFiles.count(name) == 0 || !(siteFiles[name] == state)) ++rebuildChanged;
            for (const auto& [name, state] : siteFiles)
                if (again.count(name) == 0) ++rebuildChanged;
        } else {
            fail("selfdoc-export --site failed on the rebuild");
        }
        // Again, with one document changed (and changed back after).
        for (const char* variant : {" changed", ""}) {
            if (!makeDocument(0, documentText(0) + variant, dir + "/text.txt")) fail("selfdoc-make failed");
            settle();
            const std::optional<Run> s = runOnce(siteArgs, "/dev/null", dir + "/summary");
            if (!s) fail("selfdoc-export --site failed on the rebuild of one document");
            if (s && *variant != 0) changedRuns.push_back(*s);
        }
        for (auto [command, samples] : {std::pair{&oneByOne, &oneRuns}, std::pair{&parallel, &parallelRuns}}) {
            if (command == &oneByOne && !oneByOneToo) continue;
            removeTree(html);
            mkdir(html.c_str(), 0777);
            settle();
            if (const std::optional<Run> s = runOnce(*command, listPath))
                samples->push_back(*s);
            else
                fail("selfdoc-export --html failed");
            htmlFiles.clear();
            listFiles(html, "", htmlFiles);
        }
    }
    if (failures != 0) {
        removeTree(dir);
        return 1;
    }

    // The pages' weight beyond their document and its text.
    long long siteExcess = -1, htmlExcess = -1;
    int sitePages = 0;
    for (const auto& [name, state] : siteFiles) {
        if (name.rfind("pages/", 0) != 0) continue;
        const std::string stem = name.substr(6, name.size() - 6 - 5);
        const auto file = siteFiles.find("files/" + stem + ".exe");
        if (file == siteFiles.end()) continue;
        ++sitePages;
        siteExcess = std::max(siteExcess, excessOf(readText(site + "/" + name), file->second.size));
    }
    for (const auto& [name, state] : htmlFiles) {
        // html/disk-NN-doc-NNNN.html from in/disk-NN/doc-NNNN.exe
        const std::string image = in + "/" + name.substr(0, 7) + "/" + name.substr(8, name.size() - 8 - 5) + ".exe";
        struct stat st {};
        if (stat(image.c_str(), &st) == 0)
            htmlExcess = std::max(htmlExcess, excessOf(readText(html + "/" + name), st.st_size));
    }
    if (sitePages != documents)
        fail(std::to_string(sitePages) + " pages on the site, not " + std::to_string(documents));

    const Figures site_ = medians(siteRuns), rebuild = medians(rebuildRuns), changed = medians(changedRuns),
                  one = medians(oneRuns), many = medians(parallelRuns);
    const std::string manyName = "--html, xargs -P" + std::to_string(jobs) + ", index";
    std::printf("%d documents, medians of %d runs, %u cores\n\n", documents, runs, std::thread::hardware_concurrency());
    std::printf("%-30s %8s %15s %8s %12s %14s %6s %8s\n", "", "time s", "fastest-slowest", "CPU s", "peak RSS KB",
                "bytes written", "files", "--site x");
    auto row = [&](const std::string& name, const Figures& f, const std::string& bytes, const std::string& files,
                   const std::string& ratio) {
        char spread[40];
        std::snprintf(spread, sizeof spread, "%.3f-%.3f", f.fastest, f.slowest);
        std::printf("%-30s %8.3f %15s %8.2f %12.0f %14s %6s %8s\n", name.c_str(), f.seconds, spread, f.cpu, f.rssKb,
                    bytes.c_str(), files.c_str(), ratio.c_str());
    };
    auto ratio = [&](const Figures& f) {
        char s[16];
        std::snprintf(s, sizeof s, "%.2f", f.seconds / site_.seconds);
        return std::string(s);
    };
    row("--site", site_, std::to_string(totalBytes(siteFiles)), std::to_string(siteFiles.size()), "");
    if (oneByOneToo)
        row("--html, one by one", one, std::to_string(totalBytes(htmlFiles)), std::to_string(htmlFiles.size()),
            ratio(one));
    row(manyName, many, std::to_string(totalBytes(htmlFiles)), std::to_string(htmlFiles.size()), ratio(many));
    row("--site again, nothing changed", rebuild, "", std::to_string(rebuildWritten), ratio(rebuild));
    row("--site again, one changed", changed, "", "", ratio(changed));
    std::printf("\n--site x: how many times --site's time each takes\n");
    std::printf("a fresh --site is %.2f of the scripted site's time, in %.2f of its CPU time\n",
                site_.seconds / many.seconds, site_.cpu / many.cpu);
    std::printf("\nthe rebuild: %d files written by its summary, %d files changed on disk\n", rebuildWritten,
                rebuildChanged);
    std::printf(
        "the largest page beyond its document in base64 and its text as HTML: --site %lld bytes "
        "(at most 4096), --html %lld bytes\n",
        siteExcess, htmlExcess);
    std::printf("peak RSS is the largest process's; xargs -P%d runs up to %d at once\n", jobs, jobs);
    if (rebuildWritten != 0 || rebuildChanged != 0) fail("the rebuild with nothing changed wrote files");
    if (siteExcess > 4096) fail("a page of the site is more than 4 KB beyond its document and its text");
    if (!removeTree(dir)) ++failures;
    return failures == 0 ? 0 : 1;
}
