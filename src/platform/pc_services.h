// The PC services the viewer is written against: BIOS video, keyboard and
// timer, the video hardware of the direct output path, and DOS console output.
// Everything the viewer knows of the machine it runs on passes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace selfdoc {

// A key as the BIOS keyboard read gives it: scan code and character (0 for
// keys without one).
struct KeyEvent {
    uint8_t scanCode = 0;
    uint8_t character = 0;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct CursorPosition {
    uint8_t row = 0;
    uint8_t col = 0;
    friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

// An inclusive rectangle of screen cells, as the BIOS scroll calls take it.
struct CellRect {
    uint8_t top = 0;
    uint8_t left = 0;
    uint8_t bottom = 0;
    uint8_t right = 0;
};

constexpr int screenColumns = 80;
constexpr int screenRows = 25;
constexpr uint16_t colourVideoSegment = 0xB800;
constexpr uint16_t monoVideoSegment = 0xB000;
constexpr uint16_t colourStatusPort = 0x03DA;
constexpr uint16_t monoStatusPort = 0x03BA;
// The status port's reads each retrace wait of the direct path takes at most
// (src/dos/bios.inc gives the reasons): a blank in progress is waited out
// for longer than the vertical blank lasts, the next one waited for over
// about two scan lines, at the fastest bus's half a microsecond a read.
// The block's numbers are generated from these.
constexpr int blankReads = 16384;
constexpr int displayReads = 256;
// The CRT status register's bit that is set while the display is in retrace.
constexpr uint8_t retraceBit = 0x01;

class PcServices {
public:
    virtual ~PcServices() = default;

    // BIOS video, display page 0.
    [[nodiscard]] virtual uint8_t readVideoMode() noexcept = 0;      // 0Fh
    virtual void setCursor(uint8_t row, uint8_t col) noexcept = 0;   // 02h
    [[nodiscard]] virtual CursorPosition readCursor() noexcept = 0;  // 03h
    // lines = 0 blanks the whole rectangle.
    virtual void scrollUp(uint8_t lines, uint8_t blankAttr, CellRect rect) noexcept = 0;    // 06h
    virtual void scrollDown(uint8_t lines, uint8_t blankAttr, CellRect rect) noexcept = 0;  // 07h
    virtual void writeCharAttr(uint8_t ch, uint8_t attr, uint16_t count) noexcept = 0;      // 09h
    virtual void teletype(uint8_t ch) noexcept = 0;                                         // 0Eh
    // The BIOS data area's byte at 0040:0084: the text screen's rows less
    // one, as EGA and later BIOSes keep it; 0 from BIOSes that know only 25
    // rows (XT, CGA, MDA). Read from memory, not by a call.
    [[nodiscard]] virtual uint8_t biosScreenRows() noexcept = 0;

    // Video hardware: a word store into video memory, and a port read (the
    // CRT status register, bit 0 set while the display is in retrace).
    virtual void storeVideoWord(uint16_t segment, uint16_t offset, uint16_t word) noexcept = 0;
    [[nodiscard]] virtual uint8_t readPort(uint16_t port) noexcept = 0;

    // BIOS keyboard: 00h waits for a key and removes it; 01h tells whether
    // one is waiting and leaves it there.
    [[nodiscard]] virtual KeyEvent readKey() noexcept = 0;
    [[nodiscard]] virtual std::optional<KeyEvent> checkKey() noexcept = 0;
    // DOS 0Ch: every key already typed is thrown away (the keyboard buffer
    // and whatever the keyboard has sent that has not reached it yet), so
    // that the next read takes a key typed from now on. DOS then calls the
    // input function named in AL; here the caller reads the key itself.
    virtual void flushKeyboard() noexcept = 0;
    // Not the PC's: a line the front end asks to bring to the top (a link
    // into a page opened at a line, which the reader's keys could not reach
    // in menu mode), from 1; taken once. The PC itself never asks, and a
    // front end that asks gives a key (scan code 0, character 0) as it does,
    // so that a key wait ends.
    [[nodiscard]] virtual std::optional<int> takeLineRequest() noexcept { return std::nullopt; }

    // BIOS timer 00h: ticks since midnight, about 18.2 a second.
    [[nodiscard]] virtual uint32_t readTicks() noexcept = 0;

    // DOS 09h: the bytes up to the first '$' (or the span's end) to the console.
    virtual void printString(std::span<const uint8_t> text) noexcept = 0;
    // DOS 3Ch create (or empty) a file, 3Dh open one for reading and writing:
    // a handle, or none when DOS refuses. The name is the bytes as typed.
    [[nodiscard]] virtual std::optional<int> createFile(std::span<const uint8_t> name) noexcept = 0;
    [[nodiscard]] virtual std::optional<int> openFile(std::span<const uint8_t> name) noexcept = 0;
    // Why the last create or open gave no handle, where the machine can say
    // more than DOS would: a few words for the status row ("it is the
    // document itself"), or empty.
    [[nodiscard]] virtual std::string_view whyNotOpened() noexcept { return {}; }
    // DOS 40h: writes the bytes at the handle's position. A count of 0 cuts
    // the file there.
    virtual void writeFile(int handle, std::span<const uint8_t> data) noexcept = 0;
    // DOS 3Eh: closes the handle; true when every write through it reached
    // the file (or printer) whole. A write that fell short, a full disk
    // say, shows here rather than in each write's count.
    [[nodiscard]] virtual bool closeFile(int handle) noexcept = 0;

    // The environment strings (the segment at offset 0x2C of the program
    // prefix): "NAME=value" entries each ending in NUL, then one more NUL.
    [[nodiscard]] virtual std::span<const uint8_t> environment() noexcept = 0;
    // DOS 4Bh, AL = 0: runs the program at path with the command tail (the
    // count byte, the tail, CR) and returns when it has ended. An empty path
    // (no command processor named) runs the platform's own shell on the
    // command that follows the tail's "/C". The result is not examined.
    virtual void execute(std::span<const uint8_t> path, std::span<const uint8_t> commandTail) noexcept = 0;

    // DOS 4Ch and INT 20h: the program ends with this return code. The caller
    // returns up to its own top level afterwards.
    virtual void terminate(uint8_t returnCode) noexcept = 0;
};

}  // namespace selfdoc
