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

#include "image/bound_image.h"
#include "support/fixtures.h"
#include "support/processes.h"
#include "support/scratch_folder.h"

namespace selfdoc {
namespace {

const std::string exporter = SELFDOC_EXPORT_BINARY;
const std::string make = SELFDOC_MAKE_BINARY;
const std::string viewer = SELFDOC_BINARY;

using test::Ran;

class ExportTool : public test::ScratchFolderTest {
protected:
    Ran run(const std::string& command) const { return runHere(command); }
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

// A Russian document written in code page 866: each form in its letters
// or its font when asked (--codepage 866), when guessed (auto), and when a
// self-displaying executable records it; else in 437's, as the format says.
TEST_F(ExportTool, CodePageAskedGuessedOrRecorded) {
    const std::string russian =
        "Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
        "Широкая электрификация южных губерний даст мощный толчок подъёму сельского хозяйства.\n";
    write("ru.utf8", "~1E" + russian.substr(0, russian.find('\n')) + "~1F\n" + russian.substr(russian.find('\n') + 1));
    ASSERT_EQ(run("iconv -f UTF-8 -t CP866 ru.utf8 >ru.txt && " + make + " ru.txt --cp437 -o ru.sdoc && " + make +
                  " ru.txt --cp437 --exe ru.exe --viewer " + viewer)
                  .status,
              0);
    // The executable's trailer made to record 866, as selfdoc-make records
    // a code page other than 437.
    const std::string image = read("ru.sdoc"), plain = read("ru.exe");
    const std::array<uint8_t, trailerSize> trailer = boundTrailer(image.size(), CodePage::numbered(866).value());
    write("recorded.exe", plain.substr(0, plain.size() - trailerSize) + std::string(trailer.begin(), trailer.end()));

    struct Case {
        std::string file, options;
        int readIn;  // the code page the export reads the bytes in
    };
    const Case cases[] = {
        {"ru.sdoc", "--codepage 866", 866},
        {"ru.sdoc", "--codepage auto", 866},
        {"ru.sdoc", "", 437},
        {"ru.exe", "--codepage=auto", 866},
        {"recorded.exe", "", 866},
        {"recorded.exe", "--codepage 437", 437},
        {"- <recorded.exe", "", 866},
        {"recorded.exe", "--codepage 855", 855},
    };
    const std::string pcPicture = run(exporter + " ru.sdoc --png - | cat").out;
    const std::string russianPicture = run(exporter + " ru.sdoc --png - --codepage 866 | cat").out;
    ASSERT_NE(pcPicture, russianPicture);
    const bool haveAnsilove = run("command -v ansilove").status == 0;
    for (const Case& c : cases) {
        const std::string command = exporter + " " + c.file + " " + c.options;
        const Ran text = run(command);
        EXPECT_EQ(text.status, 0) << command << ": " << text.err;
        EXPECT_EQ(text.out == russian, c.readIn == 866) << command << "\n" << text.out;
        const Ran ansi = run(command + " --ansi");
        EXPECT_EQ(ansi.out.find("\x1b[0;93;44mСъешь же") != std::string::npos, c.readIn == 866) << command;
        // ANSI art keeps the bytes and names the font; ansilove reads it.
        ASSERT_EQ(run(command + " --ans -o ru.ans").status, 0) << command;
        EXPECT_NE(read("ru.ans").find(read("ru.txt").substr(3, 20)), std::string::npos) << command;
        if (haveAnsilove) {
            const std::string sauce = run("ansilove -s ru.ans").out;
            const size_t at = sauce.find("Tinfos: ");
            EXPECT_EQ(sauce.substr(at, sauce.find('\n', at) - at),
                      c.readIn == 437 ? "Tinfos: IBM VGA" : "Tinfos: IBM VGA " + std::to_string(c.readIn))
                << command;
        }
        const std::string picture = run(command + " --png - | cat").out;
        EXPECT_EQ(picture == russianPicture, c.readIn == 866) << command;
        EXPECT_EQ(picture == pcPicture, c.readIn == 437) << command;
    }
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
         "selfdoc-export: --text, --ansi, --ans, --png, --html and --site cannot be given together\n"},
        {"palette without --ansi", "doc.sdoc --palette vga", 2, "selfdoc-export: --palette goes with --ansi\n"},
        {"bad palette", "doc.sdoc --ansi --palette cga", 2, "selfdoc-export: --palette takes ansi or vga, not 'cga'\n"},
        {"--all without --png", "doc.sdoc --all", 2, "selfdoc-export: --line, --all and --9 go with --png\n"},
        {"--line and --all", "doc.sdoc --png old.png --all --line 1", 2,
         "selfdoc-export: --line and --all cannot be given together\n"},
        {"unknown option", "doc.sdoc --pdf", 2, "selfdoc-export: unknown option '--pdf'\n"},
        {"a code page selfdoc does not know", "doc.sdoc --png old.png --codepage 1251", 2,
         "selfdoc-export: --codepage takes 437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869, "
         "or auto, not '1251'\n"},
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
    std::string as, program = exporter;
    if (getuid() == 0) {
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        // Nobody runs copies in the scratch folder, the picture program
        // beside them: the build's own may lie where only its owner can go
        // (a clone in root's home, as in a container).
        std::filesystem::create_directory(dir + "/bin");
        const std::string built = exporter.substr(0, exporter.rfind('/') + 1);
        for (const char* name : {"selfdoc-export", "selfdoc-export-picture"})
            std::filesystem::copy_file(built + name, dir + "/bin/" + name);
        program = dir + "/bin/selfdoc-export";
        if (run(as + "sh -c 'test -x \"$0\"' '" + dir + "/bin/selfdoc-export-picture'").status != 0)
            GTEST_SKIP() << "nobody cannot reach the scratch folder " << dir
                         << " (set TMPDIR to a folder all may enter), so the permission is not tried";
    }
    Ran r = run(as + program + " doc.sdoc --png locked/shot.png");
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

// A page of a document in another code page than 437 says which (the
// element's codepage attribute) and carries its text in that code page's
// letters, whether selfdoc-make writes it, or selfdoc-export from what an
// executable records or from --codepage.
TEST_F(ExportTool, PagesInTheirCodePage) {
    write("ru.txt", "\u041f\u0440\u0438\u0432\u0435\u0442 <\u043c\u0438\u0440>\n");
    std::filesystem::create_directory(dir + "/web");
    write("web/selfdoc-viewer.js", "customElements.define('selfdoc-viewer', class extends HTMLElement {});");
    write("web/page.html",
          "<selfdoc-viewer codepage=\"@@CODEPAGE@@\">@@TEXT@@</selfdoc-viewer>"
          "<a href=\"@@DOCUMENT@@\"></a><script>@@SCRIPT@@</script>\n");
    const std::string env = "SELFDOC_WEB_DIR=web ";
    ASSERT_EQ(run(env + make + " --codepage 866 ru.txt --html made.html").status, 0);
    ASSERT_EQ(run(make + " --codepage 866 ru.txt -o ru.sdoc").status, 0);
    ASSERT_EQ(run(make + " --codepage 866 ru.txt --exe ru.exe --viewer " + viewer).status, 0);
    const std::string made = read("made.html");
    EXPECT_NE(made.find("codepage=\"866\""), std::string::npos) << made;
    EXPECT_NE(made.find("\u041f\u0440\u0438\u0432\u0435\u0442 &lt;\u043c\u0438\u0440&gt;"), std::string::npos) << made;
    for (const std::string& how :
         {std::string("ru.exe"), std::string("ru.sdoc --codepage 866"), std::string("ru.sdoc --codepage auto")}) {
        ASSERT_EQ(run(env + exporter + " " + how + " --html page.html").status, 0) << how;
        EXPECT_EQ(read("page.html"), made) << how;
    }
    ASSERT_EQ(run(env + exporter + " ru.sdoc --html page.html").status, 0);
    EXPECT_NE(read("page.html").find("codepage=\"437\""), std::string::npos) << "an image records none";
}

// --site: a site of the documents in folders and archives, where nothing a
// file or member is called becomes a path, and what is not a document is
// named with its reason.
class SiteExport : public ExportTool {
protected:
    void SetUp() override {
        ExportTool::SetUp();
        if (HasFatalFailure()) return;
        write("one.txt", "~#1First page of one\n" + test::numberedLines(30));
        write("two.txt", "Second, in a folder\nzebra\n");
        write("three.txt", test::numberedLines(39) + "the aardvark stands here\n");
        ASSERT_EQ(run("mkdir -p in/sub z/a && " + make + " one.txt -o in/ONE.EXE --title 'One <&>' && " + make +
                      " two.txt --exe in/sub/two --viewer " + viewer + " --title Two && " + make +
                      " three.txt -o z/THREE.EXE --title Three && printf 'just text\\n' > in/README.TXT && "
                      "printf 'hidden' > in/.hidden && ln -s .. in/sub/up && cp in/ONE.EXE z/a/ && "
                      "cd z/a && zip -q ../inner.zip ONE.EXE && cd .. && zip -q ../in/disk.zip ../in/README.TXT "
                      "THREE.EXE inner.zip && cd a && zip -q ../../in/escape.zip ../THREE.EXE")
                      .status,
                  0);
        writeWebBundle();
    }
    // selfdoc-export with these arguments, on the templates above.
    Ran site(const std::string& args) const { return run("SELFDOC_WEB_DIR=web " + exporter + " " + args); }
    // Every file under the site's folder, by its path there.
    std::string siteFiles(const std::string& site = "site") const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "/" + site))
            if (e.is_regular_file()) names.push_back(e.path().lexically_relative(dir + "/" + site).string());
        std::sort(names.begin(), names.end());
        std::string all;
        for (const std::string& n : names) all += n + "\n";
        return all;
    }
};

TEST_F(SiteExport, EachDocumentOfFoldersAndArchivesGetsItsPage) {
    const Ran r = site("--site site in");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "site: 5 documents, 2 files skipped; 21 files written, 0 unchanged, 0 removed\n");
    EXPECT_EQ(r.err,
              "selfdoc-export: skipped in/README.TXT: is a text file, not a document image (selfdoc-make makes one "
              "of it)\n"
              "selfdoc-export: skipped in/disk.zip (../in/README.TXT): is a text file, not a document image "
              "(selfdoc-make makes one of it)\n");
    // Each named after where it came from; a member's name is only shown:
    // "../THREE.EXE" of escape.zip becomes in-escape-three.
    std::string files;
    for (const char* folder : {"files", "pages", "pictures"})
        for (const char* stem : {"in-disk-inner-one", "in-disk-three", "in-escape-three", "in-one", "in-sub-two"})
            files += std::string(folder) + "/" + stem +
                     (folder[0] == 'f'   ? ".exe\n"
                      : folder[1] == 'a' ? ".html\n"
                                         : ".png\n");
    EXPECT_EQ(siteFiles(), ".selfdoc-site\n.selfdoc-site-entries\ndocuments.json\n" +
                               files.substr(0, files.find("pages/")) +
                               "index.html\nindex/documents-1.js\nindex/words-1.js\n" +
                               files.substr(files.find("pages/")) + "search-index.js\nselfdoc-viewer.js\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/THREE.EXE")) << "no member is written where its name points";

    const std::string index = read("site/index.html");
    for (const char* shown :
         {"<a href=\"pages/in-one.html\">One &lt;&amp;&gt;</a>", "from <b>in/ONE.EXE</b>",
          "from <b>in/disk.zip</b>, member <b>THREE.EXE</b>", "member <b>inner.zip/ONE.EXE</b>",
          "from <b>in/escape.zip</b>, member <b>../THREE.EXE</b>", "from <b>in/sub/two</b>", "1 (F1) line 1",
          "<li><b>in/README.TXT</b>: is a text file", "<img src=\"pictures/in-sub-two.png\""})
        EXPECT_NE(index.find(shown), std::string::npos) << shown;
    EXPECT_EQ(index.find("in/.hidden"), std::string::npos) << "names that begin with a dot are passed over";

    // The page of the bound document carries its image, the viewer comes
    // from the site, and the file offered is the document image.
    const std::string page = read("site/pages/in-sub-two.html");
    EXPECT_NE(page.find("<script src=\"../selfdoc-viewer.js\"></script>"), std::string::npos);
    EXPECT_EQ(page.find("createSelfdocModule"), std::string::npos) << "the viewer is not inline";
    const std::string image = read("site/files/in-sub-two.exe");
    EXPECT_EQ(run(viewer + " --text site/files/in-sub-two.exe").out, "Second, in a folder\r\nzebra\r\n");
    EXPECT_NE(page.find("base64," + run("base64 -w0 site/files/in-sub-two.exe").out + "\""), std::string::npos);
    EXPECT_EQ(read("site/selfdoc-viewer.js"), "// the web viewer\n");

    // The search's words: the word, the document (from 0) and the line.
    const std::string search = read("site/index/words-1.js");
    EXPECT_NE(search.find("\n\"aardvark\":[1,40,3,40]"), std::string::npos) << search.substr(0, 400);
    EXPECT_NE(search.find("\n\"zebra\":[4,2]"), std::string::npos);
    const std::string facts = read("site/documents.json");
    EXPECT_NE(
        facts.find(
            "\"page\": \"pages/in-disk-inner-one.html\", \"picture\": \"pictures/in-disk-inner-one.png\", \"file\": "
            "\"files/in-disk-inner-one.exe\", \"source\": \"in/disk.zip\", \"member\": \"inner.zip/ONE.EXE\""),
        std::string::npos);
    EXPECT_NE(facts.find("{\"name\": \"in/README.TXT\", \"reason\": \"is a text file"), std::string::npos);
    if (run("command -v python3").status == 0) {
        EXPECT_EQ(run("python3 -m json.tool site/documents.json >/dev/null").status, 0);
    }

    // A lone compressed image is the document of its file, not a member.
    ASSERT_EQ(run("mkdir lone && xz -c z/THREE.EXE > lone/three.exe.xz").status, 0);
    const Ran lone = site("--site lone-site lone");
    ASSERT_EQ(lone.status, 0) << lone.err;
    EXPECT_NE(read("lone-site/index.html")
                  .find("from <b>lone/three.exe.xz</b>; <a href=\"files/lone-three.exe\" download=\"three.exe\">"),
              std::string::npos);
}

// Built again with nothing changed, the site is left as it is; a document
// gone takes its files with it, and only files the site wrote are removed.
TEST_F(SiteExport, BuiltAgainItWritesOnlyWhatChanged) {
    ASSERT_EQ(site("--site site in").status, 0);
    const std::string before = siteFiles();
    write("site/pages/mine.html", "a page of the reader's own");
    const auto stamp = std::filesystem::last_write_time(dir + "/site/pages/in-one.html");
    Ran r = site("--site site in");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "site: 5 documents, 2 files skipped; 0 files written, 21 unchanged, 0 removed\n");
    EXPECT_EQ(std::filesystem::last_write_time(dir + "/site/pages/in-one.html"), stamp);

    ASSERT_EQ(run("rm in/disk.zip in/escape.zip").status, 0);
    r = site("--site site in");
    ASSERT_EQ(r.status, 0) << r.err;
    // The index, the search and the facts; the documents that stay keep
    // their names and files, and links to them last.
    EXPECT_EQ(r.out, "site: 2 documents, 1 file skipped; 5 files written, 7 unchanged, 9 removed\n");
    EXPECT_EQ(siteFiles(),
              ".selfdoc-site\n.selfdoc-site-entries\ndocuments.json\nfiles/in-one.exe\nfiles/in-sub-two.exe\n"
              "index.html\nindex/documents-1.js\nindex/words-1.js\npages/in-one.html\npages/in-sub-two.html\npages/"
              "mine.html\npictures/in-one.png\n"
              "pictures/in-sub-two.png\nsearch-index.js\nselfdoc-viewer.js\n");
    EXPECT_NE(before, siteFiles());
}

// The site's folder is never read, and never one with files of other
// programs in it; a site of nothing is not written.
TEST_F(SiteExport, ItsFolderIsNeverAnInputNorAnotherFolder) {
    struct Case {
        const char* what;
        std::string command;
        int status;
        std::string err;
    };
    ASSERT_EQ(run("mkdir -p mine empty && printf mine > mine/notes.txt").status, 0);
    const Case cases[] = {
        {"a folder with files of its own", " --site mine in", 1,
         "selfdoc-export: mine: holds files and no site of selfdoc-export's; give a new or empty folder\n"},
        {"an input inside the site", " --site in/sub in/sub/two", 2,
         "selfdoc-export: in/sub/two is in the site's folder in/sub, which is never read\n"
         "Try 'selfdoc-export --help'.\n"},
        {"no document", " --site site empty in/README.TXT", 1,
         "selfdoc-export: skipped README.TXT: is a text file, not a document image (selfdoc-make makes one of "
         "it)\nselfdoc-export: no document found in what was given; nothing was written\n"},
        {"a missing input", " --site site in nowhere", 1, "selfdoc-export: nowhere: No such file or directory\n"},
        {"no input", " --site site", 2,
         "selfdoc-export: --site needs the files, folders or archives to publish\nTry 'selfdoc-export --help'.\n"},
    };
    for (const Case& c : cases) {
        const Ran r = site(c.command);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/site"));
    EXPECT_EQ(read("mine/notes.txt"), "mine");
    EXPECT_EQ(run("ls in/sub").out, "two\nup\n");

    // A site inside the folder it publishes: built twice, the same documents.
    Ran r = site("--site in/site in");
    ASSERT_EQ(r.status, 0) << r.err;
    r = site("--site in/site in");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "in/site: 5 documents, 2 files skipped; 0 files written, 21 unchanged, 0 removed\n");
}

// A site's inline scripts are hashed once for all its pages: a template
// whose script holds a place to fill is refused before anything is read.
TEST_F(SiteExport, ATemplateWhoseScriptHoldsAPlaceIsRefused) {
    write("web/site-page.html", "<meta content=\"script-src @@SCRIPT_HASHES@@\"><script>go('@@TITLE@@')</script>");
    const Ran r = site("--site site in");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "selfdoc-export: web/site-page.html: an inline script holds an @@ place: a site's scripts are hashed "
              "once for all its pages, and never filled\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/site"));
}

// The bash completion offers the options, the palettes, and files where a
// file goes (and only files after "--").
TEST_F(ExportTool, BashCompletesOptionsAndFiles) {
    write("doc.sdoc", "");
    write("doc.exe", "");
    std::filesystem::create_directory(dir + "/docs");
    struct Case {
        const char* line;  // the words typed; the last one is completed
        std::string offered;
    };
    const Case cases[] = {
        {"selfdoc-export --",
         "--text --ansi --ans --palette --no-blink --png --line --all --9 --html --site "
         "--codepage --unpack-limit --help --version --"},
        {"selfdoc-export doc.sdoc --h", "--help --html"},
        {"selfdoc-export do", "doc.exe doc.sdoc docs"},
        {"selfdoc-export --site d", "docs"},
        {"selfdoc-export doc.exe --html d", "doc.exe doc.sdoc docs"},
        {"selfdoc-export doc.exe --png doc.s", "doc.sdoc"},
        {"selfdoc-export doc.exe --ansi -o doc.s", "doc.sdoc"},
        {"selfdoc-export doc.exe --text -o", "-o"},
        {"selfdoc-export doc.exe --ansi --palette ", "ansi vga"},
        {"selfdoc-export doc.exe --codepage 8", "850 852 855 857 860 861 862 863 865 866 869"},
        {"selfdoc-export doc.exe --png x --codepage ", "437 737 775 850 852 855 857 860 861 862 863 865 866 869 auto"},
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
