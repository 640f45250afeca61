// The entry points of the viewer in a web page: the page puts a document's
// bytes in the buffer, loads them, and runs the viewer on the browser PC
// until it ends. One module instance runs one viewer.
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "app/bound_image.h"
#include "image/document_image.h"
#include "platform/browser/browser_pc.h"
#include "platform/cp437.h"
#include "platform/terminal/key_decoder.h"
#include "viewer/viewer.h"

namespace {

using namespace selfdoc;

std::array<uint8_t, layout::maxFileSize> fileBuffer;
DocumentImage image;
bool loaded = false;
std::optional<BrowserPc> pc;
std::optional<Viewer> viewer;
char problemText[200];

EM_JS(void, pageCommandRefused, (const uint8_t* text, int length),
      { Module.host.commandRefused(HEAPU8.slice(text, text + length)); });

// Commands never run in a page: the page hears of each one.
struct PageRefusals final : CommandRefusalListener {
    void commandRefused(std::span<const uint8_t> command) noexcept override {
        pageCommandRefused(command.data(), static_cast<int>(command.size()));
    }
} refusals;

}  // namespace

extern "C" {

// The page draws each byte as its code page 437 glyph, and turns typed
// characters into keys as the terminal's key decoder does.
EMSCRIPTEN_KEEPALIVE int selfdoc_glyph(int byte) { return static_cast<int>(cp437ToUnicode(static_cast<uint8_t>(byte))); }
EMSCRIPTEN_KEEPALIVE int selfdoc_key_for_byte(int byte) {
    const KeyEvent key = keyForByte(static_cast<uint8_t>(byte));
    return key.scanCode << 8 | key.character;
}

EMSCRIPTEN_KEEPALIVE uint8_t* selfdoc_buffer() { return fileBuffer.data(); }
EMSCRIPTEN_KEEPALIVE int selfdoc_buffer_size() { return static_cast<int>(fileBuffer.size()); }

// With a self-displaying executable's last bytes in the buffer: where its
// document starts in a file of fileSize bytes, or -1 without one.
EMSCRIPTEN_KEEPALIVE double selfdoc_bound_offset(double fileSize) {
    std::optional<size_t> at = boundImageOffset(std::span<const uint8_t>(fileBuffer.data(), trailerSize),
                                                static_cast<size_t>(fileSize), layout::maxFileSize);
    return at ? static_cast<double>(*at) : -1.0;
}

// Loads the first length bytes of the buffer as a document image: null, or
// one line saying why it is not one.
EMSCRIPTEN_KEEPALIVE const char* selfdoc_load(int length) {
    loaded = false;
    if (length <= 0 || length > static_cast<int>(fileBuffer.size())) {
        std::snprintf(problemText, sizeof problemText, "not a document image: %s",
                      length <= 0 ? "the file is empty" : "the file is too large");
        return problemText;
    }
    if (ImageProblem problem = image.load(std::span<const uint8_t>(fileBuffer.data(), static_cast<size_t>(length)))) {
        describeProblem(problem, problemText, sizeof problemText);
        return problemText;
    }
    loaded = true;
    return nullptr;
}

// Runs the loaded document from its start until the viewer ends (Esc, or
// the document's own quit). Awaited by the page.
EMSCRIPTEN_KEEPALIVE int selfdoc_run() {
    if (!loaded) return 1;
    viewer.reset();
    pc.emplace();
    viewer.emplace(*pc, image);
    viewer->commandPolicy = CommandPolicy::Unavailable;
    viewer->refusalListener = &refusals;
    viewerMain(*viewer);
    pc->flush();
    return pc->returnCode();
}

}  // extern "C"
