// Test fixtures: document images written from text, and a viewer on the
// scripted PC.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "image/document_image.h"
#include "app/image_writer.h"
#include "platform/scripted/scripted_pc.h"
#include "viewer/viewer.h"

namespace selfdoc::test {

// The image file selfdoc-make would write for this text.
std::vector<uint8_t> imageFile(std::string_view text, std::string_view title = "Test document",
                               uint8_t attr = 0x1F);
std::unique_ptr<DocumentImage> makeImage(std::string_view text, std::string_view title = "Test document",
                                         uint8_t attr = 0x1F);

// "Line 1\n" ... "Line n\n".
std::string numberedLines(int count);

// Common keys as the PC keyboard gives them.
namespace keys {
constexpr KeyEvent esc{0x01, 0x1B}, up{0x48, 0}, down{0x50, 0}, left{0x4B, 0}, right{0x4D, 0};
constexpr KeyEvent home{0x47, 0}, end{0x4F, 0}, pageUp{0x49, 0}, pageDown{0x51, 0};
constexpr KeyEvent plainS{0x1F, 's'}, ctrlS{0x1F, 0x13}, altS{0x1F, 0};
constexpr KeyEvent f(int n) { return KeyEvent{static_cast<uint8_t>(0x3A + n), 0}; }
}  // namespace keys

// A document shown on the scripted PC: push keys, run, look at the screen.
struct ScriptedViewer {
    explicit ScriptedViewer(std::string_view text, uint8_t videoMode = 3, uint8_t attr = 0x1F);

    // Runs the viewer until the script is used up (the viewer is then sent
    // Esc) and gives the screen it showed while waiting for the next key.
    const TextScreen& run();
    std::string row(int r) const;  // the glyphs of row r of the waiting screen, as bytes
    // The attributes of count cells of row r from col, as hex pairs: "1F1F4E".
    std::string attrs(int r, int col, int count) const;
    const TextScreen& shown() const;  // the waiting screen, or the last one
    // Each byte typed as its key.
    void type(std::string_view text);

    std::unique_ptr<DocumentImage> image;
    std::unique_ptr<ScriptedPc> pc;
    std::unique_ptr<Viewer> viewer;
};

}  // namespace selfdoc::test
