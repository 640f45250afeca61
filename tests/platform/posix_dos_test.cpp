// Files, printers and child programs on this system.
#include "platform/posix/posix_dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace selfdoc {
namespace {

// The span only borrows the string's memory. A literal becomes a temporary string that lives until
// the end of the full expression, so the result can go straight into a call but must not be kept
// from one.
std::span<const uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A file that cannot be opened reads as an empty string, just as an empty file does.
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
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/selfdoc-dos-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        // Leave the directory before removing it; dir_ is absolute, so the removal works from
        // anywhere.
        ASSERT_EQ(chdir(old_), 0);
        std::string rm = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(rm.c_str()), 0);
        unsetenv("SELFDOC_PRINTER");
    }
    std::string dir_;
    char old_[4096];
};

TEST(PrinterNames, AreTheDosDevices) {
    for (const char* name : {"LPT1", "LPT2", "PRN", "lpt1", "Lpt2", "prn", "LPT1:", "prn:"})
        EXPECT_TRUE(isPrinterName(bytes(name))) << name;
    // One trailing colon is part of a device name; a second colon, a blank or an extension makes
    // it an ordinary file name.
    for (const char* name : {"LPT3", "LPT", "PRN::", "PRN.TXT", " LPT1", "LPT1 ", "lpt1.txt", ""})
        EXPECT_FALSE(isPrinterName(bytes(name))) << name;
}

TEST_F(InScratchDirectory, APrinterNameReachesTheSpoolerAndNoFile) {
    // The shell's > empties the file on each run, so the second name must deliver its own full
    // copy to pass.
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
    // The cut falls at the current position: after "cut" that is 3, so 3 of the 100 bytes remain.
    dos.writeFile(*h, {});
    dos.closeFile(*h);
    EXPECT_EQ(slurp("a.txt"), "cut") << "a write of nothing cuts the file";

    EXPECT_FALSE(dos.createFile(bytes("")));
    EXPECT_FALSE(dos.openFile(bytes("")));
    EXPECT_FALSE(dos.openFile(bytes("missing")));
    EXPECT_FALSE(dos.createFile(bytes("no/such/dir")));
    EXPECT_TRUE(dos.createFile(bytes("with blank ")).has_value()) << "blanks are part of the name";
}

TEST(CommandArguments, FromTheTail) {
    // The first byte counts the tail without its closing carriage return: 14 here. Byte 0x82 is é
    // in code page 437 and comes out as the UTF-8 pair C3 A9.
    const std::string tail = std::string(1, '\x0E') + "/C echo caf\x82 ~\r";
    auto withProcessor = commandArguments(bytes("/usr/bin/cmd"), bytes(tail));
    EXPECT_EQ(withProcessor, (std::vector<std::string>{"/usr/bin/cmd", "/C", "echo caf\xC3\xA9 ~"}));
    // With no command processor named, /bin/sh stands in and /C turns into -c.
    auto withShell = commandArguments({}, bytes(tail));
    EXPECT_EQ(withShell, (std::vector<std::string>{"/bin/sh", "-c", "echo caf\xC3\xA9 ~"}));
    // A count of 3 covers "/C " alone, and the empty command is still passed as an argument.
    auto empty = commandArguments({}, bytes(std::string("\x03/C \r")));
    EXPECT_EQ(empty, (std::vector<std::string>{"/bin/sh", "-c", ""}));
}

TEST(PosixEnvironment, IsTheProcessEnvironmentAsADosBlock) {
    setenv("SELFDOC_TEST_VALUE", "forty two", 1);
    PosixDos dos;
    std::span<const uint8_t> env = dos.environment();
    std::string block(env.begin(), env.end());
    // The length is explicit because a plain literal would end at its leading NUL and match
    // anywhere: 1 + 18 + 1 + 9 + 1 = 30. That leading NUL is the end of the entry before.
    EXPECT_NE(block.find(std::string("\0SELFDOC_TEST_VALUE=forty two\0", 30)), std::string::npos);
    ASSERT_GE(block.size(), 2u);
    // One NUL ends the last entry, the other the block.
    EXPECT_EQ(block.substr(block.size() - 2), std::string("\0\0", 2));
    unsetenv("SELFDOC_TEST_VALUE");
}

}  // namespace
}  // namespace selfdoc
