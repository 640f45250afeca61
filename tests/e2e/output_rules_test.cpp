// Where selfdoc-make's and selfdoc-export's outputs may go: never onto a
// file they read, by any name; never keeping a set-ID bit; through links
// only as the kernel's protected-link rule follows them; into a pipe named
// /dev/stdout; never a binary onto a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/processes.h"
#include "support/scratch_folder.h"

namespace selfdoc {
namespace {

const std::string exporter = test::programOf("selfdoc-export", SELFDOC_EXPORT_BINARY);
const std::string make = test::programOf("selfdoc-make", SELFDOC_MAKE_BINARY);
const std::string viewer = test::programOf("selfdoc", SELFDOC_BINARY);

using test::Ran;

class OutputRules : public test::ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        if (HasFatalFailure()) return;
        write("doc.txt", "the input\n");
        ASSERT_EQ(run(make + " doc.txt -o doc.sdoc").status, 0);
        ASSERT_EQ(run(make + " doc.txt --exe doc.exe --viewer " + viewer).status, 0);
        // A bundle of the test's own, so that its files can be named.
        std::filesystem::create_directory(dir + "/web");
        write("web/selfdoc-viewer.js", "customElements.define('selfdoc-viewer', class extends HTMLElement {});");
        write("web/page.html",
              "<title>@@TITLE@@</title>@@TEXT@@<a href=\"@@DOCUMENT@@\"></a><script>@@SCRIPT@@</script>\n");
    }
    Ran run(const std::string& command) const { return runHere("SELFDOC_WEB_DIR=web " + command); }
    mode_t modeOf(const std::string& name) const {
        struct stat st {};
        return stat((dir + "/" + name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

// Every output the two programs write, aimed at a file they read: by its own
// name, through a symbolic link and through a second hard link. Each is one
// line naming both, status 1, and the input as it was.
TEST_F(OutputRules, NoOutputReplacesAnInput) {
    ASSERT_EQ(std::filesystem::copy_file(viewer, dir + "/viewer"), true);
    struct Case {
        const char* name;
        std::string program;  // as messages name it
        std::string command;  // OUT stands for the output's name
        std::string input;    // the file it reads, and what the message calls it
        std::string called;
    };
    const Case cases[] = {
        {"export --png", "selfdoc-export", exporter + " doc.sdoc --png OUT", "doc.sdoc", "doc.sdoc"},
        {"export --png of an executable", "selfdoc-export", exporter + " doc.exe --png OUT", "doc.exe", "doc.exe"},
        {"export --html", "selfdoc-export", exporter + " doc.sdoc --html OUT", "doc.sdoc", "doc.sdoc"},
        {"export --text -o", "selfdoc-export", exporter + " doc.sdoc --text -o OUT", "doc.sdoc", "doc.sdoc"},
        {"export --ansi -o", "selfdoc-export", exporter + " -o OUT --ansi doc.sdoc", "doc.sdoc", "doc.sdoc"},
        {"export from standard input", "selfdoc-export", exporter + " - --png OUT <doc.sdoc", "doc.sdoc",
         "standard input"},
        {"export --html onto the bundle's script", "selfdoc-export", exporter + " doc.sdoc --html OUT",
         "web/selfdoc-viewer.js", "web/selfdoc-viewer.js"},
        {"make -o", "selfdoc-make", make + " doc.txt -o OUT", "doc.txt", "doc.txt"},
        {"make --exe", "selfdoc-make", make + " doc.txt --exe OUT --viewer " + viewer, "doc.txt", "doc.txt"},
        {"make --html", "selfdoc-make", make + " doc.txt --html OUT", "doc.txt", "doc.txt"},
        {"make --html onto the bundle's page", "selfdoc-make", make + " doc.txt --html OUT", "web/page.html",
         "web/page.html"},
        {"make --exe onto its --viewer", "selfdoc-make", make + " doc.txt --exe OUT --viewer viewer", "viewer",
         "viewer viewer"},
        {"make --exe onto its default viewer", "selfdoc-make", "SELFDOC_VIEWER=viewer " + make + " doc.txt --exe OUT",
         "viewer", "viewer viewer"},
    };
    for (const Case& c : cases) {
        const std::string before = read(c.input);
        ASSERT_FALSE(before.empty()) << c.name;
        std::filesystem::remove(dir + "/symbolic");
        std::filesystem::remove(dir + "/hard");
        ASSERT_EQ(symlink(c.input.substr(c.input.rfind('/') + 1).c_str(),
                          (dir + "/" + c.input.substr(0, c.input.rfind('/') + 1) + "symbolic").c_str()),
                  0);
        ASSERT_EQ(link((dir + "/" + c.input).c_str(), (dir + "/hard").c_str()), 0);
        const std::string folder = c.input.substr(0, c.input.rfind('/') + 1);
        for (const std::string& out : {c.input, folder + "symbolic", std::string("hard")}) {
            std::string command = c.command;
            command.replace(command.find("OUT"), 3, out);
            const Ran r = run(command);
            EXPECT_EQ(r.status, 1) << c.name << " onto " << out;
            EXPECT_EQ(r.err, c.program + ": " + out + ": is the input " + c.called + " itself; nothing was written\n")
                << c.name << " onto " << out;
            EXPECT_TRUE(r.out.empty()) << c.name << " onto " << out;
            EXPECT_EQ(read(c.input), before) << c.name << " onto " << out << ": the input is unchanged";
            EXPECT_EQ(read("hard"), before) << c.name << " onto " << out << ": still the same file";
        }
        std::filesystem::remove(dir + "/" + folder + "symbolic");
    }
    EXPECT_EQ(run("ls -A . web | grep -c tmp").out, "0\n") << "no temporary file is left";
}

// Standard output that the shell opened onto an input (">> FILE"): the
// same refusal, and the input as it was.
TEST_F(OutputRules, StandardOutputOntoAnInputIsRefused) {
    struct Case {
        std::string command, program, input;
    };
    const Case cases[] = {
        {exporter + " doc.exe --png - >>doc.exe", "selfdoc-export", "doc.exe"},
        {exporter + " doc.sdoc --text >>doc.sdoc", "selfdoc-export", "doc.sdoc"},
        {exporter + " doc.sdoc --ans -o - >>doc.sdoc", "selfdoc-export", "doc.sdoc"},
        {make + " doc.txt -o - >>doc.txt", "selfdoc-make", "doc.txt"},
    };
    for (const Case& c : cases) {
        const std::string before = read(c.input);
        const Ran r = run(c.command);
        EXPECT_EQ(r.status, 1) << c.command;
        EXPECT_EQ(r.err, c.program + ": -: standard output is the input " + c.input + " itself; nothing was written\n")
            << c.command;
        EXPECT_EQ(read(c.input), before) << c.command;
    }
}

// A replaced file keeps its mode less the set-user-ID and set-group-ID
// bits, whether it is replaced through a temporary file or, with a second
// hard link, written in place.
TEST_F(OutputRules, AReplacedFileLosesItsSetIdBits) {
    const char* const commands[] = {
        "doc.txt -o OUT",
        "doc.txt --exe OUT --viewer VIEWER",
        "doc.sdoc --png OUT",
    };
    for (mode_t old : {04755, 02755, 06755}) {
        for (std::string command : commands) {
            command.replace(command.find("OUT"), 3, "out");
            if (const size_t v = command.find("VIEWER"); v != std::string::npos) command.replace(v, 6, viewer);
            const std::string program = command.find("--png") != std::string::npos ? exporter : make;
            for (bool inPlace : {false, true}) {
                const std::string what = std::to_string(old) + " " + command + (inPlace ? " (in place)" : "");
                write("out", "the old file");
                ASSERT_EQ(chmod((dir + "/out").c_str(), old), 0);
                ASSERT_EQ(modeOf("out"), old) << what;
                if (inPlace) {
                    ASSERT_EQ(link((dir + "/out").c_str(), (dir + "/other").c_str()), 0);
                }
                const Ran r = run(program + " " + command);
                EXPECT_EQ(r.status, 0) << what << ": " << r.err;
                EXPECT_EQ(modeOf("out"), 0755u) << what;
                EXPECT_NE(read("out"), "the old file") << what;
                std::filesystem::remove(dir + "/out");
                std::filesystem::remove(dir + "/other");
            }
        }
    }
}

// In a sticky folder others may write (as /tmp is), a link another user
// planted is not followed, as the kernel's protected_symlinks rule has it,
// whatever the system's setting says; the caller's own link there is. The
// planted link needs root to give it away.
TEST_F(OutputRules, ALinkPlantedInASharedFolderIsNotFollowed) {
    if (getuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    ASSERT_EQ(mkdir((dir + "/shared").c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir + "/shared").c_str(), 01777), 0);
    write("victim", "the victim's file");
    ASSERT_EQ(symlink("../victim", (dir + "/shared/planted").c_str()), 0);
    ASSERT_EQ(lchown((dir + "/shared/planted").c_str(), 65534, 65534), 0);
    ASSERT_EQ(symlink("../mine", (dir + "/shared/own").c_str()), 0);
    const std::string commands[] = {
        make + " doc.txt -o shared/planted",
        make + " doc.txt --exe shared/planted --viewer " + viewer,
        exporter + " doc.sdoc --png shared/planted",
        exporter + " doc.sdoc --text -o shared/planted",
    };
    for (const std::string& command : commands) {
        const Ran r = run(command);
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(
            r.err.find(": shared/planted: is a link another user made in a shared folder, which is not followed\n"),
            std::string::npos)
            << command << ": " << r.err;
        EXPECT_EQ(read("victim"), "the victim's file") << command;
        EXPECT_TRUE(std::filesystem::is_symlink(dir + "/shared/planted")) << command;
    }
    const Ran own = run(make + " doc.txt -o shared/own");
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(read("mine"), read("doc.sdoc")) << "the caller's own link is followed";
}

// Nor is such a link a way through as a folder on the name: an output
// beyond it, a site's folder beyond it or at it, is refused, and nothing
// appears where it leads.
TEST_F(OutputRules, ALinkPlantedInASharedFolderIsNoWayThrough) {
    if (getuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    ASSERT_EQ(mkdir((dir + "/shared").c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir + "/shared").c_str(), 01777), 0);
    ASSERT_EQ(symlink("../victimdir", (dir + "/shared/planted").c_str()), 0);
    ASSERT_EQ(lchown((dir + "/shared/planted").c_str(), 65534, 65534), 0);
    writeWebBundle();
    const std::string through =
        ": is reached through a link another user made in a shared folder (shared/planted), which is not followed\n";
    struct Case {
        std::string command, message;
    };
    const Case cases[] = {
        {make + " doc.txt -o shared/planted/out.exe", "selfdoc-make: shared/planted/out.exe" + through},
        {exporter + " doc.sdoc --png shared/planted/x.png", "selfdoc-export: shared/planted/x.png" + through},
        {exporter + " --site shared/planted/site doc.sdoc", "selfdoc-export: shared/planted/site" + through},
        {exporter + " --site shared/planted doc.sdoc",
         "selfdoc-export: shared/planted: is a link another user made in a shared folder, which is not followed\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir + "/victimdir");
        ASSERT_EQ(mkdir((dir + "/victimdir").c_str(), 0755), 0);
        const Ran r = run(c.command);
        EXPECT_EQ(r.status, 1) << c.command;
        EXPECT_EQ(r.err, c.message) << c.command;
        EXPECT_TRUE(std::filesystem::is_empty(dir + "/victimdir")) << c.command;
    }
}

// Links that lead round to each other end the walk of a name after a
// bounded number of hops, as the kernel's own walk does: one line, and
// nothing written.
TEST_F(OutputRules, ALinkLoopIsOneLineNotAHang) {
    ASSERT_EQ(symlink("round", (dir + "/loop").c_str()), 0);
    ASSERT_EQ(symlink("loop", (dir + "/round").c_str()), 0);
    writeWebBundle();
    const std::string loops = ": Too many levels of symbolic links\n";
    const std::string cases[][2] = {
        {make + " doc.txt -o loop", "selfdoc-make: loop" + loops},
        {make + " doc.txt --exe loop/x --viewer " + viewer, "selfdoc-make: loop/x" + loops},
        {exporter + " doc.sdoc --text -o loop", "selfdoc-export: loop" + loops},
        {exporter + " --site loop doc.sdoc", "selfdoc-export: loop" + loops},
    };
    for (const auto& [command, message] : cases) {
        const Ran r = run("timeout 10 " + command);
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.err, message) << command;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/loop"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/round"));
}

// /dev/stdout and /proc/self/fd/1 into a pipe are the pipe, written in
// place: there is no file to replace.
TEST_F(OutputRules, StandardOutputByNameIntoAPipe) {
    const std::string image = read("doc.sdoc");
    const std::string picture = run(exporter + " doc.sdoc --png - | cat").out;
    ASSERT_EQ(picture.substr(1, 3), "PNG");
    struct Case {
        std::string command, expected;
    };
    const Case cases[] = {
        {make + " doc.txt -o /dev/stdout | cat", image},
        {make + " doc.txt -o /proc/self/fd/1 | cat", image},
        {exporter + " doc.sdoc --png /dev/stdout | cat", picture},
        {exporter + " doc.sdoc --text -o /dev/stdout | cat", "the input\n"},
    };
    for (const Case& c : cases) {
        const Ran r = run(c.command);
        EXPECT_EQ(r.status, 0) << c.command << ": " << r.err;
        EXPECT_EQ(r.out, c.expected) << c.command;
    }
}

}  // namespace
}  // namespace selfdoc
