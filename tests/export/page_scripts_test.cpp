// The pages' own scripts and their Content-Security-Policy: SHA-256, the
// inline scripts a page holds, and the hashes by which each template's
// policy lets those run and nothing else (no 'unsafe-inline').
#include <gtest/gtest.h>

#include <filesystem>

#include "export/sha256.h"
#include "support/fixtures.h"
#include "support/processes.h"

namespace selfdoc {
namespace {

std::string hex(const Sha256Digest& digest) {
    std::string out;
    for (uint8_t b : digest) {
        static constexpr char digits[] = "0123456789abcdef";
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(PageScripts, Sha256GivesTheKnownDigests) {
    struct Case {
        std::string message, digest;
    };
    const Case cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        // 56 bytes: the length no longer fits the block, and a second one follows.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(sha256(c.message)), c.digest) << c.message.substr(0, 60);
}

TEST(PageScripts, Sha256AgreesWithSha256sumAroundTheBlockEdges) {
    // Every length from 0 to 130 bytes, across two block edges and the
    // padding's, one file each.
    const std::string dir = test::makeTempDir();
    ASSERT_FALSE(dir.empty());
    std::string expected;
    std::string files;
    for (int length = 0; length <= 130; ++length) {
        std::string bytes;
        for (int k = 0; k < length; ++k) bytes += static_cast<char>((k * 97 + length) & 0xFF);
        const std::string name = dir + "/" + std::to_string(length);
        test::writeFile(name, bytes);
        expected += hex(sha256(bytes)) + "  " + name + "\n";
        files += ' ';
        files += test::shellWord(name);
    }
    EXPECT_EQ(test::outputOf("sha256sum" + files), expected);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace selfdoc
