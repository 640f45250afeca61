// What the viewer block does under DOS that the C++ viewer has no call for:
// the memory it gives back before a command runs.
#include <gtest/gtest.h>

#include "dos/harness/differential.h"
#include "support/fixtures.h"

namespace selfdoc::harness {
namespace {

TEST(UnicornBlock, KeepsTheImageThroughItsLineTableWhileACommandRuns) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"one line", "~/X{dir}\n"},
        {"a page and more", "~/X{dir}\n" + test::numberedLines(40)},
        {"an odd length", "~/X{dir} x\n" + test::numberedLines(1000)},
        {"a large document", "~/X{dir}\n" + std::string(30'000, 'x') + "\n" + test::numberedLines(2000)},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = withBlockUnderTest(test::imageFile(c.text));
        if (!carriesViewerBlock(file)) GTEST_SKIP() << "the images carry the old start code, not the DOS viewer block";
        auto image = std::make_unique<DocumentImage>();
        ASSERT_FALSE(image->load(file));
        ScriptedPc setUp;
        setUp.setEnvironment({'C', 'O', 'M', 'S', 'P', 'E', 'C', '=', 'C', 'M', 'D', 0, 0});
        setUp.pushKey(test::keys::space);  // "Press any key"
        const Verdict v = compareViewers(file, setUp);
        EXPECT_TRUE(v.agree) << c.name << "\n" << v.report;
        // The image through the end of the line table, in whole paragraphs
        // from the program prefix; memory past it is written over while
        // the command runs, and the text and table must not lie there.
        const uint32_t end = 0x1768u + image->textLength() + 2u * image->entryCount();
        EXPECT_EQ(v.run.resizes, std::vector<uint16_t>{static_cast<uint16_t>((end + 15) / 16)}) << c.name;
    }
}

}  // namespace
}  // namespace selfdoc::harness
