// The memory of selfdoc-export --site as collections grow: the same kind
// of collection at each size (distinct documents of a rich vocabulary, in
// folders of 50 as disks come, every fourth folder as a zip), each built
// into a new site; for each size the median time and peak resident memory
// of the runs, and the memory beside the smallest size's, whose ratio says
// whether a site's memory stays flat as its documents grow in number.
//
//   selfdoc_site_memory_bench [--sizes N,N...] [--runs N] [--dir DIR] [--keep]
//
// --keep leaves the collections and the last site in DIR, to look at.
//
// The default sizes are 1,000 and 20,000 documents (a collection of 20,000
// is about 500 MB on the disk, its site about 1.5 GB).
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_runs.h"
#include "image/image_writer.h"

namespace {

using selfdoc::bench::median;
using selfdoc::bench::Run;
using selfdoc::bench::runOnce;

struct Random {
    uint64_t state;
    uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
};

// A vocabulary as a collection of manuals has it: many words, few of them
// common (word k drawn about as often as 1/k), none repeated whole between
// documents by design. Made once, the same on every run.
class Vocabulary {
public:
    explicit Vocabulary(size_t size) {
        Random r{0x9E3779B97F4A7C15u};
        static constexpr char letters[] = "etaoinshrdlucmfwypvbgkqjxz";
        for (size_t k = 0; k < size; ++k) {
            std::string w;
            const size_t length = 3 + r.below(9);
            // Letters drawn the way English draws them, roughly.
            for (size_t i = 0; i < length; ++i) w += letters[std::min<size_t>(r.below(26), r.below(26))];
            words_.push_back(std::move(w));
        }
    }
    // A word with a Zipf-like draw: index ~ size^u for u uniform.
    const std::string& draw(Random& r) const {
        const double u = static_cast<double>(r.next() % 1000000) / 1000000.0;
        const size_t k = static_cast<size_t>(std::pow(static_cast<double>(words_.size()), u)) - 1;
        return words_[std::min(k, words_.size() - 1)];
    }

private:
    std::vector<std::string> words_;
};

// Document n: 20 to 620 lines (one in ten 900 to 1,200), words of the
// vocabulary, every third with labels, every other with coloured words.
std::string documentText(const Vocabulary& vocabulary, int n) {
    Random r{static_cast<uint64_t>(n) * 0x2545F4914F6CDD1Du + 1};
    const int lines = n % 10 == 0 ? 900 + static_cast<int>(r.below(300)) : 20 + static_cast<int>(r.below(600));
    const int labels = n % 3 == 0 ? 1 + static_cast<int>(r.below(9)) : 0;
    std::string text;
    for (int i = 0; i < lines; ++i) {
        if (labels > 0 && i % (lines / labels + 1) == 0 && i / (lines / labels + 1) < labels)
            text += "~#" + std::to_string(i / (lines / labels + 1) + 1);
        const size_t length = 10 + r.below(60);
        std::string line;
        while (line.size() < length) {
            if (!line.empty()) line += ' ';
            if (n % 2 == 0 && r.below(40) == 0)
                line += "~1E" + vocabulary.draw(r) + "~1F";
            else
                line += vocabulary.draw(r);
        }
        text += line + '\n';
    }
    return text;
}

bool writeFile(const std::string& path, const uint8_t* bytes, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// The collection of n documents in dir: folders of 50, every fourth one a
// zip of its documents instead.
bool makeCollection(const std::string& dir, int documents, const Vocabulary& vocabulary) {
    mkdir(dir.c_str(), 0777);
    static selfdoc::ImageFileBuffer image;
    archive* zip = nullptr;
    for (int n = 0; n < documents; ++n) {
        const int disk = n / 50;
        char folder[32], name[32];
        std::snprintf(folder, sizeof folder, "disk-%03d", disk);
        std::snprintf(name, sizeof name, "DOC%05d.EXE", n);
        const std::string text = documentText(vocabulary, n), title = "Document " + std::to_string(n + 1);
        const selfdoc::ImageWriteResult made = selfdoc::writeImage(
            {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
            {reinterpret_cast<const uint8_t*>(title.data()), title.size()}, n % 5 == 4 ? 0x07 : 0x1F, image);
        if (made.error != selfdoc::WriteError::None) return false;
        if (disk % 4 == 3) {
            if (n % 50 == 0) {
                zip = archive_write_new();
                archive_write_set_format_zip(zip);
                if (archive_write_open_filename(zip, (dir + "/" + folder + ".zip").c_str()) != ARCHIVE_OK) return false;
            }
            archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname(entry, name);
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, made.fileSize);
            if (archive_write_header(zip, entry) != ARCHIVE_OK ||
                archive_write_data(zip, image.data(), made.fileSize) != static_cast<la_ssize_t>(made.fileSize))
                return false;
            archive_entry_free(entry);
            if (n % 50 == 49 || n + 1 == documents) {
                archive_write_close(zip);
                archive_write_free(zip);
                zip = nullptr;
            }
        } else {
            mkdir((dir + "/" + folder).c_str(), 0777);
            if (!writeFile(dir + "/" + folder + "/" + name, image.data(), made.fileSize)) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {1000, 20000};
    int runs = 3;
    bool keep = false;
    std::string where = "/tmp";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
            sizes.clear();
            for (const char* s = argv[++i]; *s != 0;) {
                char* end = nullptr;
                sizes.push_back(std::max(1, static_cast<int>(std::strtol(s, &end, 10))));
                s = *end == ',' ? end + 1 : end;
                if (end == s && *s != 0) break;
            }
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            where = argv[++i];
        } else if (std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else {
            std::fprintf(stderr, "usage: selfdoc_site_memory_bench [--sizes N,N...] [--runs N] [--dir DIR] [--keep]\n");
            return 2;
        }
    }
    std::string dirTemplate = where + "/selfdoc-site-memory-XXXXXX";
    if (mkdtemp(dirTemplate.data()) == nullptr) {
        std::fprintf(stderr, "selfdoc_site_memory_bench: %s: %s\n", where.c_str(), std::strerror(errno));
        return 1;
    }
    const std::string dir = dirTemplate;
    const Vocabulary vocabulary(200000);
    const std::string exporter = SELFDOC_EXPORT_BINARY;
    struct Row {
        int documents;
        double seconds, rssKb;
        long long siteBytes;
    };
    std::vector<Row> rows;
    int failures = 0;
    for (int size : sizes) {
        const std::string in = dir + "/in-" + std::to_string(size), site = dir + "/site";
        std::fprintf(stderr, "selfdoc_site_memory_bench: making %d documents\n", size);
        if (!makeCollection(in, size, vocabulary)) {
            std::fprintf(stderr, "selfdoc_site_memory_bench: cannot make the collection in %s\n", in.c_str());
            ++failures;
            break;
        }
        std::vector<double> seconds, rss;
        long long bytes = 0;
        for (int r = 0; r < runs; ++r) {
            (void)runOnce({"rm", "-rf", site});
            std::fprintf(stderr, "selfdoc_site_memory_bench: %d documents, run %d of %d\n", size, r + 1, runs);
            const std::optional<Run> run = runOnce({exporter, "--site", site, in});
            if (!run) {
                std::fprintf(stderr, "selfdoc_site_memory_bench: selfdoc-export --site failed\n");
                ++failures;
                break;
            }
            seconds.push_back(run->seconds);
            rss.push_back(run->rssKb);
        }
        if (failures != 0) break;
        if (const std::optional<Run> du = runOnce({"sh", "-c", "du -sb \"$0\" > \"$0.size\"", site})) {
            if (FILE* f = std::fopen((site + ".size").c_str(), "r")) {
                if (std::fscanf(f, "%lld", &bytes) != 1) bytes = 0;
                std::fclose(f);
            }
        }
        rows.push_back({size, median(seconds), median(rss), bytes});
        if (!keep) (void)runOnce({"rm", "-rf", in, site});
    }
    if (!rows.empty()) {
        std::printf("selfdoc-export --site, medians of %d runs, %u cores\n\n", runs,
                    std::thread::hardware_concurrency());
        std::printf("%10s %10s %14s %10s %16s\n", "documents", "time s", "peak RSS KB", "RSS x", "site bytes");
        for (const Row& row : rows)
            std::printf("%10d %10.3f %14.0f %10.2f %16lld\n", row.documents, row.seconds, row.rssKb,
                        row.rssKb / rows.front().rssKb, row.siteBytes);
        std::printf("\nRSS x: the peak resident memory beside that of %d documents\n", rows.front().documents);
    }
    if (keep)
        std::printf("kept in %s\n", dir.c_str());
    else
        (void)runOnce({"rm", "-rf", dir});
    return failures == 0 ? 0 : 1;
}
