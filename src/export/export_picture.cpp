// PNGs of the viewer's screens and of the whole document in libansilove's
// font, written by libpng as they are drawn.
#include "export/export_picture.h"

#include <ansilove.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <iterator>
#include <utility>

#include "export/export_text.h"

namespace selfdoc {

// Draws grids of character and attribute cells as PNG pictures, either whole through libansilove
// or a row at a time through libpng. The row path first needs a CellFont: loadCellFont has
// ansilovePng draw a test sheet, reads the picture back and takes the glyph dots and colours from
// its pixels. writePng then pulls rows from a CellRows source, looks each cell up in that font and
// passes packed pixels through PngWriter to a PngSink. Rows are screenColumns cells wide
// throughout, and shorter document lines are filled out with blanks in the line's own blank
// attribute.
std::vector<Cell> documentRows(const DocumentImage& image) {
    std::vector<Cell> cells;
    for (const RenderedLine& line : renderDocument(image, screenColumns)) {
        cells.insert(cells.end(), line.cells.begin(), line.cells.end());
        cells.insert(cells.end(), screenColumns - line.cells.size(), Cell{' ', line.blankAttr});
    }
    return cells;
}

namespace {

// libansilove's 8 x 16 font of each code page.
struct CodePageFont {
    int codePage;
    uint8_t font;
};
// clang-format off
constexpr CodePageFont codePageFonts[] = {
    {437, ANSILOVE_FONT_CP437},
    {737, ANSILOVE_FONT_CP737},
    {775, ANSILOVE_FONT_CP775},
    {850, ANSILOVE_FONT_CP850},
    {852, ANSILOVE_FONT_CP852},
    {855, ANSILOVE_FONT_CP855},
    {857, ANSILOVE_FONT_CP857},
    {860, ANSILOVE_FONT_CP860},
    {861, ANSILOVE_FONT_CP861},
    {862, ANSILOVE_FONT_CP862},
    {863, ANSILOVE_FONT_CP863},
    {865, ANSILOVE_FONT_CP865},
    {866, ANSILOVE_FONT_CP866},
    {869, ANSILOVE_FONT_CP869},
};
// clang-format on
static_assert(std::size(codePageFonts) == 14, "a font for each code page selfdoc knows");

uint8_t fontOf(CodePage page) {
    for (const CodePageFont& f : codePageFonts)
        if (f.codePage == page.number()) return f.font;
    return ANSILOVE_FONT_CP437;
}

}  // namespace

PngRender ansilovePng(std::span<const Cell> cells, PictureStyle style) {
    PngRender result;
    if (cells.empty() || cells.size() % screenColumns != 0) {
        result.error = "no rows to draw";
        return result;
    }
    std::vector<uint8_t> bin;
    bin.reserve(cells.size() * 2);
    for (Cell c : cells) {
        bin.push_back(c.character);
        bin.push_back(c.attribute);
    }
    ansilove_ctx ctx{};
    ansilove_options options{};
    if (ansilove_init(&ctx, &options) != 0) {
        result.error = ansilove_error(&ctx);
        return result;
    }
    // The cells in the BIN layout: (character, attribute) pairs, row after
    // row. Its default width is 160 columns.
    ctx.buffer = bin.data();
    ctx.length = bin.size();
    ctx.maplen = 0;
    options.columns = screenColumns;
    options.font = fontOf(style.codePage);
    options.bits = style.nineDots ? 9 : 8;
    options.icecolors = style.blinkAsBright;
    if (ansilove_binary(&ctx, &options) != 0) {
        result.error = ansilove_error(&ctx);
    } else {
        result.png.assign(ctx.png.buffer, ctx.png.buffer + ctx.png.length);
        result.ok = true;
    }
    // The buffer is ours, not a mapping of the library's.
    ctx.buffer = nullptr;
    ansilove_clean(&ctx);
    return result;
}

// Learns the font by looking at pixels. Failures up to the size check leave the caller's font as
// it was; later ones may leave it partly filled, so it is to be used only when this returns true.
bool loadCellFont(PictureStyle style, CellFont& font, std::string& error) {
    // Every glyph in bright white on black; then every attribute on a full
    // block, which is all foreground, and on a blank, all background.
    constexpr int glyphsAt = 0, inkAt = 256, paperAt = 512, rows = 10;
    std::vector<Cell> cells(rows * screenColumns, Cell{' ', 0x00});
    for (int k = 0; k < 256; ++k) {
        const auto byte = static_cast<uint8_t>(k);
        cells[static_cast<size_t>(glyphsAt + k)] = Cell{byte, 0x0F};
        cells[static_cast<size_t>(inkAt + k)] = Cell{0xDB, byte};
        cells[static_cast<size_t>(paperAt + k)] = Cell{' ', byte};
    }
    const PngRender drawn = ansilovePng(cells, style);
    if (!drawn.ok) {
        error = drawn.error;
        return false;
    }
    png_image picture{};
    picture.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgba;
    // Asking for RGBA makes libpng convert whatever format the picture is stored in. A failure in
    // either step leaves rgba empty, so the one test below covers both.
    if (png_image_begin_read_from_memory(&picture, drawn.png.data(), drawn.png.size())) {
        picture.format = PNG_FORMAT_RGBA;
        rgba.resize(PNG_IMAGE_SIZE(picture));
        if (!png_image_finish_read(&picture, nullptr, rgba.data(), 0, nullptr)) rgba.clear();
    }
    if (rgba.empty()) {
        error = std::string("libansilove's picture cannot be read: ") + picture.message;
        png_image_free(&picture);
        return false;
    }
    const int width = style.nineDots ? 9 : 8;
    // The sheet must be 640 x 160 pixels, or 720 x 160 with nine dots. The pixel lookup below has
    // no bounds check of its own and relies on this.
    if (picture.width != static_cast<png_uint_32>(screenColumns * width) ||
        picture.height != static_cast<png_uint_32>(rows * CellFont::cellHeight)) {
        error = "libansilove drew cells of another size than " + std::to_string(width) + " x 16";
        return false;
    }
    // Finds a dot by cell number and place within the cell. With 8 dots, cell 271 is row 3, column
    // 31, so its top left dot lies at x 248, y 48, and its bytes start at (48 * 640 + 248) * 4 =
    // 123872.
    auto pixel = [&](int cell, int x, int y) {
        const size_t px = (static_cast<size_t>(cell / screenColumns * CellFont::cellHeight + y) * picture.width +
                           static_cast<size_t>(cell % screenColumns * width + x)) *
                          4;
        return std::array<uint8_t, 4>{rgba[px], rgba[px + 1], rgba[px + 2], rgba[px + 3]};
    };
    font.cellWidth = width;
    font.palette.clear();
    const std::array<uint8_t, 4> ink = pixel(inkAt + 0x0F, 0, 0);
    for (int g = 0; g < 256; ++g)
        for (int y = 0; y < CellFont::cellHeight; ++y) {
            // Bit x is the dot x places from the left, so the leftmost dot is the lowest bit. A
            // ninth dot lands in bit 8, which is why a row needs 16 bits.
            uint16_t dots = 0;
            for (int x = 0; x < width; ++x)
                if (pixel(glyphsAt + g, x, y) == ink) dots = static_cast<uint16_t>(dots | 1u << x);
            font.dots[static_cast<size_t>(g)][static_cast<size_t>(y)] = dots;
        }
    // The colours below are each read from a cell's top left dot alone, which holds only if the
    // block has ink there and the blank has none.
    if ((font.dots[0xDB][0] & 1) == 0 || (font.dots[' '][0] & 1) != 0) {
        error = "libansilove's font has no full block or no blank";
        return false;
    }
    // Gives a colour its place in the palette, adding it at the end when it is new, so indices
    // follow the order in which colours are first met. The iterator is taken again from insert,
    // which may move the storage.
    auto indexOf = [&](const std::array<uint8_t, 4>& colour) {
        auto at = std::find(font.palette.begin(), font.palette.end(), colour);
        if (at == font.palette.end()) at = font.palette.insert(at, colour);
        return static_cast<uint8_t>(at - font.palette.begin());
    };
    for (int a = 0; a < 256; ++a) {
        font.foreground[static_cast<size_t>(a)] = indexOf(pixel(inkAt + a, 0, 0));
        font.background[static_cast<size_t>(a)] = indexOf(pixel(paperAt + a, 0, 0));
        // A 257th colour would get index 256, which wraps to 0 in a byte. Testing after each
        // attribute rejects the font before such an index can be used.
        if (font.palette.size() > 256) {
            error = "libansilove's colours do not fit a palette";
            return false;
        }
    }
    return true;
}

namespace {

// libpng, a row of pixels at a time, into the sink. Each call that may
// reach libpng's error handler (a long jump back to its own setjmp) holds
// nothing that needs destroying.
class PngWriter {
public:
    explicit PngWriter(PngSink& sink) noexcept : sink_(sink) {}
    // libpng keeps this object's address for its callbacks, and the destructor frees the structs,
    // so a copy would free them twice.
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    // Also cleans up after a failed begin, when info_ may still be null.
    ~PngWriter() {
        if (png_ != nullptr) png_destroy_write_struct(&png_, &info_);
    }

    // Indexed pixels in the font's palette, 4 bits each where it has at most
    // 16 colours (libansilove's have 16), else 8.
    bool begin(uint32_t width, uint32_t height, const CellFont& font) {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
        if (png_ == nullptr) return fail("libpng cannot start");
        info_ = png_create_info_struct(png_);
        if (info_ == nullptr) return fail("libpng cannot start");
        // An error in the calls below comes back here as a second return from setjmp. The jump
        // target dies with the function that set it, so begin, row and end each set their own.
        if (setjmp(png_jmpbuf(png_))) return false;
        png_set_write_fn(png_, this, onWrite, onFlush);
        bitDepth_ = font.palette.size() <= 16 ? 4 : 8;
        png_set_IHDR(png_, info_, width, height, bitDepth_, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        std::array<png_color, 256> colours{};
        std::array<png_byte, 256> alpha{};
        bool translucent = false;
        for (size_t k = 0; k < font.palette.size(); ++k) {
            colours[k] = png_color{font.palette[k][0], font.palette[k][1], font.palette[k][2]};
            alpha[k] = font.palette[k][3];
            translucent = translucent || alpha[k] != 0xFF;
        }
        png_set_PLTE(png_, info_, colours.data(), static_cast<int>(font.palette.size()));
        if (translucent) png_set_tRNS(png_, info_, alpha.data(), static_cast<int>(font.palette.size()), nullptr);
        // Unfiltered, as indexed pixels are best kept. Level 5 packs a page
        // of text within a quarter of zlib's default level (libgd's), and
        // blank rows as tightly, in four fifths of its time.
        png_set_compression_level(png_, 5);
        png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_write_info(png_, info_);
        // A sink's refusal does not stop libpng, so each step reports it through this flag.
        return !refused_;
    }
    // The bytes of a row of pixels, packed as the picture keeps them.
    [[nodiscard]] size_t rowBytes(uint32_t width) const noexcept { return bitDepth_ == 4 ? (width + 1) / 2 : width; }
    // A row of indices, one byte a pixel (width of them), packed into out.
    void pack(const uint8_t* indices, uint32_t width, uint8_t* out) const noexcept {
        if (bitDepth_ != 4) {
            std::memcpy(out, indices, width);
            return;
        }
        // Two pixels share a byte, the left one in the high half: indices 3 and 10 become 0x3A.
        // This relies on indices below 16, which a palette of at most 16 colours ensures.
        for (uint32_t k = 0; k < width / 2; ++k)
            out[k] = static_cast<uint8_t>(indices[2 * k] << 4 | indices[2 * k + 1]);
        // An odd last pixel takes the high half of a byte of its own: 5 pixels fill 3 bytes.
        if (width % 2 != 0) out[width / 2] = static_cast<uint8_t>(indices[width - 1] << 4);
    }
    // Takes one row of pixels, top to bottom, after begin has succeeded and as many times as the
    // height given there.
    bool row(const uint8_t* packed) {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_write_row(png_, packed);
        return !refused_;
    }
    bool end() {
        if (setjmp(png_jmpbuf(png_))) return false;
        png_write_end(png_, info_);
        return !refused_;
    }

    [[nodiscard]] const std::string& error() const noexcept { return error_; }

private:
    // For failures met before a jump target is set, when libpng's own error path cannot be used.
    bool fail(const char* why) {
        error_ = why;
        return false;
    }
    // libpng requires that its error handler not return. The message is kept in the object first,
    // since the jump drops everything between here and the setjmp.
    static void onError(png_structp png, png_const_charp message) {
        static_cast<PngWriter*>(png_get_error_ptr(png))->error_ = message;
        png_longjmp(png, 1);
    }
    // Without a handler libpng would print its warnings to stderr.
    static void onWarning(png_structp, png_const_charp) {}
    static void onWrite(png_structp png, png_bytep data, size_t length) {
        auto* w = static_cast<PngWriter*>(png_get_io_ptr(png));
        // After one refusal the sink is not called again, and whatever libpng still produces is
        // dropped.
        if (w->refused_) return;
        if (!w->sink_.take({data, length})) {
            w->refused_ = true;
            w->error_ = "the picture could not be written";
        }
    }
    // Nothing is buffered here. It stands in for libpng's default, which would treat the io
    // pointer as a stdio file.
    static void onFlush(png_structp) {}

    PngSink& sink_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    // Settled in begin, so rowBytes and pack give the right layout only after it.
    int bitDepth_ = 8;
    bool refused_ = false;
    std::string error_;
};

// Eight dots of a glyph's row as eight bytes, 0xFF where the foreground
// shows: a row of a cell drawn without a branch.
constexpr std::array<std::array<uint8_t, 8>, 256> dotMasks = [] {
    std::array<std::array<uint8_t, 8>, 256> masks{};
    // Byte x answers to bit x, the same order as the font's dots: 0x05 gives 0xFF in bytes 0 and
    // 2.
    for (size_t dots = 0; dots < 256; ++dots)
        for (size_t x = 0; x < 8; ++x) masks[dots][x] = (dots >> x & 1) != 0 ? 0xFF : 0x00;
    return masks;
}();

// Hands out views into the caller's cells, which must outlive it. next may be called count() times
// and no more, as it does not check for the end.
class SpanRows final : public CellRows {
public:
    explicit SpanRows(std::span<const Cell> cells) noexcept : cells_(cells) {}
    [[nodiscard]] int count() const override { return static_cast<int>(cells_.size() / screenColumns); }
    std::span<const Cell> next() override {
        const std::span<const Cell> row = cells_.subspan(at_, screenColumns);
        at_ += screenColumns;
        return row;
    }

private:
    std::span<const Cell> cells_;
    size_t at_ = 0;
};

// A row a line, as the window shows it going down (documentRows).
class DocumentRows final : public CellRows {
public:
    explicit DocumentRows(const DocumentImage& image) : image_(image), renderer_(image, screenColumns) {}
    [[nodiscard]] int count() const override { return image_.lineCount(); }
    // Renders one line at a time into the same buffer, so the row returned is good only until the
    // next call.
    std::span<const Cell> next() override {
        renderer_.next(line_);
        std::copy(line_.cells.begin(), line_.cells.end(), row_.begin());
        std::fill(row_.begin() + static_cast<std::ptrdiff_t>(line_.cells.size()), row_.end(),
                  Cell{' ', line_.blankAttr});
        return row_;
    }

private:
    const DocumentImage& image_;
    LineRenderer renderer_;
    RenderedLine line_;
    std::array<Cell, screenColumns> row_{};
};

}  // namespace

bool writePng(CellRows& rows, const CellFont& font, PngSink& sink, std::string& error) {
    const int count = rows.count();
    if (count <= 0) {
        error = "no rows to draw";
        return false;
    }
    const auto width = static_cast<uint32_t>(screenColumns * font.cellWidth);
    PngWriter png(sink);
    if (!png.begin(width, static_cast<uint32_t>(count) * CellFont::cellHeight, font)) {
        error = png.error();
        return false;
    }
    // The 16 rows of pixels of the last row of cells, packed: a row like
    // the one before it (blank lines, rules) is not drawn again.
    const size_t stride = png.rowBytes(width);
    std::vector<uint8_t> band(stride * CellFont::cellHeight), indices(width);
    std::array<Cell, screenColumns> drawn{};
    for (int r = 0; r < count; ++r) {
        const std::span<const Cell> cells = rows.next();
        // The first row is drawn whatever it holds: drawn starts as zeroed cells, and a first row
        // equal to them would otherwise send a band never filled in. The cells are copied because
        // a source may reuse its row.
        if (r == 0 || !std::equal(cells.begin(), cells.end(), drawn.begin())) {
            std::copy(cells.begin(), cells.end(), drawn.begin());
            for (int y = 0; y < CellFont::cellHeight; ++y) {
                uint8_t* out = indices.data();
                for (const Cell c : drawn) {
                    const unsigned dots = font.dots[c.character][static_cast<size_t>(y)];
                    const uint8_t ink = font.foreground[c.attribute], paper = font.background[c.attribute];
                    const std::array<uint8_t, 8>& shown = dotMasks[dots & 0xFF];
                    // Picks ink or paper by mask. With ink 15 and paper 1 the difference is 14:
                    // mask 0xFF gives 1 ^ 14 = 15, mask 0 leaves 1.
                    for (size_t x = 0; x < 8; ++x) out[x] = static_cast<uint8_t>(paper ^ ((ink ^ paper) & shown[x]));
                    // The mask table covers eight dots, so the ninth is read from bit 8 by itself.
                    if (font.cellWidth == 9) out[8] = (dots & 0x100) != 0 ? ink : paper;
                    out += font.cellWidth;
                }
                png.pack(indices.data(), width, band.data() + static_cast<size_t>(y) * stride);
            }
        }
        for (int y = 0; y < CellFont::cellHeight; ++y)
            if (!png.row(band.data() + static_cast<size_t>(y) * stride)) {
                error = png.error();
                return false;
            }
    }
    if (!png.end()) {
        error = png.error();
        return false;
    }
    return true;
}

bool writePng(std::span<const Cell> cells, const CellFont& font, PngSink& sink, std::string& error) {
    // An empty span passes this test and is refused by the row count in the other overload.
    if (cells.size() % screenColumns != 0) {
        error = "no rows to draw";
        return false;
    }
    SpanRows rows(cells);
    return writePng(rows, font, sink, error);
}

// Holds one line's cells and pixels at a time, so the picture's size does not decide the memory
// used here.
bool writeDocumentPng(const DocumentImage& image, const CellFont& font, PngSink& sink, std::string& error) {
    DocumentRows rows(image);
    return writePng(rows, font, sink, error);
}

PngRender renderPng(std::span<const Cell> cells, PictureStyle style) {
    PngRender result;
    if (cells.empty() || cells.size() % screenColumns != 0) {
        result.error = "no rows to draw";
        return result;
    }
    CellFont font;
    if (!loadCellFont(style, font, result.error)) return result;
    MemoryPng sink;
    result.ok = writePng(cells, font, sink, result.error);
    result.png = std::move(sink.png);
    return result;
}

}  // namespace selfdoc
