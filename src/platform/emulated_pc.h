// The emulated PC's video side: one implementation of the BIOS text-mode
// semantics (cursor, scrolls, counted writes, teletype, DOS string output) and
// of the video memory and retrace signal the direct output path uses. The
// keyboard and the clock are left to the machine that presents it: the
// terminal front end or the scripted PC of the tests.
#pragma once

#include <array>
#include <cstdint>

#include "platform/key_queue.h"
#include "platform/pc_vocabulary.h"
#include "platform/text_screen.h"

namespace selfdoc {

// A BIOS scroll, recorded so that a front end can replay it with the
// terminal's own scrolling instead of repainting the rows it moved.
struct ScrollRecord {
    bool up = true;
    uint8_t lines = 0;  // never 0: blanking is not recorded as a scroll
    uint8_t blankAttr = 0;
    CellRect rect{};
};

class EmulatedPc : public PcServices {
public:
    static constexpr int scrollLogCapacity = 32;

    explicit EmulatedPc(uint8_t videoMode = videoMode::colour80) noexcept;

    uint8_t readVideoMode() noexcept override { return videoMode_; }
    uint8_t biosScreenRows() noexcept override { return screenRowsByte_; }
    // The mode and rows a program left (a command the viewer ran, say).
    void setVideoMode(uint8_t mode, uint8_t rowsByte = 0) noexcept {
        videoMode_ = mode;
        screenRowsByte_ = rowsByte;
    }
    void setCursor(uint8_t row, uint8_t col) noexcept override;
    CursorPosition readCursor() noexcept override { return cursor_; }
    void scrollUp(uint8_t lines, uint8_t blankAttr, CellRect rect) noexcept override;
    void scrollDown(uint8_t lines, uint8_t blankAttr, CellRect rect) noexcept override;
    void writeCharAttr(uint8_t ch, uint8_t attr, uint16_t count) noexcept override;
    void teletype(uint8_t ch) noexcept override;
    void storeVideoWord(uint16_t segment, uint16_t offset, uint16_t word) noexcept override;
    uint8_t readPort(uint16_t port) noexcept override;
    void printString(std::span<const uint8_t> text) noexcept override;
    void terminate(uint8_t returnCode) noexcept override;
    // A PC with no disk and no command processor: files cannot be made or
    // opened, the environment is empty and a program to run does nothing.
    std::optional<int> createFile(std::span<const uint8_t>) noexcept override { return std::nullopt; }
    std::optional<int> openFile(std::span<const uint8_t>) noexcept override { return std::nullopt; }
    void writeFile(int, std::span<const uint8_t>) noexcept override {}
    bool closeFile(int) noexcept override { return false; }
    std::span<const uint8_t> environment() noexcept override { return emptyEnvironment_; }
    void execute(std::span<const uint8_t>, std::span<const uint8_t>) noexcept override {}
    // Empties the keyboard ring; a machine that holds keys on their way to
    // it drops those too.
    void flushKeyboard() noexcept override { keyRing_.clear(); }

    [[nodiscard]] const TextScreen& screen() const noexcept { return screen_; }
    [[nodiscard]] TextScreen& screen() noexcept { return screen_; }
    [[nodiscard]] bool terminated() const noexcept { return terminated_; }
    [[nodiscard]] uint8_t returnCode() const noexcept { return returnCode_; }
    [[nodiscard]] int bellCount() const noexcept { return bells_; }

    // Scrolls since the last takeScrolls(); overflowed() when more came than
    // the log holds, in which case the front end repaints instead.
    struct ScrollLog {
        std::array<ScrollRecord, scrollLogCapacity> records{};
        int count = 0;
        bool overflowed = false;
    };
    [[nodiscard]] ScrollLog takeScrolls() noexcept;

protected:
    // The BIOS keyboard ring, which the presenting machine fills.
    [[nodiscard]] KeyQueue& keyRing() noexcept { return keyRing_; }
    [[nodiscard]] const KeyQueue& keyRing() const noexcept { return keyRing_; }
    // Called when the screen changed; a presenting machine marks itself dirty.
    virtual void screenChanged() noexcept {}
    // Called for the bell character of teletype output.
    virtual void bell() noexcept { ++bells_; }

private:
    static constexpr uint8_t emptyEnvironment_[1] = {0};
    void scroll(bool up, uint8_t lines, uint8_t blankAttr, CellRect rect) noexcept;
    void advanceLine() noexcept;

    TextScreen screen_;
    CursorPosition cursor_{};
    uint8_t videoMode_;
    uint8_t screenRowsByte_ = 0;
    bool retrace_ = false;
    bool terminated_ = false;
    uint8_t returnCode_ = 0;
    int bells_ = 0;
    ScrollLog scrolls_{};
    KeyQueue keyRing_;
};

}  // namespace selfdoc
