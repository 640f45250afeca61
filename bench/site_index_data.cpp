// An index of N made-up documents, as selfdoc-export --site writes it (the
// same writer, from entries made here rather than from documents, so that
// the index of 100,000 is made in seconds without its pages): index.html,
// search-index.js and the index's folder, for the browser benchmark.
//   build/selfdoc_site_index_data OUTDIR N
// Each document has a title, a source and 120 words drawn from a
// vocabulary of 60,000, the common ones more often.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/web_bundle.h"
#include "site/site_folder.h"
#include "site/site_index.h"
#include "site/site_pages.h"

using namespace selfdoc;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTDIR N\n", argv[0]);
        return 2;
    }
    const size_t documents = std::strtoul(argv[2], nullptr, 10);
    std::string why;
    const auto bundle = findWebBundle(why, true);
    SiteFolder site;
    const InputFiles inputs;
    Spool items, skipped, titles, records;
    if (!bundle || !site.open(argv[1], why) || !site.prepare(inputs, why) || !items.open(site.fd(), why) ||
        !skipped.open(site.fd(), why) || !titles.open(site.fd(), why) || !records.open(site.fd(), why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    uint64_t seed = 1;
    auto next = [&] { return (seed = seed * 6364136223846793005u + 1442695040888963407u) >> 33; };
    auto spelled = [](uint64_t n) {
        std::string w;
        for (n += 26 * 26; n > 0; n /= 26) w += static_cast<char>('a' + n % 26);
        return w;
    };
    for (size_t d = 0; d < documents; ++d) {
        SiteEntry e;
        char stem[64];
        std::snprintf(stem, sizeof stem, "disk-%03zu-doc-%06zu", d / 1000, d);
        e.stem = stem;
        e.source = {"disk" + std::to_string(d / 1000) + "/DOC" + std::to_string(d) + ".EXE", "", "DOC.EXE", ""};
        e.titleText = "Document " + std::to_string(d + 1);
        e.titleHtml = e.titleText;
        e.lines = static_cast<int>(100 + next() % 900);
        e.bytes = e.lines * 60;
        for (int k = 0; k < 120; ++k) {
            const uint64_t r = next() % 60000;
            e.words.emplace_back(spelled(r * r / 60000), k + 1);  // the low numbers, more often
        }
        std::string lines;
        appendSearchRecords(lines, e, d);
        if (!items.append(indexEntryHtml(e)) || !titles.append(searchDocumentJson(e)) || !records.append(lines)) {
            std::fprintf(stderr, "cannot write a scratch file\n");
            return 1;
        }
    }
    const IndexPieces pieces{items, skipped, titles, records};
    if (!writeIndexFiles(site, bundle->siteIndex, pieces, documents, 0, why) || !site.finish(why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    return 0;
}
