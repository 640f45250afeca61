// selfdoc-make's output file: what a signal leaves behind.
#include "files/output_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/fixtures.h"

namespace selfdoc {
namespace {

std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// In a child: opens the output, writes part of it, then takes the signal.
void interruptMidWrite(const std::string& dir, const std::string& out, int sig) {
    OutputFile f;
    std::string error;
    const uint8_t half[] = {'n', 'e', 'w'};
    if (!f.open(out, OutputRules{}, error) || !f.write(half, error)) std::exit(3);
    if (namesIn(dir).size() != 2) std::exit(4);  // the temporary file is there
    raise(sig);
    std::exit(5);
}

// In a child whose starter ignores SIGHUP, as nohup does.
void writeUnderNohup(const std::string& out) {
    signal(SIGHUP, SIG_IGN);
    OutputFile f;
    std::string error;
    const uint8_t whole[] = {'n', 'e', 'w', '!'};
    if (!f.open(out, OutputRules{}, error)) std::exit(3);
    raise(SIGHUP);
    std::exit(f.write(whole, error) && f.finish(error) ? 0 : 4);
}

// A signal that arrives while the new image is half written removes the
// temporary file, and the program still ends by that signal.
TEST(OutputFileDeathTest, ASignalMidWriteLeavesOnlyTheOldFile) {
    const std::string dir = test::makeTempDir(), out = dir + "/doc.sdoc";
    ASSERT_FALSE(dir.empty());
    std::ofstream(out) << "the old image";
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(interruptMidWrite(dir, out, sig), ::testing::KilledBySignal(sig), "") << strsignal(sig);
        EXPECT_EQ(namesIn(dir), std::set<std::string>{"doc.sdoc"}) << strsignal(sig);
        EXPECT_EQ(slurp(out), "the old image");
    }
    // Ignored by whoever started the program, a signal stays ignored.
    EXPECT_EXIT(writeUnderNohup(out), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(slurp(out), "new!");
    EXPECT_EQ(namesIn(dir), std::set<std::string>{"doc.sdoc"});
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

}  // namespace
}  // namespace selfdoc
