// The programs as they are installed, each run for its main job: from a
// prefix of their own (cmake --install BUILD --prefix), and from the tree the
// Debian package holds (cpack, unpacked with dpkg-deb -x). Nothing in the
// environment says where their parts are (SELFDOC_WEB_DIR and SELFDOC_VIEWER
// unset), so the static programs in bin/ and the helpers in libexec/selfdoc/
// find the web viewer and each other from their own places.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/fixtures.h"
#include "support/processes.h"
#include "support/scratch_folder.h"
#include "support/vterm_screen.h"

namespace selfdoc {
namespace {

using Clock = std::chrono::steady_clock;
using test::Ran;
using test::runCommand;
using test::shellWord;

// An installed tree: the prefix that holds bin/, libexec/selfdoc/ and
// share/selfdoc/web/, or why it could not be made.
struct Tree {
    std::string prefix;
    std::string error;
};

// Both trees, made once for every test, in a scratch folder removed at the end.
class InstalledTrees : public ::testing::Environment {
public:
    void SetUp() override {
        scratch = test::makeTempDir();
        if (scratch.empty()) {
            prefix.error = deb.error = "no scratch folder";
            return;
        }
        const std::string build = shellWord(SELFDOC_BINARY_DIR);
        prefix.prefix = scratch + "/prefix";
        const Ran installed =
            runCommand(shellWord(SELFDOC_CMAKE) + " --install " + build + " --prefix " + shellWord(prefix.prefix));
        if (installed.status != 0) prefix.error = "cmake --install failed:\n" + installed.out + installed.err;
        deb.prefix = scratch + "/deb/usr";
        const Ran packed =
            runCommand("cd " + build + " && " + shellWord(SELFDOC_CPACK) + " -G DEB -B " + shellWord(scratch + "/out") +
                       " && dpkg-deb -x " + shellWord(scratch) + "/out/selfdoc_*.deb " + shellWord(scratch + "/deb"));
        if (packed.status != 0) deb.error = "cpack or dpkg-deb failed:\n" + packed.out + packed.err;
    }
    void TearDown() override {
        if (!scratch.empty()) std::filesystem::remove_all(scratch);
    }

    static inline std::string scratch;
    static inline Tree prefix, deb;
};

[[maybe_unused]] const ::testing::Environment* const trees = ::testing::AddGlobalTestEnvironment(new InstalledTrees);

struct TreeName {
    const char* name;
    Tree* tree;
};
void PrintTo(const TreeName& t, std::ostream* os) { *os << t.name; }

class Installed : public test::ScratchFolderTest, public ::testing::WithParamInterface<TreeName> {
protected:
    void SetUp() override {
        test::ScratchFolderTest::SetUp();
        ASSERT_TRUE(GetParam().tree->error.empty()) << GetParam().tree->error;
        prefix = GetParam().tree->prefix;
    }

    // The command line that runs an installed program (in bin/), with
    // nothing in the environment pointing at its parts.
    [[nodiscard]] std::string program(const std::string& name) const {
        return "env -u SELFDOC_WEB_DIR -u SELFDOC_VIEWER " + shellWord(prefix + "/bin/" + name);
    }
    // Runs it in the test's folder; a failure says what it wrote.
    Ran run(const std::string& name, const std::string& arguments) const {
        Ran r = runHere(program(name) + " " + arguments);
        EXPECT_EQ(r.status, 0) << name << " " << arguments << ":\n" << r.err;
        return r;
    }
    void writeImage(const std::string& name, const std::string& text, const std::string& title) const {
        const std::vector<uint8_t> bytes = test::imageFile(text, title);
        write(name, std::string(bytes.begin(), bytes.end()));
    }
    [[nodiscard]] bool exists(const std::string& name) const { return std::filesystem::exists(dir + "/" + name); }
    // readelf lists a symbol table among the file's sections (or cannot read it).
    [[nodiscard]] static bool carriesSymbols(const std::string& path) {
        const Ran sections = runCommand("readelf -S --wide " + shellWord(path));
        return sections.status != 0 || sections.out.find(".symtab") != std::string::npos;
    }

    std::string prefix;
};

// The installed selfdoc in an 80 x 25 pseudo-terminal, read through libvterm:
// the screen once text shows on it (or 5 s pass), then Esc, which must end it
// with status 0.
struct Viewed {
    std::string screen;
    int status = -1;
};
Viewed viewInTerminal(const std::string& program, const std::string& file, const std::string& text) {
    test::VtermScreen screen(25, 80);
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("SELFDOC_WEB_DIR");
        unsetenv("SELFDOC_VIEWER");
        execl(program.c_str(), program.c_str(), file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Viewed viewed;
    if (pid < 0) return viewed;
    auto allText = [&] {
        std::string all;
        for (int r = 0; r < 25; ++r) all += screen.rowText(r) + "\n";
        return all;
    };
    // Reads what comes for up to ms; false once the program has closed the terminal.
    auto pump = [&](int ms) {
        struct pollfd p {
            master, POLLIN, 0
        };
        if (poll(&p, 1, ms) <= 0) return true;
        char buf[8192];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return false;
        screen.feed(std::string_view(buf, static_cast<size_t>(n)));
        return true;
    };
    const auto shownBy = Clock::now() + std::chrono::seconds(5);
    while (allText().find(text) == std::string::npos && Clock::now() < shownBy && pump(50)) {}
    viewed.screen = allText();
    // Esc again each half second: one sent before the viewer reads keys is
    // not taken as one.
    const auto endedBy = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    pid_t ended = 0;
    while (ended == 0 && Clock::now() < endedBy) {
        if (write(master, "\x1b", 1) != 1) break;
        for (int k = 0; k < 10 && ended == 0; ++k) {
            pump(50);
            ended = waitpid(pid, &status, WNOHANG);
        }
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(master);
    viewed.status = ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return viewed;
}

TEST_P(Installed, ProgramsCarryNoSymbols) {
    for (const char* path :
         {"bin/selfdoc", "bin/selfdoc-make", "bin/selfdoc-export", "libexec/selfdoc/selfdoc-archives",
          "libexec/selfdoc/selfdoc-export-archives", "libexec/selfdoc/selfdoc-export-picture"}) {
        ASSERT_TRUE(std::filesystem::exists(prefix + "/" + path)) << path;
        EXPECT_FALSE(carriesSymbols(prefix + "/" + path)) << path << " is not stripped";
    }
}

TEST_P(Installed, ShowsADocumentInATerminalAndTellsOfIt) {
    writeImage("MANUAL.SDOC", "Read where it was installed\n", "Installed manual");
    const Viewed viewed = viewInTerminal(prefix + "/bin/selfdoc", dir + "/MANUAL.SDOC", "Read where it was installed");
    EXPECT_NE(viewed.screen.find("Read where it was installed"), std::string::npos) << viewed.screen;
    EXPECT_NE(viewed.screen.find("Installed manual"), std::string::npos) << viewed.screen;
    EXPECT_EQ(viewed.status, 0) << "Esc ends it";
    EXPECT_NE(run("selfdoc", "--info MANUAL.SDOC").out.find("title: Installed manual"), std::string::npos);
}

TEST_P(Installed, MakesASelfDisplayingExecutableWithoutSymbols) {
    write("doc.txt", "Made where it was installed\n");
    run("selfdoc-make", "doc.txt --exe doc");
    EXPECT_EQ(runHere("./doc --text").out, "Made where it was installed\r\n");
    EXPECT_FALSE(carriesSymbols(dir + "/doc")) << "the executable is the installed selfdoc, which is stripped";
}

TEST_P(Installed, WritesSelfDisplayingPages) {
    write("doc.txt", "A page from the installed programs\n");
    writeImage("DOC.SDOC", "An exported page\n", "Exported");
    run("selfdoc-make", "doc.txt --html made.html");
    run("selfdoc-export", "DOC.SDOC --html exported.html");
    for (const auto& [page, text] : {std::pair{"made.html", "A page from the installed programs"},
                                     std::pair{"exported.html", "An exported page"}}) {
        const std::string html = read(page);
        EXPECT_NE(html.find("createSelfdocModule"), std::string::npos) << page << " carries no viewer";
        EXPECT_NE(html.find(text), std::string::npos) << page;
    }
}

// Sites and pictures are the work of selfdoc-export-picture, in libexec/selfdoc/.
TEST_P(Installed, BuildsASiteOfAFolderAndAZip) {
    ASSERT_EQ(runHere("mkdir docs").status, 0);
    writeImage("docs/ONE.EXE", "The first document\n", "First");
    writeImage("TWO.EXE", "The second document\n", "Second");
    ASSERT_EQ(runHere("zip -q disk.zip TWO.EXE").status, 0);
    run("selfdoc-export", "--site site docs disk.zip");
    const std::string index = read("site/index.html");
    EXPECT_NE(index.find("First"), std::string::npos);
    EXPECT_NE(index.find("Second"), std::string::npos);
    size_t pages = 0;
    if (exists("site/pages"))
        for (const auto& entry : std::filesystem::directory_iterator(dir + "/site/pages"))
            pages += entry.path().extension() == ".html";
    EXPECT_EQ(pages, 2u);
    const std::string script = read("site/selfdoc-viewer.js");
    EXPECT_TRUE(!script.empty() && script == test::readFile(prefix + "/share/selfdoc/web/selfdoc-viewer.js"))
        << "the site's one script is the installed web viewer's";
}

TEST_P(Installed, DrawsAPicture) {
    writeImage("DOC.SDOC", "A picture of it\n", "Picture");
    run("selfdoc-export", "DOC.SDOC --png first.png");
    EXPECT_EQ(read("first.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// A document in another code page than 437, made, read back, drawn in its
// code page's font and published, by the installed programs.
TEST_P(Installed, WorksInACodePageOtherThanThePcs) {
    const std::string russian = "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440\n";
    write("ru.txt", russian);
    run("selfdoc-make", "--codepage 866 ru.txt --exe ru");
    EXPECT_EQ(runHere("./ru --text --utf8").out, russian) << "the executable records its code page";
    ASSERT_EQ(runHere("mkdir docs && cp ru docs/RU.EXE").status, 0);
    run("selfdoc-export", "docs/RU.EXE --png cyrillic.png");
    run("selfdoc-export", "docs/RU.EXE --codepage 437 --png pc.png");
    EXPECT_NE(read("cyrillic.png"), read("pc.png")) << "drawn in code page 866's font";
    run("selfdoc-export", "--site site docs");
    EXPECT_NE(read("site/index.html").find("code page 866 (Cyrillic)"), std::string::npos);
}

// Archives are read by selfdoc-archives and selfdoc-export-archives, in
// libexec/selfdoc/, to which the static programs hand them.
TEST_P(Installed, ReadsAnArchiveMember) {
    writeImage("INSIDE.EXE", "Inside an archive\n", "Inside");
    writeImage("OTHER.EXE", "Beside it\n", "Other");
    ASSERT_EQ(runHere("tar czf disk.tgz INSIDE.EXE OTHER.EXE").status, 0);
    EXPECT_EQ(run("selfdoc", "--text disk.tgz inside.exe").out, "Inside an archive\r\n");
    run("selfdoc-export", "disk.tgz inside.exe --html member.html");
    const std::string html = read("member.html");
    EXPECT_NE(html.find("createSelfdocModule"), std::string::npos);
    EXPECT_NE(html.find("Inside an archive"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Trees, Installed,
                         ::testing::Values(TreeName{"Prefix", &InstalledTrees::prefix},
                                           TreeName{"DebianPackage", &InstalledTrees::deb}),
                         [](const ::testing::TestParamInfo<TreeName>& tree) { return std::string(tree.param.name); });

}  // namespace
}  // namespace selfdoc
