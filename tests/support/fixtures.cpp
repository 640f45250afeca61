// Test fixtures.
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "dos/harness/differential.h"
#include "dos/harness/recording_pc.h"
#include "platform/pc_keyboard.h"

namespace selfdoc::test {

// Builds document images from text and runs the viewer on a scripted PC, comparing it with the
// 8086 block in the same image file. ScriptedViewer keeps the file's bytes for the block and the
// loaded image for the C++ viewer, whose PC calls pass through a recorder. runBoth() copies the
// scripted PC first, runs the C++ viewer, then runs the block on each copy and judges it against
// the recording. The screen helpers read the result from the original PC.
std::vector<uint8_t> imageFile(std::string_view text, std::string_view title, uint8_t attr) {
    auto buffer = std::make_unique<ImageFileBuffer>();
    ImageWriteResult r = writeImage(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(title.data()), title.size()), attr, *buffer);
    EXPECT_EQ(r.error, WriteError::None);
    return std::vector<uint8_t>(buffer->begin(), buffer->begin() + r.fileSize);
}

std::unique_ptr<DocumentImage> makeImage(std::string_view text, std::string_view title, uint8_t attr) {
    auto image = std::make_unique<DocumentImage>();
    ImageProblem p = image->load(imageFile(text, title, attr));
    // A refused image fails the test but is still returned, since EXPECT does not leave the
    // function.
    EXPECT_FALSE(p) << "fixture image refused";
    return image;
}

std::string rowOf(const TextScreen& screen, int r) {
    std::string row;
    // One raw byte for each column, so blanks at the end are kept and the length is always
    // screenColumns.
    for (int c = 0; c < screenColumns; ++c) row += static_cast<char>(screen.at(r, c).character);
    return row;
}

std::string tempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. The same name gives the same path again within one process.
    return std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/selfdoc-test-" + std::to_string(getpid()) + "-" +
           name;
}

std::string makeTempDir() {
    std::string pattern = tempPath("XXXXXX");
    // mkdtemp replaces the six X's in place, so they must stay at the end of the path and the
    // string must be writable.
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

std::string numberedLines(int count) {
    std::string s;
    for (int i = 1; i <= count; ++i) s += "Line " + std::to_string(i) + "\n";
    return s;
}

namespace {

// The block starts from the image alone: a test that gave the C++ viewer
// other state before the run cannot be held against it.
bool asMade(const ViewerContext& v, PcServices& pc) {
    // A fresh context on the same image supplies the expected values, so defaults need not be
    // repeated here. A new field that a test could change before the run has to be added to the
    // comparison below. The command policy is left out because runBoth() checks it itself.
    const ViewerContext made(pc, v.image);
    const ViewerState &a = v.state, &b = made.state;
    return a.topLine == b.topLine && a.hOffset == b.hOffset && a.drawRow == b.drawRow && a.textAttr == b.textAttr &&
           a.quitRequested == b.quitRequested && a.hideText == b.hideText && a.menuMode == b.menuMode &&
           a.directVideo == b.directVideo && a.pendingLabel == b.pendingLabel && a.scrollMode == b.scrollMode &&
           a.titleText == b.titleText && a.statusText == b.statusText && v.searchText.text == made.searchText.text &&
           v.searchLength == made.searchLength && v.lineNumberField.text == made.lineNumberField.text &&
           v.fileNameField.text == made.fileNameField.text && v.insertMode == made.insertMode &&
           v.commandGiven == made.commandGiven && !v.ended;
}

// Images written before the viewer block carry the old start code, which
// only prints a line: the block's runs are off then, as the suite says once.
bool blockToRun(std::span<const uint8_t> file) {
    if (harness::carriesViewerBlock(file)) return true;
    static bool told = false;
    if (!told) {
        std::fputs(
            "fixtures: the images carry the old start code, not the DOS viewer block: "
            "the whole-viewer tests run on the C++ viewer alone\n",
            stderr);
        told = true;
    }
    return false;
}

}  // namespace

// Members are initialized in the order the header declares them: the recorder needs the PC, and
// the viewer needs both the recorder and the image. Reordering those declarations would use
// pointers that are not yet set.
ScriptedViewer::ScriptedViewer(std::string_view text, uint8_t videoMode, uint8_t attr)
    : file(imageFile(text, "Test document", attr)),
      image(makeImage(text, "Test document", attr)),
      pc(std::make_unique<ScriptedPc>(videoMode)),
      recorder(std::make_unique<harness::RecordingPc>(*pc)),
      viewer(std::make_unique<ViewerContext>(*recorder, *image)) {
    viewer->commandPolicy = CommandPolicy::Run;
}

// Defined here because the header only forward-declares RecordingPc, and unique_ptr needs the
// complete type to delete it.
ScriptedViewer::~ScriptedViewer() = default;

void ScriptedViewer::load(std::vector<uint8_t> imageFile) {
    // ASSERT returns at once on a refused image, so file and viewer keep their former values.
    ASSERT_FALSE(image->load(imageFile)) << "image refused";
    file = std::move(imageFile);
    // The viewer is rebuilt for the new image, so the policy is carried over by hand; other
    // changes made to the old context are lost. The PC and its recorder stay.
    const CommandPolicy policy = viewer->commandPolicy;
    viewer = std::make_unique<ViewerContext>(*recorder, *image);
    viewer->commandPolicy = policy;
}

void ScriptedViewer::pushCppAction(ScriptedPc::Action action) {
    pc->pushAction([cppPc = pc.get(), action = std::move(action)](ScriptedPc& on) {
        // The block runs on copies of the PC, whose addresses differ, so there the wrapped action
        // does nothing.
        if (&on == cppPc) action(on);
    });
}

void ScriptedViewer::runBoth() {
    const std::vector<uint8_t> blockFile = harness::withBlockUnderTest(file);
    // Opting out or choosing another policy skips the block quietly. The two checks that follow
    // report a failure instead, but still let the C++ viewer run.
    bool both = cppOnlyReason == nullptr && viewer->commandPolicy == CommandPolicy::Run;
    if (both && !asMade(*viewer, *recorder)) {
        ADD_FAILURE() << "the test changed the C++ viewer's state before run(), which the 8086 block cannot be "
                         "given: call cppOnly(\"why\") first";
        both = false;
    }
    // Compares addresses: a context built on anything but this recorder would leave the recording
    // without its calls.
    if (both && &viewer->pc != recorder.get()) {
        ADD_FAILURE() << "the test made its own ViewerContext, whose calls nothing records: use load()";
        both = false;
    }
    // Tested last, so the notice about old images appears only when the block would otherwise have
    // run.
    both = both && blockToRun(blockFile);
    // The block's PCs, copied before the C++ viewer runs: one for each way
    // DOS can report a failed write, where the test fails writes.
    std::vector<std::pair<harness::WriteFailure, std::unique_ptr<ScriptedPc>>> blockPcs;
    if (both) {
        // The copy must come before viewerMain(), which uses up the script and changes the PC. A
        // test without failing writes makes one copy, one with them makes two, and both are judged
        // against the same recording.
        blockPcs.emplace_back(harness::WriteFailure::AtClose, std::make_unique<ScriptedPc>(*pc));
        if (!pc->failingWrites().empty())
            blockPcs.emplace_back(harness::WriteFailure::ShortCount, std::make_unique<ScriptedPc>(*pc));
    }
    viewerMain(*viewer);
    for (auto& [failure, blockPc] : blockPcs) {
        harness::DosMachineOptions options;
        options.writeFailure = failure;
        const harness::Verdict verdict = harness::runBlockAgainst(blockFile, *blockPc, *recorder, options);
        EXPECT_TRUE(verdict.agree) << "The 8086 block on the same PC"
                                   << (failure == harness::WriteFailure::ShortCount
                                           ? ", failed writes told by a short count"
                                           : "")
                                   << ":\n"
                                   << verdict.report;
    }
}

const TextScreen& ScriptedViewer::run() {
    runBoth();
    // EXPECT does not stop the function, so the line below falls back to the last screen when no
    // key wait was reached.
    EXPECT_TRUE(pc->waitingScreen().has_value()) << "the viewer ended before the script did";
    return pc->waitingScreen() ? *pc->waitingScreen() : pc->screen();
}

// Unlike run(), this does not require the viewer to be waiting for a key at the end.
void ScriptedViewer::runToEnd() { runBoth(); }

const TextScreen& ScriptedViewer::shown() const { return pc->waitingScreen() ? *pc->waitingScreen() : pc->screen(); }

std::string ScriptedViewer::attrs(int r, int col, int count) const {
    std::string out;
    char hex[4];
    for (int c = col; c < col + count; ++c) {
        // Two digits with a leading zero, so each cell takes exactly two characters: 0x07 gives
        // "07".
        std::snprintf(hex, sizeof hex, "%02X", shown().at(r, c).attribute);
        out += hex;
    }
    return out;
}

void ScriptedViewer::type(std::string_view text) {
    // The cast keeps bytes above 127 from turning negative where char is signed: 0xE9 is passed as
    // 233.
    for (char c : text) pc->pushKey(keyForByte(static_cast<uint8_t>(c)));
}

std::string ScriptedViewer::row(int r) const { return rowOf(shown(), r); }

}  // namespace selfdoc::test
