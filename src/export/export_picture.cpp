// Screens of the viewer on a PC that takes a picture, and PNGs by libansilove.
#include "export/export_picture.h"

#include <ansilove.h>

#include <memory>

#include "export/export_text.h"
#include "platform/emulated_pc.h"
#include "screen/screen.h"
#include "viewer/viewer.h"

namespace selfdoc {

namespace {

// The viewer's PC for a picture: a colour screen, no disk, no programs. Once
// watching, the first time the viewer looks for a key the screen is copied
// and Esc is typed, so the viewer ends there; before that (while the screen
// a picture starts from is drawn) a key asked for is Enter, which only lets
// a "~/W" go on.
class PicturePc final : public EmulatedPc {
public:
    PicturePc() noexcept : EmulatedPc(videoMode::colour80) {}

    void watch() noexcept { watching_ = true; }
    [[nodiscard]] const std::optional<TextScreen>& picture() const noexcept { return picture_; }

    KeyEvent readKey() noexcept override {
        if (!watching_) return keys::enter;
        take();
        escWaiting_ = false;
        return keys::esc;
    }
    std::optional<KeyEvent> checkKey() noexcept override {
        if (!watching_) return std::nullopt;
        take();
        if (escWaiting_) return keys::esc;
        return std::nullopt;
    }
    uint32_t readTicks() noexcept override { return 0; }
    // A viewer that quits without waiting ("~/Q" on its first page) leaves
    // the screen as it ends.
    void terminate(uint8_t returnCode) noexcept override {
        take();
        EmulatedPc::terminate(returnCode);
    }

private:
    void take() noexcept {
        if (picture_) return;
        picture_ = screen();
        escWaiting_ = true;
    }

    bool watching_ = false;
    bool escWaiting_ = false;
    std::optional<TextScreen> picture_;
};

}  // namespace

TextScreen viewerScreen(const DocumentImage& image, std::optional<int> topLine) {
    PicturePc pc;
    auto viewer = std::make_unique<ViewerContext>(pc, image);
    ViewerContext& v = *viewer;
    // Declined, without asking: the view goes to the top as after a "no".
    v.commandPolicy = CommandPolicy::Skip;
    if (!topLine) {
        pc.watch();
        viewerMain(v);
        return pc.picture().value_or(pc.screen());
    }
    if (!initScreen(v)) return pc.screen();
    v.state.topLine = 0;
    applyInitialColour(v);
    carryOut(v, redrawAll(v));
    // The reader's N key: what the first page asked of the main loop is
    // taken as done, hidden text ends, and the prompt puts the line on top.
    v.state.quitRequested = false;
    v.state.pendingLabel = 0;
    v.state.scrollMode = scrollNone;
    v.state.hideText = false;
    v.selfMeeting.keyRead();
    v.state.topLine = static_cast<int16_t>(*topLine);
    pc.watch();
    carryOut(v, redrawAll(v));
    runMainLoop(v);
    return pc.picture().value_or(pc.screen());
}

std::vector<Cell> documentRows(const DocumentImage& image) {
    std::vector<Cell> cells;
    for (const RenderedLine& line : renderDocument(image, screenColumns)) {
        cells.insert(cells.end(), line.cells.begin(), line.cells.end());
        cells.insert(cells.end(), screenColumns - line.cells.size(), Cell{' ', line.blankAttr});
    }
    return cells;
}

PngRender renderPng(std::span<const Cell> cells, PictureStyle style) {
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
    options.font = ANSILOVE_FONT_CP437;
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

}  // namespace selfdoc
