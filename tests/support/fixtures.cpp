// Test fixtures.
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/pc_keyboard.h"

namespace selfdoc::test {

std::vector<uint8_t> imageFile(std::string_view text, std::string_view title, uint8_t attr) {
    auto buffer = std::make_unique<ImageFileBuffer>();
    ImageWriteResult r = writeImage(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(title.data()), title.size()), attr,
        *buffer);
    EXPECT_EQ(r.error, WriteError::None);
    return std::vector<uint8_t>(buffer->begin(), buffer->begin() + r.fileSize);
}

std::unique_ptr<DocumentImage> makeImage(std::string_view text, std::string_view title, uint8_t attr) {
    auto image = std::make_unique<DocumentImage>();
    ImageProblem p = image->load(imageFile(text, title, attr));
    EXPECT_FALSE(p) << "fixture image refused";
    return image;
}

std::string rowOf(const TextScreen& screen, int r) {
    std::string row;
    for (int c = 0; c < screenColumns; ++c) row += static_cast<char>(screen.at(r, c).character);
    return row;
}

std::string tempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/selfdoc-test-" + std::to_string(getpid()) +
           "-" + name;
}

std::string makeTempDir() {
    std::string pattern = tempPath("XXXXXX");
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

std::string numberedLines(int count) {
    std::string s;
    for (int i = 1; i <= count; ++i) s += "Line " + std::to_string(i) + "\n";
    return s;
}

ScriptedViewer::ScriptedViewer(std::string_view text, uint8_t videoMode, uint8_t attr)
    : image(makeImage(text, "Test document", attr)),
      pc(std::make_unique<ScriptedPc>(videoMode)),
      viewer(std::make_unique<ViewerContext>(*pc, *image)) {}

const TextScreen& ScriptedViewer::run() {
    viewerMain(*viewer);
    EXPECT_TRUE(pc->waitingScreen().has_value()) << "the viewer ended before the script did";
    return pc->waitingScreen() ? *pc->waitingScreen() : pc->screen();
}

const TextScreen& ScriptedViewer::shown() const {
    return pc->waitingScreen() ? *pc->waitingScreen() : pc->screen();
}

std::string ScriptedViewer::attrs(int r, int col, int count) const {
    std::string out;
    char hex[4];
    for (int c = col; c < col + count; ++c) {
        std::snprintf(hex, sizeof hex, "%02X", shown().at(r, c).attribute);
        out += hex;
    }
    return out;
}

void ScriptedViewer::type(std::string_view text) {
    for (char c : text) pc->pushKey(keyForByte(static_cast<uint8_t>(c)));
}

std::string ScriptedViewer::row(int r) const { return rowOf(shown(), r); }

}  // namespace selfdoc::test
