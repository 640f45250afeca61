// Start-up, the main loop, the command keys and navigation, and the exit.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "context/draw_outcome.h"
#include "context/viewer_context.h"
#include "platform/pc_vocabulary.h"

namespace selfdoc {

enum class KeyAction : uint8_t {
    Left,
    Right,
    Home,
    End,
    Quit,
    PageUp,
    PageDown,
    Down,
    Up,
    Write,
    Find,
    FindNext,
    LineNumber,
    ScrollForward,
    ScrollBackward,
    LabelJump,
    ShowLine,  // the front end's request (see PcServices::takeLineRequest)
};

struct CommandKey {
    KeyAction action = KeyAction::Quit;
    uint8_t label = 0;  // LabelJump: '1'-'9', '0'
    int line = 0;       // ShowLine: from 1
};

// The whole program after start-up: returns once it has ended.
void viewerMain(ViewerContext& v) noexcept;
// The main loop alone, for a caller that has drawn the screen itself (the
// export of a screen from a given line): returns once the program has ended.
void runMainLoop(ViewerContext& v) noexcept;

// Carries out the action of an abandoned drawing, and of the drawings that
// action abandons in turn.
void carryOut(ViewerContext& v, DrawOutcome outcome) noexcept;

// The key names a status row may show (the key help, or a document's own
// footer) with the key each names, for a front end that lets a click on
// one press it: the words in the status row's bytes (the arrows as CP437
// 0x18-0x1B), a name of one letter meaning its key only as a capital.
struct KeyHelpName {
    std::string_view word;
    KeyEvent key;
};
[[nodiscard]] std::span<const KeyHelpName> keyHelpNames() noexcept;

void goTop(ViewerContext& v) noexcept;
void quitViewer(ViewerContext& v) noexcept;

}  // namespace selfdoc
