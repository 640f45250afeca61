// Pictures of a document as the VGA shows it: the viewer's first screen, or
// the screen from a given line, taken from the real viewer run on a PC of
// the export's own; the whole document as one tall column of rows; and any
// such cells turned into a PNG with the PC's 8 x 16 font.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/document_image.h"
#include "platform/text_screen.h"

namespace selfdoc {

// The 80 x 25 screen as the viewer shows it when it first waits for the
// reader (a key read, or a look at the keyboard), with every command
// declined and no auto-scroll; the PC has no disk and runs nothing. With
// topLine, the screen a reader gets from the line-number prompt: the first
// page drawn as at start, then the view from that line (0-based, at most the
// line count).
[[nodiscard]] TextScreen viewerScreen(const DocumentImage& image, std::optional<int> topLine = std::nullopt);

// Every line of the document as a row of 80 cells, as the window shows it
// going down: the glyphs of the line's first 80 columns on the row's blank.
[[nodiscard]] std::vector<Cell> documentRows(const DocumentImage& image);

struct PictureStyle {
    bool nineDots = false;         // the VGA's 9-pixel-wide cells
    bool blinkAsBright = false;    // bit 7 as a bright background, not blinking
};

struct PngRender {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> png;
};

// Rows of 80 cells to a PNG: 8 (or 9) x 16 pixels a cell, the VGA's palette.
[[nodiscard]] PngRender renderPng(std::span<const Cell> cells, PictureStyle style);

}  // namespace selfdoc
