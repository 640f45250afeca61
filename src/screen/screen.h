// Screen output: the video-mode check, the BIOS and direct output paths, the
// title and status bars, and the drawing of document lines into the window.
#pragma once

#include <cstdint>

#include "context/draw_outcome.h"
#include "context/viewer_state.h"

namespace selfdoc {

constexpr int windowTop = 1;
constexpr int windowBottom = 23;
constexpr int windowRows = 23;

// Checks the video mode and picks the direct path's memory and status port.
// On a mode other than 2, 3 or 7 it prints the refusal, ends the program and
// returns false.
[[nodiscard]] bool initScreen(Viewer& v) noexcept;

// The mode-dependent output pair: the BIOS path moves the visible cursor and
// writes through the BIOS; the direct path stores into video memory at the
// start of a retrace.
void setPosition(Viewer& v, int row, int col) noexcept;
void writeCell(Viewer& v, uint8_t ch, uint8_t attr) noexcept;

void clearWindow(Viewer& v) noexcept;
void drawTitleBar(Viewer& v) noexcept;
void drawStatusBar(Viewer& v) noexcept;
void updateStatus(Viewer& v) noexcept;

DrawOutcome drawLine(Viewer& v, uint32_t pos) noexcept;
DrawOutcome drawPage(Viewer& v) noexcept;
DrawOutcome lineUp(Viewer& v) noexcept;
DrawOutcome lineDown(Viewer& v) noexcept;
DrawOutcome redrawAll(Viewer& v) noexcept;

}  // namespace selfdoc
