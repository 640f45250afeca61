// selfdoc-make and selfdoc's document tools as a user runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>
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

// A command line that must fail: its exit status and, when given, its one
// line on standard error.
struct FailingCommand {
    const char* name;
    std::string command;
    int status;
    std::string message;
};

TEST(Tools, ErrorsAreOneLineAndNonZero) {
    std::string text = tempPath("bad.txt"), out = tempPath("bad.sdoc");
    writeFile(text, "fine\nsnow \u2603 man\n");
    const FailingCommand cases[] = {
        {"no CP437 form", make + " '" + text + "' -o '" + out + "'", 1,
         "selfdoc-make: " + text + ": line 2, column 6: U+2603 has no code page 437 form\n"},
        {"title too long", make + " - -o '" + out + "' --title " + std::string(81, 't') + " </dev/null", 1,
         "selfdoc-make: the title is 81 characters; the title bar shows at most 80\n"},
        {"attribute not a hex byte", make + " - -o '" + out + "' --attr 1G </dev/null", 2, ""},
        {"no viewer to bind", make + " - --exe '" + out + "' --viewer /nonexistent </dev/null", 1, ""},
        {"no web viewer for a page", "SELFDOC_WEB_DIR=/nonexistent " + make + " - --html '" + out + "' </dev/null", 1,
         "selfdoc-make: the web viewer (selfdoc-viewer.js and page.html) is not installed; looked in /nonexistent\n"},
        {"a page and an image at once", make + " - --html '" + out + "' -o '" + out + "' </dev/null", 2, ""},
        {"missing file", viewer + " --text /nonexistent/doc", 1,
         "selfdoc: /nonexistent/doc: No such file or directory\n"},
        {"a program without a document", viewer + " --info /bin/true", 1,
         "selfdoc: /bin/true: is a program with no document bound to it\n"},
        {"no FILE and nothing bound", viewer + " </dev/null", 2, ""},
    };
    for (const FailingCommand& c : cases) {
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

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A file only its owner may read; as root, the command runs as nobody so that
// the permission holds.
std::string asOtherUser(const std::string& command) {
    return getuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " + command : command;
}

// Every file selfdoc is handed that is not a document it can show gives one
// line naming the file and what is wrong, exit status 1, and nothing on
// standard output, both when shown and when asked about.
TEST(Tools, BadFilesAreRefusedWithOneLine) {
    std::string dir = tempPath("bad");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string text = dir + "/doc.txt", good = dir + "/good.sdoc";
    writeFile(text, "one\ntwo\nthree\n");
    ASSERT_EQ(run(make + " '" + text + "' -o '" + good + "'").status, 0);
    const std::string image = readFile(good);
    auto withWord = [&](uint16_t address, uint16_t value) {
        std::string bytes = image;
        bytes[layout::fileOffset(address)] = static_cast<char>(value & 0xFF);
        bytes[layout::fileOffset(address) + 1] = static_cast<char>(value >> 8);
        return bytes;
    };
    writeFile(dir + "/empty", "");
    writeFile(dir + "/truncated", image.substr(0, 1000));
    writeFile(dir + "/table-outside", withWord(layout::tableAddressWord, 0xF000));
    writeFile(dir + "/text-outside", withWord(layout::textLengthWord, 0x9000));
    writeFile(dir + "/unreadable", image);
    chmod((dir + "/unreadable").c_str(), 0);
    // 64 GB without a byte stored: read whole, it would not end.
    writeFile(dir + "/huge", "");
    ASSERT_EQ(truncate((dir + "/huge").c_str(), 64LL << 30), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);

    struct Case {
        const char* file;
        std::string message;
    };
    const Case cases[] = {
        {"missing", "No such file or directory"},
        {"", "is a directory"},
        {"unreadable", "Permission denied"},
        {"empty", "is empty"},
        {"truncated", "too short for a document image (1000 bytes; the fixed fields need 4381)"},
        {"table-outside", "the line table (4 entries at address 0xF000) lies outside the file"},
        {"text-outside", "the text (36864 bytes from offset 0x16A8) runs past the end of the file (" +
                             std::to_string(image.size()) + " bytes)"},
        {"huge", "not a document image (it does not begin with \"MZ\")"},
        {"fifo", "is not a regular file"},
    };
    for (const Case& c : cases) {
        std::string path = std::string(c.file).empty() ? dir : dir + "/" + c.file;
        for (const std::string& how : {std::string(""), std::string("--info ")}) {
            Ran r = run(asOtherUser(viewer + " " + how + "'" + path + "' </dev/null"));
            EXPECT_EQ(r.status, 1) << c.file << how;
            EXPECT_EQ(r.err, "selfdoc: " + path + ": " + c.message + "\n") << c.file << how;
            EXPECT_TRUE(r.out.empty()) << c.file << how;
        }
    }
    chmod((dir + "/unreadable").c_str(), 0644);
    run("rm -rf '" + dir + "'");
}

// A failed selfdoc-make leaves the image it would have replaced as it was.
TEST(Tools, FailedWritesLeaveTheOldImage) {
    std::string dir = tempPath("keep");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string text = dir + "/doc.txt", out = dir + "/doc.sdoc", big = dir + "/big.txt", secret = dir + "/secret.txt";
    writeFile(text, "the good one\n");
    ASSERT_EQ(run(make + " '" + text + "' -o '" + out + "'").status, 0);
    const std::string before = readFile(out);
    writeFile(big, "");
    ASSERT_EQ(truncate(big.c_str(), 1LL << 30), 0);  // a gigabyte, read no further than the limit
    writeFile(secret, "hidden\n");
    chmod(secret.c_str(), 0);
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += "a\n";  // 60,000 bytes with CR LF, and 20,000 entries
    writeFile(dir + "/lines.txt", lines);

    const FailingCommand cases[] = {
        {"text too large", make + " '" + big + "' -o '" + out + "'", 1,
         "selfdoc-make: " + big + ": the text is larger than 67108864 bytes; a document image holds at most 59544\n"},
        {"text and table too large", make + " '" + dir + "/lines.txt' -o '" + out + "'", 1,
         "selfdoc-make: " + dir + "/lines.txt: the text needs 100002 bytes with its line table (60000 bytes in 20000 "
         "lines); a document image holds at most 59544\n"},
        {"unreadable input", asOtherUser(make + " '" + secret + "' -o /tmp/selfdoc-never-written"), 1,
         "selfdoc-make: " + secret + ": Permission denied\n"},
        {"title too long", make + " '" + text + "' -o '" + out + "' --title " + std::string(81, 't'), 1,
         "selfdoc-make: the title is 81 characters; the title bar shows at most 80\n"},
        {"bad attribute", make + " '" + text + "' -o '" + out + "' --attr 123", 2, ""},
        {"unwritable output", make + " '" + text + "' -o '" + dir + "/no/such/dir/doc.sdoc'", 1,
         "selfdoc-make: " + dir + "/no/such/dir/doc.sdoc: No such file or directory\n"},
        {"output directory not writable", asOtherUser(make + " '" + text + "' -o '" + out + "'"), 1,
         "selfdoc-make: " + out + ": Permission denied\n"},
    };
    chmod(dir.c_str(), 0555);
    for (const FailingCommand& c : cases) {
        Ran r = run(c.command);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        if (!c.message.empty()) {
            EXPECT_EQ(r.err, c.message) << c.name;
        }
        EXPECT_FALSE(r.err.empty()) << c.name;
        EXPECT_EQ(readFile(out), before) << c.name << ": the old image stands";
    }
    chmod(dir.c_str(), 0755);
    EXPECT_NE(access("/tmp/selfdoc-never-written", F_OK), 0);
    // Nothing but the three inputs, the image and the lines is left behind:
    // no temporary file.
    Ran listing = run("ls -A '" + dir + "'");
    EXPECT_EQ(listing.out, "big.txt\ndoc.sdoc\ndoc.txt\nlines.txt\nsecret.txt\n");
    chmod(secret.c_str(), 0644);
    run("rm -rf '" + dir + "'");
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
