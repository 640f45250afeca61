// Pictures of a document as the VGA shows it: the viewer's first screen, or
// the screen from a given line (viewer_screen.h); the whole document as one
// tall column of rows; and any such rows of cells turned into a PNG in the
// PC's 8 x 16 font of a code page, as libansilove draws them, written as
// they are drawn.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "export/viewer_screen.h"
#include "image/document_image.h"
#include "platform/code_page.h"
#include "platform/text_screen.h"

namespace selfdoc {

// Every line of the document as a row of 80 cells, as the window shows it
// going down: the glyphs of the line's first 80 columns on the row's blank.
[[nodiscard]] std::vector<Cell> documentRows(const DocumentImage& image);

struct PictureStyle {
    bool nineDots = false;       // the VGA's 9-pixel-wide cells
    bool blinkAsBright = false;  // bit 7 as a bright background, not blinking
    CodePage codePage;           // whose font: libansilove has one for each
};

struct PngRender {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> png;
};

// Rows of 80 cells drawn by libansilove itself, whole, in one picture (as a
// BIN file of the cells): the font's source, and what the pictures below
// must equal.
[[nodiscard]] PngRender ansilovePng(std::span<const Cell> cells, PictureStyle style);

// The look of every cell as libansilove draws it, read off one small
// picture it draws of every glyph and every attribute: each glyph's dots and
// each attribute's two colours. With it a picture of any height is drawn a
// row of cells at a time, in the same pixels.
struct CellFont {
    static constexpr int cellHeight = 16;
    int cellWidth = 8;
    // Row y of glyph g: bit x (from 0 at the left) set where the foreground shows.
    std::array<std::array<uint16_t, cellHeight>, 256> dots{};
    // Each attribute's colours, as indices into palette (RGBA, 8 bits each).
    std::array<uint8_t, 256> foreground{}, background{};
    std::vector<std::array<uint8_t, 4>> palette;
};
// Fails, with libansilove's or libpng's reason, only where the library does.
[[nodiscard]] bool loadCellFont(PictureStyle style, CellFont& font, std::string& error);

// Where a PNG's bytes go as they are made: false when they could not be
// taken, which ends the picture.
class PngSink {
public:
    virtual bool take(std::span<const uint8_t> bytes) = 0;

protected:
    ~PngSink() = default;
};

// A PNG kept in memory whole, as it is made.
class MemoryPng final : public PngSink {
public:
    bool take(std::span<const uint8_t> bytes) override {
        png.insert(png.end(), bytes.begin(), bytes.end());
        return true;
    }
    std::vector<uint8_t> png;
};

// The rows, one after another: each time, the next row's 80 cells.
class CellRows {
public:
    [[nodiscard]] virtual int count() const = 0;
    virtual std::span<const Cell> next() = 0;

protected:
    ~CellRows() = default;
};

// The rows as a PNG, 8 (or 9) x 16 pixels a cell, written to sink one row
// of pixels at a time: besides the font, only one row of cells and its 16
// rows of pixels are held. Fails with the reason (libpng's, or the sink's
// refusal: "the picture could not be written").
[[nodiscard]] bool writePng(CellRows& rows, const CellFont& font, PngSink& sink, std::string& error);
// The same for rows of cells held whole (a screen).
[[nodiscard]] bool writePng(std::span<const Cell> cells, const CellFont& font, PngSink& sink, std::string& error);

// The whole document, a row a line (documentRows), drawn as it is read.
[[nodiscard]] bool writeDocumentPng(const DocumentImage& image, const CellFont& font, PngSink& sink,
                                    std::string& error);

// Rows of 80 cells to a PNG in memory.
[[nodiscard]] PngRender renderPng(std::span<const Cell> cells, PictureStyle style);

}  // namespace selfdoc
