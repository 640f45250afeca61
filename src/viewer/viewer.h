// Start-up, the main loop, the command keys and navigation, and the exit.
#pragma once

#include <cstdint>

#include "context/draw_outcome.h"
#include "context/viewer_state.h"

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
};

struct CommandKey {
    KeyAction action = KeyAction::Quit;
    uint8_t label = 0;  // LabelJump: '1'-'9', '0'
};

// The whole program after start-up: returns once it has ended.
void viewerMain(Viewer& v) noexcept;

void goTop(Viewer& v) noexcept;
void quitViewer(Viewer& v) noexcept;

}  // namespace selfdoc
