// The emulated PC presented by a web page: the page draws the screen's cells
// whenever the program is about to wait, keys come from the page's key
// events, the clock is the BIOS tick count since local midnight, and a file
// written is offered to the reader as a download. Every wait is an await on
// the page (Asyncify), so the viewer's loops stay as they are.
#pragma once

#include "platform/bios_clock.h"
#include "platform/emulated_pc.h"

namespace selfdoc {

class BrowserPc : public EmulatedPc {
public:
    static constexpr int handleCount = 4;
    // A line the page asks for (a link into it) stands among its keys as
    // this and the line: above every key's scan code and character.
    static constexpr int lineRequestMark = 0x10000;

    BrowserPc() noexcept : EmulatedPc(videoMode::colour80) {}

    KeyEvent readKey() noexcept override;
    std::optional<KeyEvent> checkKey() noexcept override;
    // A line the page asked for (a link to #line-N), as it was read among
    // the keys.
    std::optional<int> takeLineRequest() noexcept override;
    uint32_t readTicks() noexcept override;

    // A created file is a download under the name as typed; there is no disk
    // to open an old one from.
    std::optional<int> createFile(std::span<const uint8_t> name) noexcept override;
    std::optional<int> openFile(std::span<const uint8_t>) noexcept override { return std::nullopt; }
    void writeFile(int handle, std::span<const uint8_t> data) noexcept override;
    // The download is handed to the page whole: it cannot fall short.
    bool closeFile(int handle) noexcept override;

    // Hands the page what it needs to draw: the cells and the cursor.
    void flush() noexcept;

protected:
    void screenChanged() noexcept override {
        dirty_ = true;
        waiting_.interrupted();
    }
    void bell() noexcept override;

private:
    bool dirty_ = true;
    CursorPosition shownCursor_{0xFF, 0xFF};
    // Loops waiting for a key or the clock, which then give the page time.
    WaitingLoop waiting_;
    bool open_[handleCount] = {};
    std::optional<int> lineRequest_;
};

}  // namespace selfdoc
