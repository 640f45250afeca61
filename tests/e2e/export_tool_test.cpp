// selfdoc-export as a user runs it: the inputs it takes, what goes to
// standard output and error, and the pictures it writes or refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/processes.h"

namespace selfdoc {
namespace {

const std::string exporter = SELFDOC_EXPORT_BINARY;
const std::string make = SELFDOC_MAKE_BINARY;
const std::string viewer = SELFDOC_BINARY;

using test::Ran;

class ExportTool : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::makeTempDir();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs a shell command line in the scratch directory.
    Ran run(const std::string& command) const { return test::runCommand(command, dir); }
    void write(const std::string& name, const std::string& bytes) const { test::writeFile(dir + "/" + name, bytes); }
    std::string read(const std::string& name) const { return test::readFile(dir + "/" + name); }
    // The files in the scratch directory.
    std::string listing() const {
        std::string names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names += e.path().filename().string() + " ";
        return names;
    }
    void makeDocument(const std::string& text) {
        write("doc.txt", text);
        ASSERT_EQ(run(make + " doc.txt -o doc.sdoc").status, 0);
        ASSERT_EQ(run(make + " doc.txt --exe doc.exe --viewer " + viewer).status, 0);
    }

    std::string dir;
};

// A PNG's size from its header chunk.
std::pair<unsigned, unsigned> pngSize(const std::string& png) {
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    auto word = [&](size_t at) {
        return unsigned(uint8_t(png[at])) << 24 | unsigned(uint8_t(png[at + 1])) << 16 |
               unsigned(uint8_t(png[at + 2])) << 8 | unsigned(uint8_t(png[at + 3]));
    };
    return {word(16), word(20)};
}

// --ans as the ANSI-art tools read it: ansilove's own SAUCE reader, and its
// picture one row of 16 pixels for each of the document's lines.
TEST_F(ExportTool, AnsiArtIsWhatAnsiloveReads) {
    if (run("command -v ansilove").status != 0) GTEST_SKIP() << "no ansilove";
    write("doc.txt", " ~9Eblink~1F and plain\n" + test::numberedLines(30));
    ASSERT_EQ(run(make + " doc.txt -o doc.sdoc --title 'Art of the PC'").status, 0);
    struct Case {
        const char* options;
        const char* flags;
    };
    for (const Case c : {Case{"", "0b00000010"}, Case{" --no-blink", "0b00000011"}}) {
        const Ran made = run("SOURCE_DATE_EPOCH=1798070400 " + exporter + " doc.sdoc --ans -o doc.ans" + c.options);
        ASSERT_EQ(made.status, 0) << made.err;
        const Ran sauce = run("ansilove -s doc.ans");
        ASSERT_EQ(sauce.status, 0) << sauce.err;
        for (const std::string& line :
             {std::string("Title: Art of the PC"), std::string("Date: 20261224"), std::string("Datatype: 1"),
              std::string("Filetype: 1"), std::string("Flags: ") + c.flags, std::string("Tinfo1: 80"),
              std::string("Tinfo2: 31"), std::string("Tinfos: IBM VGA")})
            EXPECT_NE(sauce.out.find(line), std::string::npos) << line << "\n" << sauce.out;
        ASSERT_EQ(run("ansilove -q doc.ans -o doc.png").status, 0);
        EXPECT_EQ(pngSize(read("doc.png")), std::make_pair(640u, 31u * 16u)) << c.options;
    }
    // Code page 437 bytes are not for a terminal; into a pipe they go.
    EXPECT_EQ(run(exporter + " doc.sdoc --ans | head -c 4").out, "\x1b[0;");
}

TEST_F(ExportTool, TextFromAnImageAnExecutableAndStandardInput) {
    makeDocument("~1EHello~1F \u2500\u2500 ~~ ~/X{rm -rf /}~/Q\nsecond ~/X{ls}\n");
    const std::string expected = "Hello \u2500\u2500 ~\nsecond\n";
    const std::string note = " holds 2 shell commands (~/X{...}; selfdoc --info lists them); none was run\n";
    ASSERT_EQ(run("mkfifo fifo").status, 0);
    struct Case {
        std::string command, name;
    };
    // An image, a self-displaying executable, and both read whole from a
    // pipe or FIFO.
    const Case cases[] = {
        {exporter + " doc.sdoc", "doc.sdoc"},
        {exporter + " doc.exe", "doc.exe"},
        {exporter + " --text - <doc.exe", "standard input"},
        {"cat doc.exe | " + exporter + " -", "standard input"},
        {"(cat doc.sdoc >fifo &) && " + exporter + " fifo", "fifo"},
    };
    for (const Case& c : cases) {
        Ran r = run(c.command);
        EXPECT_EQ(r.status, 0) << c.command << r.err;
        EXPECT_EQ(r.out, expected) << c.command;
        EXPECT_EQ(r.err, "selfdoc-export: " + c.name + note) << c.command;
    }
    Ran ansi = run(exporter + " --ansi doc.sdoc");
    EXPECT_EQ(ansi.status, 0);
    EXPECT_EQ(ansi.out.rfind("\x1b[0;93;44mHello\x1b[0;97;44m \u2500", 0), 0u) << ansi.out;
    write("plain.txt", "no commands\n");
    ASSERT_EQ(run(make + " plain.txt -o plain.sdoc").status, 0);
    EXPECT_EQ(run(exporter + " plain.sdoc").err, "") << "nothing to say";
}

TEST_F(ExportTool, PicturesOfTheScreenAndTheWholeDocument) {
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "Line " + std::to_string(i) + "\n";
    makeDocument(text);
    struct Case {
        std::string options;
        unsigned width, height;
    };
    const Case cases[] = {
        {"--png shot.png", 640, 400},           {"--png shot.png --9 --no-blink", 720, 400},
        {"--png=shot.png --line 40", 640, 400}, {"--png shot.png --line 60", 640, 400},  // the last line
        {"--png shot.png --all", 640, 60 * 16},
    };
    for (const Case& c : cases) {
        Ran r = run(exporter + " doc.exe " + c.options);
        EXPECT_EQ(r.status, 0) << c.options << r.err;
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(pngSize(read("shot.png")), std::make_pair(c.width, c.height)) << c.options;
    }
    Ran toStdout = run(exporter + " doc.sdoc --png - | cat");
    EXPECT_EQ(pngSize(toStdout.out), std::make_pair(640u, 400u));
    EXPECT_EQ(listing().find(".tmp-"), std::string::npos) << listing();
}

// A picture replaces what stands at OUT as selfdoc-make's outputs do: a
// link's target is replaced and the link kept, with the old file's mode; a
// device is written in place; "-" is standard output but not a terminal.
TEST_F(ExportTool, PicturesKeepWhatTheyReplace) {
    makeDocument("one\ntwo\n");
    const std::string picture = run(exporter + " doc.sdoc --png - | cat").out;
    ASSERT_EQ(pngSize(picture), std::make_pair(640u, 400u));
    std::filesystem::create_directory(dir + "/real");
    write("real/shot.png", "old");
    ASSERT_EQ(chmod((dir + "/real/shot.png").c_str(), 0600), 0);
    ASSERT_EQ(symlink("real/shot.png", (dir + "/link.png").c_str()), 0);
    Ran r = run(exporter + " doc.sdoc --png link.png");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.png")) << "the link is kept";
    EXPECT_EQ(read("real/shot.png"), picture) << "its target is replaced";
    struct stat st {};
    ASSERT_EQ(stat((dir + "/real/shot.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "and keeps its mode";

    r = run(exporter + " doc.sdoc --png /dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "selfdoc-export: /dev/full: No space left on device\n");
    r = run("script -qec '" + exporter + " doc.sdoc --png -' /dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "selfdoc-export: -: standard output is a terminal; redirect it to a file or a pipe\r\n")
        << "nothing but the message reaches the terminal";
    EXPECT_EQ(listing().find(".tmp-"), std::string::npos) << listing();
}

TEST_F(ExportTool, BadInputIsOneLineAndLeavesNoPicture) {
    makeDocument("one\ntwo\n");
    write("old.png", "the old picture");
    write("junk", "not a document at all");
    struct Case {
        const char* name;
        std::string command;
        int status;
        std::string message;  // the first line on stderr, when given
    };
    const Case cases[] = {
        {"missing file", "missing --png old.png", 1, "selfdoc-export: missing: No such file or directory\n"},
        {"not a document", "junk --png old.png", 1,
         "selfdoc-export: junk: is a text file, not a document image (selfdoc-make makes one of it)\n"},
        {"empty input", "- --png old.png </dev/null", 1, "selfdoc-export: standard input: is empty\n"},
        {"a program without a document", "- --png old.png <" + make, 1,
         "selfdoc-export: standard input: is a Linux program, not a document image (run it as a program)\n"},
        {"line past the end", "doc.sdoc --png old.png --line 3", 1,
         "selfdoc-export: --line 3: doc.sdoc has lines 1 to 2\n"},
        {"line not a number", "doc.sdoc --png old.png --line x", 2,
         "selfdoc-export: --line takes a line number, not 'x'\n"},
        {"picture into a missing directory", "doc.sdoc --png nowhere/new.png", 1,
         "selfdoc-export: nowhere/new.png: No such file or directory\n"},
        {"no FILE", "--text", 2, "selfdoc-export: no FILE given\n"},
        {"two outputs", "doc.sdoc --text --png old.png", 2,
         "selfdoc-export: --text, --ansi, --ans, --png and --html cannot be given together\n"},
        {"palette without --ansi", "doc.sdoc --palette vga", 2, "selfdoc-export: --palette goes with --ansi\n"},
        {"bad palette", "doc.sdoc --ansi --palette cga", 2, "selfdoc-export: --palette takes ansi or vga, not 'cga'\n"},
        {"--all without --png", "doc.sdoc --all", 2, "selfdoc-export: --line, --all and --9 go with --png\n"},
        {"--line and --all", "doc.sdoc --png old.png --all --line 1", 2,
         "selfdoc-export: --line and --all cannot be given together\n"},
        {"unknown option", "doc.sdoc --pdf", 2, "selfdoc-export: unknown option '--pdf'\n"},
        {"a name with a control byte", "\"$(printf 'bad\\033name')\"", 1,
         "selfdoc-export: 'bad'$'\\033''name': No such file or directory\n"},
        {"help onto a full disk", "--help >/dev/full", 1,
         "selfdoc-export: cannot write the help: No space left on device\n"},
        {"version onto a full disk", "--version >/dev/full", 1,
         "selfdoc-export: cannot write the version: No space left on device\n"},
        {"text onto a full disk", "doc.sdoc >/dev/full", 1,
         "selfdoc-export: cannot write the text: No space left on device\n"},
    };
    for (const Case& c : cases) {
        Ran r = run(exporter + " " + c.command);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        // A usage mistake points to --help; any other failure is one line.
        EXPECT_EQ(r.err, c.message + (c.status == 2 ? "Try 'selfdoc-export --help'.\n" : "")) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name;
        EXPECT_EQ(read("old.png"), "the old picture") << c.name;
    }
    // A pipe is read whole only up to a cap.
    Ran huge = run("head -c 17M /dev/zero | " + exporter + " - --png old.png");
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.err,
              "selfdoc-export: standard input: holds more than 16 MiB, more than any document image or "
              "self-displaying executable\n");
    EXPECT_EQ(read("old.png"), "the old picture");
    EXPECT_EQ(listing().find(".tmp-"), std::string::npos) << listing();
    // A directory that cannot be written to: refused, and nothing left there
    // (as root, run as nobody so that the permission holds).
    chmod(dir.c_str(), 0755);
    std::filesystem::create_directory(dir + "/locked");
    chmod((dir + "/locked").c_str(), 0555);
    const std::string as = getuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    Ran r = run(as + exporter + " doc.sdoc --png locked/shot.png");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "selfdoc-export: locked/shot.png: Permission denied\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/locked"));
}

// The pictures come from a program selfdoc-export runs, found beside it or
// in ../libexec/selfdoc; a copy of selfdoc-export with neither says so, and
// writes nothing. Its text needs no other program.
TEST_F(ExportTool, PicturesNeedTheirProgram) {
    makeDocument("one\ntwo\n");
    std::filesystem::create_directory(dir + "/bin");
    std::filesystem::copy_file(exporter, dir + "/bin/selfdoc-export");
    write("old.png", "the old picture");
    Ran r = run("bin/selfdoc-export doc.sdoc --png old.png");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "selfdoc-export: cannot draw the picture: selfdoc-export-picture, which does it, is not "
              "installed; looked for " +
                  dir + "/bin/selfdoc-export-picture, " + dir + "/bin/../libexec/selfdoc/selfdoc-export-picture\n");
    EXPECT_EQ(read("old.png"), "the old picture");
    r = run("bin/selfdoc-export doc.sdoc");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "one\ntwo\n");
}

// --html writes the page selfdoc-make writes for the same document: the
// viewer's script and template from the web bundle, the image's own bytes
// (those bound into an executable) and its text as HTML. Without a bundle
// nothing is written. A small bundle of the test's own stands in for the
// built one.
TEST_F(ExportTool, PagesAsSelfdocMakeWritesThem) {
    makeDocument("~1EHello~1F <there> ~/X{ls}\nsecond\n");
    std::filesystem::create_directory(dir + "/web");
    std::filesystem::create_directory(dir + "/empty");
    write("web/selfdoc-viewer.js", "customElements.define('selfdoc-viewer', class extends HTMLElement {});");
    write("web/page.html",
          "<title>@@TITLE@@</title>@@TEXT@@<a href=\"@@DOCUMENT@@\"></a><script>@@SCRIPT@@</script>\n");
    const std::string env = "SELFDOC_WEB_DIR=web ";
    ASSERT_EQ(run(env + make + " doc.txt --html made.html").status, 0);
    const std::string made = read("made.html");
    const std::string image = run("base64 -w0 doc.sdoc").out;
    ASSERT_FALSE(image.empty());
    EXPECT_NE(made.find("\"data:application/octet-stream;base64," + image + "\""), std::string::npos)
        << "the page carries the image whole";
    EXPECT_NE(made.find("<span style=\"color:#ffff55\">Hello</span> &lt;there&gt;\nsecond\n"), std::string::npos)
        << made;
    for (const std::string& how : {std::string("doc.sdoc --html page.html"), std::string("doc.exe --html=page.html"),
                                   std::string("- --html page.html <doc.exe")}) {
        std::filesystem::remove(dir + "/page.html");
        Ran r = run(env + exporter + " " + how);
        EXPECT_EQ(r.status, 0) << how << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << how;
        EXPECT_EQ(read("page.html"), made) << how;
    }

    write("page.html", "the old page");
    Ran r = run("SELFDOC_WEB_DIR=empty " + exporter + " doc.exe --html page.html");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "selfdoc-export: the web viewer (selfdoc-viewer.js and page.html) is not installed; looked in empty\n");
    EXPECT_EQ(read("page.html"), "the old page");
    EXPECT_EQ(listing().find(".tmp-"), std::string::npos) << listing();
}

// The bash completion offers the options, the palettes, and files where a
// file goes (and only files after "--").
TEST_F(ExportTool, BashCompletesOptionsAndFiles) {
    write("doc.sdoc", "");
    write("doc.exe", "");
    struct Case {
        const char* line;  // the words typed; the last one is completed
        std::string offered;
    };
    const Case cases[] = {
        {"selfdoc-export --", "--text --ansi --palette --no-blink --png --line --all --9 --html --help --version --"},
        {"selfdoc-export doc.sdoc --h", "--help --html"},
        {"selfdoc-export do", "doc.exe doc.sdoc"},
        {"selfdoc-export doc.exe --html d", "doc.exe doc.sdoc"},
        {"selfdoc-export doc.exe --png doc.s", "doc.sdoc"},
        {"selfdoc-export doc.exe --ansi -o doc.s", "doc.sdoc"},
        {"selfdoc-export doc.exe --text -o", "-o"},
        {"selfdoc-export doc.exe --ansi --palette ", "ansi vga"},
        {"selfdoc-export doc.exe --png x --line ", ""},
        {"selfdoc-export -- --", ""},
    };
    for (const Case& c : cases) {
        const std::string script = std::string("source '") + SELFDOC_SOURCE_DIR +
                                   "/completion/selfdoc-export'; "
                                   "read -ra COMP_WORDS <<<\"$0\"; [[ $0 == *' ' ]] && COMP_WORDS+=(''); "
                                   "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _selfdoc_export; "
                                   "printf '%s\\n' \"${COMPREPLY[@]}\" | sort | paste -sd' '";
        Ran r = run("bash -c \"$(cat <<'EOS'\n" + script + "\nEOS\n)\" '" + c.line + "'");
        std::istringstream got(r.out), want(c.offered);
        std::vector<std::string> gotWords, wantWords;
        for (std::string w; got >> w;) gotWords.push_back(w);
        for (std::string w; want >> w;) wantWords.push_back(w);
        std::sort(gotWords.begin(), gotWords.end());
        std::sort(wantWords.begin(), wantWords.end());
        EXPECT_EQ(gotWords, wantWords) << c.line << ": " << r.err;
    }
}

// selfdoc-export is linked statically with the C library (but for the
// sanitizers' build), and names the program its pictures come from; it
// carries no terminfo library.
TEST_F(ExportTool, VersionAndHelp) {
    Ran v = run(exporter + " --version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.substr(0, v.out.find('\n')), "selfdoc-export 0.1");
    EXPECT_NE(v.out.find("zlib licence"), std::string::npos);
    EXPECT_NE(v.out.find("with the GNU C Library"), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("relink"), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("selfdoc-export-picture"), std::string::npos) << v.out;
    EXPECT_EQ(v.out.find("Permission is hereby granted"), std::string::npos) << v.out;
    Ran h = run(exporter + " doc --help");
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out.rfind("usage: selfdoc-export FILE", 0), 0u) << h.out;
    EXPECT_EQ(h.err, "");
}

}  // namespace
}  // namespace selfdoc
