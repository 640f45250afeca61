// What the viewer block does under DOS that the C++ viewer has no call for
// or that the comparison of calls cannot see: the memory it gives back
// before a command runs, where its direct stores fall against the status
// port, the image it refuses before it shows anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "context/viewer_context.h"
#include "dos/harness/differential.h"
#include "image/image_layout.h"
#include "support/fixtures.h"
#include "viewer/viewer.h"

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

// The status port through one store's wait, as OutputPaths.DirectStores-
// LandAsARetraceBegins scripts it for the C++ viewer: a retrace in progress,
// the display, then the next retrace. Each store must follow its sixth
// read, and come at most three instructions after it (the poll's test and
// loop, then the store), so that it lands in the blank that read found.
TEST(UnicornBlock, DirectStoresFollowTheReadThatSeesTheRetraceBegin) {
    class RetracePc final : public ScriptedPc {
    public:
        uint8_t readPort(uint16_t port) noexcept override {
            (void)ScriptedPc::readPort(port);
            constexpr uint8_t statuses[] = {1, 1, 0, 0, 0, 1};
            const uint8_t status = statuses[reads_++ % std::size(statuses)];
            if (status != 0) edgeAt_ = machine->steps();
            return status;
        }
        void storeVideoWord(uint16_t segment, uint16_t offset, uint16_t word) noexcept override {
            readsAtStores.push_back(reads_);
            stepsAfterEdge.push_back(machine->steps() - edgeAt_);
            reads_ = 0;
            ScriptedPc::storeVideoWord(segment, offset, word);
        }
        DosMachine* machine = nullptr;
        std::vector<int> readsAtStores;
        std::vector<uint64_t> stepsAfterEdge;

    private:
        int reads_ = 0;
        uint64_t edgeAt_ = 0;
    };
    constexpr uint64_t mostStepsAfterTheEdge = 3;
    const std::vector<uint8_t> file = withBlockUnderTest(test::imageFile(test::numberedLines(40)));
    if (!carriesViewerBlock(file)) GTEST_SKIP() << "the images carry the old start code, not the DOS viewer block";
    RetracePc pc;
    pc.pushKeys({test::keys::plainS, test::keys::down, test::keys::pageDown});
    DosMachineOptions options;
    options.stepEachInstruction = true;
    DosMachine machine(pc, pc.screen(), options);
    pc.machine = &machine;
    const DosRunResult r = machine.run(file);
    ASSERT_TRUE(r.ok()) << r.failure;
    ASSERT_GE(pc.readsAtStores.size(), 300u) << "a line, the status bar and a page are stored";
    for (size_t i = 0; i < pc.readsAtStores.size(); ++i) {
        ASSERT_EQ(pc.readsAtStores[i], 6) << "store " << i;
        ASSERT_LE(pc.stepsAfterEdge[i], mostStepsAfterTheEdge) << "store " << i;
    }
}

// A status bit that never changes (no adapter answers at the port, or one
// that keeps no retrace): the first store's wait runs out of reads, and from
// then on the stores are made without waiting. Both viewers alike.
TEST(UnicornBlock, AStatusBitThatNeverChangesCostsOneWait) {
    class StuckPc final : public ScriptedPc {
    public:
        explicit StuckPc(uint8_t status) : status_(status) {}
        uint8_t readPort(uint16_t port) noexcept override {
            (void)ScriptedPc::readPort(port);
            ++reads;
            return status_;
        }
        int reads = 0;

    private:
        uint8_t status_;
    };
    const std::vector<uint8_t> file = withBlockUnderTest(test::imageFile(test::numberedLines(40)));
    if (!carriesViewerBlock(file)) GTEST_SKIP() << "the images carry the old start code, not the DOS viewer block";
    DocumentImage image;
    ASSERT_FALSE(image.load(file));
    for (const auto& [status, reads] : {std::pair{uint8_t{0xFF}, blankReads}, {uint8_t{0x00}, 1 + displayReads}}) {
        StuckPc cppPc(status), blockPc(status);
        for (ScriptedPc* pc : {static_cast<ScriptedPc*>(&cppPc), static_cast<ScriptedPc*>(&blockPc)})
            pc->pushKeys({test::keys::plainS, test::keys::pageDown, test::keys::down});
        RecordingPc cpp(cppPc);
        ViewerContext v(cpp, image);
        v.commandPolicy = CommandPolicy::Run;
        viewerMain(v);
        EXPECT_EQ(cppPc.reads, reads) << "status " << int(status);
        const Verdict verdict = runBlockAgainst(file, blockPc, cpp);
        EXPECT_TRUE(verdict.agree) << "status " << int(status) << "\n" << verdict.report;
        EXPECT_EQ(blockPc.reads, reads) << "status " << int(status);
    }
}

// An image whose text or line table runs past the 64 KB segment (which the
// C++ loader refuses) is refused before anything is drawn or written.
TEST(UnicornBlock, RefusesAnImagePastItsSegment) {
    const std::vector<uint8_t> made = withBlockUnderTest(test::imageFile("one line\n"));
    if (!carriesViewerBlock(made)) GTEST_SKIP() << "the images carry the old start code, not the DOS viewer block";
    const auto word = [](std::vector<uint8_t>& f, uint16_t address, uint16_t value) {
        f[layout::fileOffset(address)] = static_cast<uint8_t>(value);
        f[layout::fileOffset(address) + 1] = static_cast<uint8_t>(value >> 8);
    };
    struct Case {
        const char* name;
        uint16_t field, value;
        bool shown;
    };
    const Case cases[] = {
        {"the text to the segment's last byte", layout::textLengthWord, 0x10000 - layout::text, true},
        {"the text a byte further", layout::textLengthWord, 0x10000 - layout::text + 1, false},
        {"the text's length all ones", layout::textLengthWord, 0xFFFF, false},
        {"the line table past the end", layout::entryCountWord, 0x7800, false},
        {"the line table's entries doubled past 64 KB", layout::entryCountWord, 0x8000, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = made;
        word(file, c.field, c.value);
        ScriptedPc pc;
        pc.setCursor(5, 0);
        DosMachine machine(pc, pc.screen());
        const DosRunResult r = machine.run(file);
        EXPECT_TRUE(r.ok()) << c.name << ": " << r.failure;
        const std::string row5 = test::rowOf(pc.screen(), 5);
        if (c.shown) {
            EXPECT_EQ(row5.find("past its"), std::string::npos) << c.name;
            continue;
        }
        EXPECT_EQ(row5.rfind("The document runs past its 64 KB segment: it cannot be shown", 0), 0u) << c.name;
        EXPECT_EQ(pc.keysRead(), 0) << c.name;
        EXPECT_EQ(pc.screen().at(0, 40).attribute, 0x07) << c.name << ": nothing else is drawn";
        EXPECT_TRUE(pc.files().empty()) << c.name;
    }
}

}  // namespace
}  // namespace selfdoc::harness
