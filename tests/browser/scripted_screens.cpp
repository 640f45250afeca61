// The screen the viewer shows on the scripted PC after a key sequence, for
// the browser tests to hold the page's screen against:
//   selfdoc_scripted_screens IMAGE KEY...
// Keys are named as the PC keyboard names them (Down, PgDn, F1, Enter,
// Esc...) or are one character. Prints 25 rows of glyphs (UTF-8), 25 rows of
// attributes (80 hex pairs each) and the cursor as "row col".
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/program.h"
#include "platform/cp437.h"
#include "platform/pc_keyboard.h"
#include "platform/scripted/scripted_pc.h"
#include "viewer/viewer.h"

namespace {

using namespace selfdoc;

std::optional<KeyEvent> keyFor(const char* name) {
    if (name[0] != 0 && name[1] == 0) return keyForByte(static_cast<uint8_t>(name[0]));
    return keyNamed(name);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: selfdoc_scripted_screens IMAGE KEY...\n");
        return 2;
    }
    const LoadedDocument document = loadDocument(argv[1], argv[1]);
    if (!document.image) {
        std::fprintf(stderr, "selfdoc_scripted_screens: %s\n", document.error.c_str());
        return 1;
    }
    const DocumentImage& image = *document.image;
    auto pc = std::make_unique<ScriptedPc>();
    for (int i = 2; i < argc; ++i) {
        const std::optional<KeyEvent> key = keyFor(argv[i]);
        if (!key) {
            std::fprintf(stderr, "selfdoc_scripted_screens: no key named '%s'\n", argv[i]);
            return 2;
        }
        pc->pushKey(*key);
    }
    auto viewer = std::make_unique<ViewerContext>(*pc, image);
    viewer->commandPolicy = CommandPolicy::Unavailable;
    viewerMain(*viewer);
    const TextScreen& screen = pc->waitingScreen() ? *pc->waitingScreen() : pc->screen();
    const CursorPosition cursor = pc->waitingScreen() ? pc->waitingCursor() : pc->readCursor();
    for (int r = 0; r < screenRows; ++r) {
        std::string row;
        for (int c = 0; c < screenColumns; ++c) {
            appendGlyph(row, screen.at(r, c).character);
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
