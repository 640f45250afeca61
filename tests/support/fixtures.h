// Test fixtures: document images written from text, and a viewer on the
// scripted PC.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "image/document_image.h"
#include "image/image_writer.h"
#include "platform/scripted/scripted_pc.h"
#include "viewer/viewer.h"

namespace selfdoc::test {

// The image file selfdoc-make would write for this text.
std::vector<uint8_t> imageFile(std::string_view text, std::string_view title = "Test document",
                               uint8_t attr = 0x1F);
std::unique_ptr<DocumentImage> makeImage(std::string_view text, std::string_view title = "Test document",
                                         uint8_t attr = 0x1F);

// A name in the temporary folder ($TMPDIR, else /tmp) that no other test
// process uses: "selfdoc-test-PID-name".
std::string tempPath(const std::string& name);
// A new, empty folder there (mkdtemp); empty when none can be made.
std::string makeTempDir();

// "Line 1\n" ... "Line n\n".
std::string numberedLines(int count);

// The keys the tests press: the PC's named keys, and letters.
namespace keys {
using namespace selfdoc::keys;
constexpr KeyEvent f(int n) { return function(n); }
constexpr KeyEvent space{scan::space, ' '};
constexpr KeyEvent plainS{scan::s, 's'}, ctrlS{scan::s, 0x13}, altS{scan::s, 0};
constexpr KeyEvent keyF{scan::f, 'f'}, keyN{scan::n, 'n'}, keyT{scan::t, 't'}, keyU{scan::u, 'u'};
constexpr KeyEvent keyX{scan::x, 'x'}, keyY{scan::y, 'y'};
}  // namespace keys

// The glyphs of row r, as bytes.
std::string rowOf(const TextScreen& screen, int r);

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
    std::unique_ptr<ViewerContext> viewer;
};

}  // namespace selfdoc::test
