// Files, printers and child programs on this system.
#include "platform/posix/posix_dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/fixtures.h"

namespace selfdoc {
namespace {

std::span<const uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A scratch directory made the working directory for the test.
class InScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::makeTempDir();
        ASSERT_FALSE(dir_.empty());
        ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(old_), 0);
        std::string rm = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(rm.c_str()), 0);
        unsetenv("SELFDOC_PRINTER");
    }
    std::string dir_;
    char old_[4096];
};

// One create, write and close, as the T key makes them.
bool writeWhole(PosixDos& dos, const std::string& name, const std::string& text) {
    std::optional<int> h = dos.createFile(bytes(name));
    if (!h) h = dos.openFile(bytes(name));
    if (!h) return false;
    dos.writeFile(*h, bytes(text));
    return dos.closeFile(*h);
}

TEST(PrinterNames, AreTheDosDevices) {
    for (const char* name : {"LPT1", "LPT2", "PRN", "lpt1", "Lpt2", "prn", "LPT1:", "prn:"})
        EXPECT_TRUE(isPrinterName(bytes(name))) << name;
    for (const char* name : {"LPT3", "LPT", "PRN::", "PRN.TXT", " LPT1", "LPT1 ", "lpt1.txt", ""})
        EXPECT_FALSE(isPrinterName(bytes(name))) << name;
}

TEST_F(InScratchDirectory, APrinterNameReachesTheSpoolerAndNoFile) {
    setenv("SELFDOC_PRINTER", "cat > printed", 1);
    PosixDos dos;
    for (const char* name : {"LPT1", "prn:"}) {
        std::optional<int> h = dos.createFile(bytes(name));
        ASSERT_TRUE(h) << name;
        dos.writeFile(*h, bytes(std::string("~1Fmarkup and all\r\n")));
        dos.closeFile(*h);  // waits for the spooler
        EXPECT_EQ(slurp("printed"), "~1Fmarkup and all\r\n") << name;
        struct stat st {};
        EXPECT_NE(stat(name, &st), 0) << "no file named " << name;
    }
    // A spooler that fails is a failed write.
    setenv("SELFDOC_PRINTER", "cat >/dev/null; exit 3", 1);
    signal(SIGPIPE, SIG_IGN);  // as the viewer has it
    EXPECT_FALSE(writeWhole(dos, "LPT2", "lost"));
    signal(SIGPIPE, SIG_DFL);
    // No spooler at all: the name is refused, and the reason names what was
    // looked for.
    unsetenv("SELFDOC_PRINTER");
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", dir_.c_str(), 1);
    EXPECT_FALSE(dos.createFile(bytes("LPT1")));
    EXPECT_EQ(dos.whyNotOpened(), "no print spooler (neither lp nor lpr is on PATH)");
    setenv("PATH", path.c_str(), 1);
}

TEST_F(InScratchDirectory, FilesAreCreatedOpenedAndCut) {
    PosixDos dos;
    std::optional<int> h = dos.createFile(bytes("a.txt"));
    ASSERT_TRUE(h);
    dos.writeFile(*h, bytes(std::string(100, 'x')));
    dos.closeFile(*h);
    h = dos.openFile(bytes("a.txt"));
    ASSERT_TRUE(h);
    dos.writeFile(*h, bytes("new"));
    dos.closeFile(*h);
    EXPECT_EQ(slurp("a.txt"), "new" + std::string(97, 'x')) << "an open file is written from its start";
    h = dos.openFile(bytes("a.txt"));
    dos.writeFile(*h, bytes("cut"));
    dos.writeFile(*h, {});
    dos.closeFile(*h);
    EXPECT_EQ(slurp("a.txt"), "cut") << "a write of nothing cuts the file";

    EXPECT_FALSE(dos.createFile(bytes("")));
    EXPECT_FALSE(dos.openFile(bytes("")));
    EXPECT_FALSE(dos.openFile(bytes("missing")));
    EXPECT_FALSE(dos.createFile(bytes("no/such/dir")));
    EXPECT_TRUE(dos.createFile(bytes("with blank ")).has_value()) << "blanks are part of the name";
}

mode_t modeOf(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string listing() {
    std::string names;
    if (DIR* d = opendir(".")) {
        std::set<std::string> sorted;
        while (dirent* e = readdir(d)) sorted.insert(e->d_name);
        closedir(d);
        for (const std::string& n : sorted)
            if (n != "." && n != "..") names += n + " ";
    }
    return names;
}

// A regular file is replaced whole: through its link, with its mode, and a
// write that fails (here the file-size limit, as a full disk would) leaves
// the old file as it was and says so at the close. Devices are written in
// place.
TEST_F(InScratchDirectory, WritesReplaceAFileWholeOrNotAtAll) {
    PosixDos dos;
    std::ofstream("target.txt") << "old";
    ASSERT_EQ(chmod("target.txt", 0600), 0);
    ASSERT_EQ(mkdir("links", 0755), 0);
    ASSERT_EQ(symlink("../target.txt", "links/doc.txt"), 0);
    EXPECT_TRUE(writeWhole(dos, "links/doc.txt", "new text"));
    struct stat st {};
    ASSERT_EQ(lstat("links/doc.txt", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(slurp("target.txt"), "new text");
    EXPECT_EQ(modeOf("target.txt"), 0600u);

    EXPECT_TRUE(writeWhole(dos, "/dev/null", "into the device"));
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    const std::string big(4096, 'x');
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit was {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    struct rlimit small = was;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writeWhole(dos, "target.txt", big);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &was), 0);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(written) << "the close tells of the short write";
    EXPECT_EQ(slurp("target.txt"), "new text") << "the old file is whole";
    EXPECT_EQ(listing(), "links target.txt ") << "no temporary file is left";

    ASSERT_EQ(chmod("target.txt", 0444), 0);
    if (getuid() != 0) {
        EXPECT_FALSE(writeWhole(dos, "target.txt", "not allowed")) << "a read-only file is not replaced";
        EXPECT_EQ(slurp("target.txt"), "new text");
    }
}

// In a folder the user may not write, a file the user may write is written
// in place, as before. As root, the writer is nobody, for whom the folder's
// permission holds.
TEST_F(InScratchDirectory, AFolderWithoutRoomForATemporaryFileIsWrittenInPlace) {
    std::ofstream("open.txt") << "a longer old text";
    ASSERT_EQ(chmod("open.txt", 0666), 0);
    ASSERT_EQ(chmod(".", 0555), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        PosixDos dos;
        _exit(writeWhole(dos, "open.txt", "new") ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(chmod(".", 0755), 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(slurp("open.txt"), "new");
    EXPECT_EQ(listing(), "open.txt ");
}

// T never writes the document it shows, by any name, nor a terminal (the
// text's bytes would act on it), nor a FIFO nothing reads (the text would
// go nowhere); each refusal says why, for the status row, and leaves the
// document as it was.
TEST_F(InScratchDirectory, TheDocumentATerminalAndAnUnreadFifoAreRefusedWithAReason) {
    PosixDos dos;
    std::ofstream("doc.sdoc") << "the document";
    struct stat st {};
    ASSERT_EQ(stat("doc.sdoc", &st), 0);
    dos.protect(identityOf(st));
    ASSERT_EQ(mkdir("sub", 0755), 0);
    ASSERT_EQ(symlink("../doc.sdoc", "sub/link.sdoc"), 0);
    ASSERT_EQ(link("doc.sdoc", "hard.sdoc"), 0);
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    const int slaveFd = open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slaveFd, 0);

    struct Case {
        std::string name, reason;
    };
    const Case cases[] = {
        {"doc.sdoc", "it is the document itself"},
        {"./sub/../doc.sdoc", "it is the document itself"},
        {"sub/link.sdoc", "it is the document itself"},
        {"hard.sdoc", "it is the document itself"},
        {slave, "it is a terminal"},
        {"/proc/self/fd/" + std::to_string(slaveFd), "it is a terminal"},
        {"fifo", "nothing reads it"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(dos.createFile(bytes(c.name))) << c.name;
        EXPECT_EQ(dos.whyNotOpened(), c.reason) << c.name;
        EXPECT_FALSE(dos.openFile(bytes(c.name))) << c.name;
        EXPECT_EQ(dos.whyNotOpened(), c.reason) << c.name << " (opened)";
        EXPECT_EQ(slurp("doc.sdoc"), "the document") << c.name;
    }
    struct pollfd p {
        master, POLLIN, 0
    };
    EXPECT_EQ(poll(&p, 1, 0), 0) << "nothing reached the terminal";
    ASSERT_EQ(lstat("fifo", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is still there";
    close(slaveFd);
    close(master);

    // A name DOS refuses for its own reasons has nothing more to say; nor
    // has /dev/tty without a controlling terminal (ENXIO, as a FIFO nothing
    // reads gives).
    EXPECT_FALSE(dos.createFile(bytes("no/such/dir")));
    EXPECT_EQ(dos.whyNotOpened(), "");
    if (const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY); tty < 0 && errno == ENXIO) {
        EXPECT_FALSE(dos.createFile(bytes("/dev/tty")));
        EXPECT_EQ(dos.whyNotOpened(), "");
    } else if (tty >= 0) {
        close(tty);
    }

    // A FIFO with a reader takes the text whole, more than a pipe holds at
    // once.
    const int reader = open("fifo", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int held = open("fifo", O_WRONLY);  // so that the reader sees no end before the writer comes
    ASSERT_GE(held, 0);
    ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);
    const std::string big(200000, 'f');
    const pid_t child = fork();
    if (child == 0) _exit(writeWhole(dos, "fifo", big) ? 0 : 4);
    std::string got;
    char buf[8192];
    for (ssize_t n; got.size() < big.size() && (n = read(reader, buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<size_t>(n));
    close(held);
    close(reader);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(got.size(), big.size());
}

// A file T replaces loses its set-user-ID and set-group-ID bits, replaced
// through a temporary file or written in place (a second hard link).
TEST_F(InScratchDirectory, AWrittenFileLosesItsSetIdBits) {
    PosixDos dos;
    for (mode_t old : {04755, 02755, 06755}) {
        for (bool inPlace : {false, true}) {
            std::ofstream("tool") << "old";
            ASSERT_EQ(chmod("tool", old), 0);
            if (inPlace) {
                ASSERT_EQ(link("tool", "other"), 0);
            }
            EXPECT_TRUE(writeWhole(dos, "tool", "new"));
            EXPECT_EQ(modeOf("tool"), 0755u) << std::oct << old << (inPlace ? " in place" : "");
            EXPECT_EQ(slurp("tool"), "new");
            unlink("tool");
            unlink("other");
        }
    }
}

// A link another user planted in a sticky folder others may write is not
// written through, whatever the system's protected_symlinks says, as the
// file or as a folder on the way to it; the user's own link there is.
// Giving a link away needs root.
TEST_F(InScratchDirectory, ALinkPlantedInASharedFolderIsRefused) {
    if (getuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    ASSERT_EQ(mkdir("shared", 0777), 0);
    ASSERT_EQ(chmod("shared", 01777), 0);
    std::ofstream("victim") << "the victim's file";
    ASSERT_EQ(symlink("../victim", "shared/planted"), 0);
    ASSERT_EQ(lchown("shared/planted", 65534, 65534), 0);
    ASSERT_EQ(symlink("../mine", "shared/own"), 0);
    ASSERT_EQ(mkdir("victims", 0755), 0);
    std::ofstream("victims/notes") << "the victim's notes";
    ASSERT_EQ(symlink("../victims", "shared/folder"), 0);
    ASSERT_EQ(lchown("shared/folder", 65534, 65534), 0);
    PosixDos dos;
    for (const char* name : {"shared/planted", "shared/folder/notes", "shared/folder/new", "./shared/folder/../x"}) {
        EXPECT_FALSE(dos.createFile(bytes(name))) << name;
        EXPECT_EQ(dos.whyNotOpened(), "a link in a shared folder that another user owns") << name;
    }
    EXPECT_FALSE(dos.openFile(bytes("shared/planted")));
    EXPECT_EQ(dos.whyNotOpened(), "a link in a shared folder that another user owns");
    EXPECT_FALSE(dos.openFile(bytes("shared/folder/notes")));
    EXPECT_EQ(slurp("victim"), "the victim's file");
    EXPECT_EQ(slurp("victims/notes"), "the victim's notes");
    EXPECT_FALSE(std::filesystem::exists("victims/new"));
    EXPECT_TRUE(writeWhole(dos, "shared/own", "mine"));
    EXPECT_EQ(slurp("mine"), "mine");
}

TEST(CommandArguments, FromTheTail) {
    const std::string tail = std::string(1, '\x0E') + "/C echo caf\x82 ~\r";
    auto withProcessor = commandArguments(bytes("/usr/bin/cmd"), bytes(tail));
    EXPECT_EQ(withProcessor, (std::vector<std::string>{"/usr/bin/cmd", "/C", "echo caf\xC3\xA9 ~"}));
    auto withShell = commandArguments({}, bytes(tail));
    EXPECT_EQ(withShell, (std::vector<std::string>{"/bin/sh", "-c", "echo caf\xC3\xA9 ~"}));
    auto empty = commandArguments({}, bytes(std::string("\x03/C \r")));
    EXPECT_EQ(empty, (std::vector<std::string>{"/bin/sh", "-c", ""}));
    // In the code page the document is read in, as its screen showed it.
    auto cyrillic = commandArguments({}, bytes(tail), *CodePage::numbered(866));
    EXPECT_EQ(cyrillic, (std::vector<std::string>{"/bin/sh", "-c", "echo caf\u0412 ~"}));
}

TEST(PosixEnvironment, IsTheProcessEnvironmentAsADosBlock) {
    setenv("SELFDOC_TEST_VALUE", "forty two", 1);
    PosixDos dos;
    std::span<const uint8_t> env = dos.environment();
    std::string block(env.begin(), env.end());
    EXPECT_NE(block.find(std::string("\0SELFDOC_TEST_VALUE=forty two\0", 30)), std::string::npos);
    ASSERT_GE(block.size(), 2u);
    EXPECT_EQ(block.substr(block.size() - 2), std::string("\0\0", 2));
    unsetenv("SELFDOC_TEST_VALUE");
}

// With rights its caller lacks, nothing the caller's environment says is
// used: the block holds no variable (no COMSPEC is read), and the printer
// is lp or lpr from the system's folders, never SELFDOC_PRINTER's command.
TEST(PosixEnvironment, ASecureExecutionReadsNone) {
    setenv("COMSPEC", "/tmp/not-a-shell", 1);
    setenv("SELFDOC_PRINTER", "touch /tmp/selfdoc-never-run", 1);
    PosixDos dos(true);
    const std::span<const uint8_t> env = dos.environment();
    EXPECT_EQ(std::string(env.begin(), env.end()), std::string(1, '\0'));
    const std::string spooler = spoolerCommand(true);
    EXPECT_TRUE(spooler.empty() || spooler == "/usr/bin/lp" || spooler == "/bin/lp" || spooler == "/usr/bin/lpr" ||
                spooler == "/bin/lpr")
        << spooler;
    EXPECT_EQ(spoolerCommand(false), "touch /tmp/selfdoc-never-run") << "as an ordinary run has it";
    unsetenv("COMSPEC");
    unsetenv("SELFDOC_PRINTER");
}

}  // namespace
}  // namespace selfdoc
