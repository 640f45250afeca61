// Running commands and reading and writing whole files, for the tests that
// run the real programs.
#pragma once

#include <string>

namespace selfdoc::test {

struct Ran {
    int status = -1;  // the exit status; -1 when the command did not exit by itself
    std::string out, err;
};

// Runs a shell command line (in dir, when given) and gives its exit status,
// standard output and standard error.
[[nodiscard]] Ran runCommand(const std::string& command, const std::string& dir = "");
// Standard output alone, standard error left to the test's.
[[nodiscard]] std::string outputOf(const std::string& command);

// A word in single quotes for sh.
[[nodiscard]] std::string shellWord(const std::string& s);

// The program of this build at built; with SELFDOC_TEST_PROGRAMS=FOLDER,
// the one of that name in FOLDER instead (another build's, such as one of
// an older commit, to see which tests the code there fails).
[[nodiscard]] std::string programOf(const char* name, const char* built);

[[nodiscard]] std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace selfdoc::test
