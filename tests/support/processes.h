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

[[nodiscard]] std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace selfdoc::test
