// The screen the viewer shows on the scripted PC after a key sequence, for
// the browser tests to hold the page's screen against:
//   selfdoc_scripted_screens IMAGE KEY...
// Keys are named as the page names them (ArrowDown, F1, Enter, Escape...) or
// are one character. Prints 25 rows of glyphs (UTF-8), 25 rows of attributes
// (80 hex pairs each) and the cursor as "row col".
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/bound_image.h"
#include "image/document_image.h"
#include "platform/cp437.h"
#include "platform/scripted/scripted_pc.h"
#include "platform/terminal/key_decoder.h"
#include "viewer/viewer.h"

namespace {

using namespace selfdoc;

struct Named {
    const char* name;
    KeyEvent key;
};
// clang-format off
const Named namedKeys[] = {
    {"ArrowUp", keys::up}, {"ArrowDown", keys::down}, {"ArrowLeft", keys::left}, {"ArrowRight", keys::right},
    {"PageUp", keys::pageUp}, {"PageDown", keys::pageDown}, {"Home", keys::home}, {"End", keys::end},
    {"Insert", keys::insert}, {"Delete", keys::del}, {"Enter", keys::enter}, {"Escape", keys::esc},
    {"Backspace", keys::backspace}, {"Space", keyForByte(' ')},
};
// clang-format on

bool keyNamed(const char* name, KeyEvent& key) {
    for (const Named& n : namedKeys)
        if (std::strcmp(n.name, name) == 0) return key = n.key, true;
    if (name[0] == 'F' && name[1] >= '1' && name[1] <= '9') {
        const int n = std::atoi(name + 1);
        if (n >= 1 && n <= 10) return key = keys::function(n), true;
    }
    if (name[0] != 0 && name[1] == 0) return key = keyForByte(static_cast<uint8_t>(name[0])), true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: selfdoc_scripted_screens IMAGE KEY...\n");
        return 2;
    }
    DocumentRead read = readDocument(argv[1]);
    auto image = std::make_unique<DocumentImage>();
    if (!read.ok || image->load(read.bytes)) {
        std::fprintf(stderr, "selfdoc_scripted_screens: %s: not a document\n", argv[1]);
        return 1;
    }
    auto pc = std::make_unique<ScriptedPc>();
    for (int i = 2; i < argc; ++i) {
        KeyEvent key;
        if (!keyNamed(argv[i], key)) {
            std::fprintf(stderr, "selfdoc_scripted_screens: no key named '%s'\n", argv[i]);
            return 2;
        }
        pc->pushKey(key);
    }
    auto viewer = std::make_unique<Viewer>(*pc, *image);
    viewer->commandPolicy = CommandPolicy::Unavailable;
    viewerMain(*viewer);
    const TextScreen& screen = pc->waitingScreen() ? *pc->waitingScreen() : pc->screen();
    const CursorPosition cursor = pc->waitingScreen() ? pc->waitingCursor() : pc->readCursor();
    for (int r = 0; r < screenRows; ++r) {
        std::string row;
        for (int c = 0; c < screenColumns; ++c) {
            char utf8[4];
            row.append(utf8, static_cast<size_t>(encodeUtf8(cp437ToUnicode(screen.at(r, c).character), utf8)));
        }
        std::printf("%s\n", row.c_str());
    }
    for (int r = 0; r < screenRows; ++r) {
        for (int c = 0; c < screenColumns; ++c) std::printf("%02X", screen.at(r, c).attribute);
        std::printf("\n");
    }
    std::printf("%d %d\n", cursor.row, cursor.col);
    return 0;
}
