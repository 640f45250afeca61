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

namespace selfdoc::harness {
class RecordingPc;
}

namespace selfdoc::test {

// The image file selfdoc-make would write for this text.
std::vector<uint8_t> imageFile(std::string_view text, std::string_view title = "Test document", uint8_t attr = 0x1F);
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
//
// The C++ viewer runs with its commands run unasked (CommandPolicy::Run, as
// a DOS image's reader has them). Unless the test opts out, the image's 8086
// viewer block then runs too, on a copy of the scripted PC made before the
// run (the same document, script, files, environment and failures), and must
// make the same PC calls, show the same screens at every key wait and end
// the same way. The script's actions run on both PCs: an action that looks
// at the C++ viewer's own state goes in with pushCppAction.
struct ScriptedViewer {
    explicit ScriptedViewer(std::string_view text, uint8_t videoMode = 3, uint8_t attr = 0x1F);
    ~ScriptedViewer();

    // Runs the viewer until the script is used up (the viewer is then sent
    // Esc) and gives the screen it showed while waiting for the next key.
    const TextScreen& run();
    // Runs the viewer to its end, which the document or the keys bring.
    void runToEnd();
    std::string row(int r) const;  // the glyphs of row r of the waiting screen, as bytes
    // The attributes of count cells of row r from col, as hex pairs: "1F1F4E".
    std::string attrs(int r, int col, int count) const;
    const TextScreen& shown() const;  // the waiting screen, or the last one
    // Each byte typed as its key.
    void type(std::string_view text);
    // Shows these image bytes instead (a test that makes its own).
    void load(std::vector<uint8_t> imageFile);

    // The test gives the C++ viewer state before the run that the block
    // cannot be given, or covers what only the C++ viewer has: the block
    // does not run. (A policy other than Run keeps it from running too.)
    void cppOnly(const char* why) { cppOnlyReason = why; }
    // An action for the C++ viewer's run alone, one that reads its state.
    void pushCppAction(ScriptedPc::Action action);

    std::vector<uint8_t> file;
    std::unique_ptr<DocumentImage> image;
    std::unique_ptr<ScriptedPc> pc;
    std::unique_ptr<harness::RecordingPc> recorder;  // the C++ viewer's calls
    std::unique_ptr<ViewerContext> viewer;
    const char* cppOnlyReason = nullptr;

private:
    void runBoth();
};

}  // namespace selfdoc::test
