// The entry points of the viewer in a web page: the page puts a document's
// bytes in the buffer, loads them, and runs the viewer on the browser PC
// until it ends. One module instance runs one viewer.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "image/bound_image.h"
#include "image/document_image.h"
#include "platform/browser/browser_pc.h"
#include "platform/code_page.h"
#include "platform/cp437.h"
#include "platform/pc_keyboard.h"
#include "platform/pc_palette.h"
#include "platform/pc_vocabulary.h"
#include "viewer/viewer.h"

namespace {

using namespace selfdoc;

std::array<uint8_t, layout::maxFileSize> fileBuffer;
DocumentImage image;
bool loaded = false;
std::optional<BrowserPc> pc;
std::optional<ViewerContext> viewer;
int boundCodePage = 0;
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

// What the page needs to know of the PC, asked once: each byte's glyph in a
// code page (-1 for a code page selfdoc does not know), the VGA's colours as
// 0xRRGGBB, and the keys of the US PC keyboard (scan code in the high byte,
// character in the low): those typed as a character, Alt with a letter, and
// the named ones.
EMSCRIPTEN_KEEPALIVE int selfdoc_glyph_in(int codePage, int byte) {
    const std::optional<CodePage> page = CodePage::numbered(codePage);
    return page ? static_cast<int>(page->glyph(static_cast<uint8_t>(byte))) : -1;
}
EMSCRIPTEN_KEEPALIVE int selfdoc_vga_colour(int index) { return static_cast<int>(vgaRgb(index & 15)); }
EMSCRIPTEN_KEEPALIVE int selfdoc_key_for_byte(int byte) {
    const KeyEvent key = keyForByte(static_cast<uint8_t>(byte));
    return key.scanCode << 8 | key.character;
}
EMSCRIPTEN_KEEPALIVE int selfdoc_alt_key(int letter) {
    const KeyEvent key = altKey(static_cast<uint8_t>(letter));
    return key.scanCode << 8 | key.character;
}
// Ctrl with the key of an ASCII character: the control character it types.
EMSCRIPTEN_KEEPALIVE int selfdoc_ctrl_key(int character) {
    const KeyEvent key = keyForByte(static_cast<uint8_t>(character & 0x1F));
    return key.scanCode << 8 | key.character;
}
// What stands among the keys for a line the page asks for: this plus the line.
EMSCRIPTEN_KEEPALIVE int selfdoc_line_request_mark() { return BrowserPc::lineRequestMark; }
EMSCRIPTEN_KEEPALIVE int selfdoc_named_key_count() { return static_cast<int>(namedKeys().size()); }
EMSCRIPTEN_KEEPALIVE const char* selfdoc_named_key_name(int i) {
    return namedKeys()[static_cast<size_t>(i)].name.data();
}
EMSCRIPTEN_KEEPALIVE int selfdoc_named_key(int i) {
    const KeyEvent key = namedKeys()[static_cast<size_t>(i)].key;
    return key.scanCode << 8 | key.character;
}

// The viewer's screen as the page lays it out: its columns and rows, the
// status row (where a click on a key name presses the key), and the lines
// a page key moves (what a wheel's page is).
EMSCRIPTEN_KEEPALIVE int selfdoc_screen_columns() { return screenColumns; }
EMSCRIPTEN_KEEPALIVE int selfdoc_screen_rows() { return screenRows; }
EMSCRIPTEN_KEEPALIVE int selfdoc_status_row() { return statusRow; }
EMSCRIPTEN_KEEPALIVE int selfdoc_page_step() { return pageStep; }
// The key names a status row may show (keyHelpNames): each as the status
// row's bytes, and its key.
EMSCRIPTEN_KEEPALIVE int selfdoc_key_help_count() { return static_cast<int>(keyHelpNames().size()); }
EMSCRIPTEN_KEEPALIVE const char* selfdoc_key_help_word(int i) {
    static std::array<char, 8> word;
    const std::string_view w = keyHelpNames()[static_cast<size_t>(i)].word;
    word.fill(0);
    std::copy_n(w.begin(), std::min(w.size(), word.size() - 1), word.begin());
    return word.data();
}
EMSCRIPTEN_KEEPALIVE int selfdoc_key_help_key(int i) {
    const KeyEvent key = keyHelpNames()[static_cast<size_t>(i)].key;
    return key.scanCode << 8 | key.character;
}
// Whether a glyph is drawn with a text presentation selector after it.
EMSCRIPTEN_KEEPALIVE int selfdoc_has_emoji_form(int c) { return hasEmojiForm(static_cast<char32_t>(c)) ? 1 : 0; }
// The code pages the viewer knows, by number, and the PC's own.
EMSCRIPTEN_KEEPALIVE int selfdoc_pc_code_page() { return CodePage().number(); }
EMSCRIPTEN_KEEPALIVE int selfdoc_code_page_count() { return static_cast<int>(CodePage::all().size()); }
EMSCRIPTEN_KEEPALIVE int selfdoc_code_page_number(int i) { return CodePage::all()[static_cast<size_t>(i)].number(); }

EMSCRIPTEN_KEEPALIVE uint8_t* selfdoc_buffer() { return fileBuffer.data(); }
EMSCRIPTEN_KEEPALIVE int selfdoc_buffer_size() { return static_cast<int>(fileBuffer.size()); }

// With a file's first programMagicSize bytes and then its last trailerSize
// bytes in the buffer: where the image bound into a self-displaying
// executable of fileSize bytes starts; -1 for a program with no document,
// -2 for a file that is no program (the image itself). The code page the
// trailer records is then selfdoc_bound_code_page's.
EMSCRIPTEN_KEEPALIVE double selfdoc_find_bound(double fileSize) {
    const size_t size = static_cast<size_t>(fileSize);
    const std::span<const uint8_t> head(fileBuffer.data(), std::min(size, programMagicSize));
    const std::span<const uint8_t> tail(fileBuffer.data() + programMagicSize, size >= trailerSize ? trailerSize : 0);
    const BoundLookup found = findBoundImage(head, tail, size, layout::maxFileSize);
    boundCodePage = found.kind == BoundLookup::Kind::Bound && found.codePage ? found.codePage->number() : 0;
    switch (found.kind) {
    case BoundLookup::Kind::NotAProgram:
        return -2.0;
    case BoundLookup::Kind::NoDocument:
        return -1.0;
    case BoundLookup::Kind::Bound:
        break;
    }
    return static_cast<double>(found.offset);
}

// The code page the trailer selfdoc_find_bound last read records for its
// document's text; 0 where it records none.
EMSCRIPTEN_KEEPALIVE int selfdoc_bound_code_page() { return boundCodePage; }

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
