// selfdoc-make and selfdoc's document tools as a user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "image/image_layout.h"

namespace selfdoc {
namespace {

std::string tempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/selfdoc-tools-" + std::to_string(getpid()) + "-" + name;
}

struct Ran {
    int status = -1;
    std::string out, err;
};

// Runs a shell command line; gives its exit status, standard output and error.
Ran run(const std::string& command) {
    std::string errFile = tempPath("stderr");
    Ran r;
    FILE* p = popen((command + " 2>'" + errFile + "'").c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream e(errFile);
    std::stringstream ss;
    ss << e.rdbuf();
    r.err = ss.str();
    unlink(errFile.c_str());
    return r;
}

const std::string make = SELFDOC_MAKE_BINARY;
const std::string viewer = SELFDOC_BINARY;

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(Tools, TextRoundTripsThroughImageAndExecutable) {
    std::string text = tempPath("in.txt"), image = tempPath("in.sdoc"), exe = tempPath("in.exe");
    // Box drawing and accents in UTF-8; LF line ends and a last line without one.
    writeFile(text, "\u250C\u2500\u2510 caf\u00e9 \u00FC\n~1F markup ~/X{kept}\nno end");
    const std::string expected = "\xDA\xC4\xBF caf\x82 \x81\r\n~1F markup ~/X{kept}\r\nno end\r\n";
    ASSERT_EQ(run(make + " '" + text + "' -o '" + image + "'").status, 0);
    Ran fromImage = run(viewer + " --text '" + image + "'");
    EXPECT_EQ(fromImage.status, 0);
    EXPECT_EQ(fromImage.out, expected);
    Ran bound = run(make + " '" + text + "' --exe '" + exe + "' --viewer " + viewer);
    ASSERT_EQ(bound.status, 0) << bound.err;
    EXPECT_EQ(run(viewer + " --text '" + exe + "'").out, expected);
    EXPECT_EQ(run("'" + exe + "' --text").out, expected) << "the executable tells its own text";
    // Bound again from the executable as the viewer: the old document goes.
    std::string again = tempPath("again.exe");
    writeFile(text, "second\n");
    ASSERT_EQ(run(make + " '" + text + "' --exe '" + again + "' --viewer '" + exe + "'").status, 0);
    EXPECT_EQ(run("'" + again + "' --text").out, "second\r\n");
    for (const std::string& f : {text, image, exe, again}) unlink(f.c_str());
}

TEST(Tools, ErrorsAreOneLineAndNonZero) {
    std::string text = tempPath("bad.txt"), out = tempPath("bad.sdoc");
    writeFile(text, "fine\nsnow \u2603 man\n");
    struct Case {
        const char* name;
        std::string command;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"no CP437 form", make + " '" + text + "' -o '" + out + "'", 1,
         "selfdoc-make: " + text + ": line 2, column 6: U+2603 has no code page 437 form\n"},
        {"title too long", make + " - -o '" + out + "' --title " + std::string(81, 't') + " </dev/null", 1,
         "selfdoc-make: the title is 81 characters; the title bar shows at most 80\n"},
        {"attribute not a hex byte", make + " - -o '" + out + "' --attr 1G </dev/null", 2, ""},
        {"no viewer to bind", make + " - --exe '" + out + "' --viewer /nonexistent </dev/null", 1, ""},
        {"missing file", viewer + " --text /nonexistent/doc", 1,
         "selfdoc: /nonexistent/doc: No such file or directory\n"},
        {"a program without a document", viewer + " --info /bin/true", 1,
         "selfdoc: /bin/true: is a program with no document bound to it\n"},
        {"no FILE and nothing bound", viewer + " </dev/null", 2, ""},
    };
    for (const Case& c : cases) {
        Ran r = run(c.command);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        if (!c.message.empty()) {
            EXPECT_EQ(r.err, c.message) << c.name;
        }
        EXPECT_TRUE(r.out.empty()) << c.name;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << c.name << ": nothing written";
    }
    unlink(text.c_str());
}

TEST(Tools, RawTitleIsStoredFromTheLeft) {
    std::string out = tempPath("title.sdoc");
    ASSERT_EQ(run(make + " - -o '" + out + "' --title Left --raw-title </dev/null").status, 0);
    std::ifstream f(out, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), layout::fileOffset(layout::title) + 6);
    EXPECT_EQ(bytes.substr(layout::fileOffset(layout::title), 6), std::string("Left\0\0", 6));
    EXPECT_EQ(run(viewer + " --info '" + out + "'").out.substr(0, 12), "title: Left\n");
    unlink(out.c_str());
}

}  // namespace
}  // namespace selfdoc
