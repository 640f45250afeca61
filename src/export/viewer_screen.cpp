// The viewer run on a PC that copies the screen at the viewer's first wait.
#include "export/viewer_screen.h"

#include <memory>

#include "platform/emulated_pc.h"
#include "screen/screen.h"
#include "viewer/viewer.h"

namespace selfdoc {

namespace {

// The viewer's PC for a picture: a colour screen, no disk, no programs. Once
// watching, the first time the viewer waits (looks for a key, or reads the
// clock, where the browser PC shows the page its cells) the screen is copied
// and Esc is typed, so the viewer ends there; before that (while the screen
// a picture starts from is drawn) a key asked for is Enter, which only lets
// a "~/W" go on.
class PicturePc final : public EmulatedPc {
public:
    PicturePc() noexcept : EmulatedPc(videoMode::colour80) {}

    void watch() noexcept { watching_ = true; }
    [[nodiscard]] const std::optional<TextScreen>& picture() const noexcept { return picture_; }
    // Whether the picture was copied at a wait, not at the viewer's end.
    [[nodiscard]] bool waited() const noexcept { return waited_; }

    KeyEvent readKey() noexcept override {
        if (!watching_) return keys::enter;
        take(true);
        escWaiting_ = false;
        return keys::esc;
    }
    std::optional<KeyEvent> checkKey() noexcept override {
        if (!watching_) return std::nullopt;
        take(true);
        if (escWaiting_) return keys::esc;
        return std::nullopt;
    }
    uint32_t readTicks() noexcept override {
        if (watching_) take(true);
        return 0;
    }
    // A viewer that quits without waiting ("~/Q" on its first page) leaves
    // the screen as it ends.
    void terminate(uint8_t returnCode) noexcept override {
        take(false);
        EmulatedPc::terminate(returnCode);
    }

private:
    void take(bool atWait) noexcept {
        if (picture_) return;
        picture_ = screen();
        waited_ = atWait;
        escWaiting_ = true;
    }

    bool watching_ = false;
    bool escWaiting_ = false;
    bool waited_ = false;
    std::optional<TextScreen> picture_;
};

// The viewer from its start until its first wait, commands met on the way
// handled as policy says.
TextScreen firstWait(PicturePc& pc, const DocumentImage& image, CommandPolicy policy) {
    auto viewer = std::make_unique<ViewerContext>(pc, image);
    viewer->commandPolicy = policy;
    pc.watch();
    viewerMain(*viewer);
    return pc.picture().value_or(pc.screen());
}

}  // namespace

TextScreen viewerScreen(const DocumentImage& image, std::optional<int> topLine) {
    PicturePc pc;
    // Declined, without asking: the view goes to the top as after a "no".
    if (!topLine) return firstWait(pc, image, CommandPolicy::Skip);
    auto viewer = std::make_unique<ViewerContext>(pc, image);
    ViewerContext& v = *viewer;
    v.commandPolicy = CommandPolicy::Skip;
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

std::optional<TextScreen> pageFirstScreen(const DocumentImage& image) {
    PicturePc pc;
    // As the page's viewer meets them: refused, with the notice it shows.
    TextScreen screen = firstWait(pc, image, CommandPolicy::Unavailable);
    if (!pc.waited()) return std::nullopt;
    return screen;
}

}  // namespace selfdoc
