// Commands through popen, files through the standard streams.
#include "support/processes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "support/fixtures.h"

namespace selfdoc::test {

namespace {

// Runs shell commands through popen and handles whole files as strings. runCommand catches
// standard output from the pipe and standard error through a temporary file, which it reads back
// and removes.
std::string readAll(FILE* p) {
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    return out;
}

}  // namespace

Ran runCommand(const std::string& command, const std::string& dir) {
    const std::string errFile = tempPath("stderr");
    Ran r;
    // The && keeps the command from running in the wrong folder when cd fails; the status is then
    // cd's.
    const std::string line =
        (dir.empty() ? "" : "cd " + shellWord(dir) + " && ") + command + " 2>" + shellWord(errFile);
    FILE* p = popen(line.c_str(), "r");
    if (p == nullptr) return r;
    // Reads to the end before pclose, since a command with much output would block on a full pipe.
    r.out = readAll(p);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = readFile(errFile);
    unlink(errFile.c_str());
    return r;
}

std::string outputOf(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        out = readAll(p);
        pclose(p);
    }
    return out;
}

std::string shellWord(const std::string& s) {
    std::string q = "'";
    // A quote closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string programOf(const char* name, const char* built) {
    const char* other = std::getenv("SELFDOC_TEST_PROGRAMS");
    // An empty variable counts as unset.
    return other != nullptr && *other != 0 ? std::string(other) + "/" + name : built;
}

}  // namespace selfdoc::test
