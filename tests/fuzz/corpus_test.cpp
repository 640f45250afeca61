// The inputs the fuzzers kept (fuzz/corpus/), replayed through the fuzz
// targets: each one once reached new code, and a fault that comes back on
// any of them fails here, in every build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "archive_target.h"
#include "fuzz_targets.h"

namespace selfdoc {
namespace {

namespace fs = std::filesystem;

int replay(const char* target, void (*run)(const uint8_t*, size_t)) {
    int count = 0;
    const fs::path dir = fs::path(SELFDOC_FUZZ_CORPUS) / target;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::ifstream f(e.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(e.path().string());
        run(bytes.data(), bytes.size());
        ++count;
    }
    return count;
}

TEST(FuzzCorpus, ImageLoaderInputs) { EXPECT_GT(replay("image_loader", fuzz::imageLoader), 0); }
TEST(FuzzCorpus, ReportInputs) { EXPECT_GT(replay("report", fuzz::report), 0); }
TEST(FuzzCorpus, ViewerInputs) { EXPECT_GT(replay("viewer", fuzz::viewer), 0); }
TEST(FuzzCorpus, CommandsAsReportedInputs) { EXPECT_GT(replay("commands", fuzz::commandsAsReported), 0); }
TEST(FuzzCorpus, MakeInputInputs) { EXPECT_GT(replay("make_input", fuzz::makeInput), 0); }
TEST(FuzzCorpus, ArchiveInputs) { EXPECT_GT(replay("archives", fuzz::archives), 0); }

}  // namespace
}  // namespace selfdoc
