// The PC's numbers that the whole program names: the control characters that
// text and keys carry, the scan codes of a US keyboard and the key events
// they make, the attributes the viewer uses by name, the video modes, and the
// screen rows every layer knows.
#pragma once

#include <cstdint>

#include "platform/pc_services.h"

namespace selfdoc {

// Control characters.
namespace ctl {
constexpr uint8_t nul = 0x00;
constexpr uint8_t bel = 0x07;
constexpr uint8_t bs = 0x08;
constexpr uint8_t tab = 0x09;
constexpr uint8_t lf = 0x0A;
constexpr uint8_t cr = 0x0D;
constexpr uint8_t esc = 0x1B;
constexpr uint8_t del = 0x7F;
}  // namespace ctl

// Scan codes, as the BIOS keyboard read gives them.
namespace scan {
constexpr uint8_t esc = 0x01;
constexpr uint8_t backspace = 0x0E;
constexpr uint8_t tab = 0x0F;
constexpr uint8_t t = 0x14;
constexpr uint8_t y = 0x15;
constexpr uint8_t u = 0x16;
constexpr uint8_t enter = 0x1C;
constexpr uint8_t s = 0x1F;
constexpr uint8_t f = 0x21;
constexpr uint8_t x = 0x2D;
constexpr uint8_t c = 0x2E;
constexpr uint8_t n = 0x31;
constexpr uint8_t space = 0x39;
constexpr uint8_t f1 = 0x3B;
constexpr uint8_t f10 = 0x44;
constexpr uint8_t home = 0x47;
constexpr uint8_t up = 0x48;
constexpr uint8_t pageUp = 0x49;
constexpr uint8_t left = 0x4B;
constexpr uint8_t right = 0x4D;
constexpr uint8_t end = 0x4F;
constexpr uint8_t down = 0x50;
constexpr uint8_t pageDown = 0x51;
constexpr uint8_t insert = 0x52;
constexpr uint8_t del = 0x53;
// F1..F10 for number = 1..10.
constexpr uint8_t function(int number) noexcept { return static_cast<uint8_t>(f1 - 1 + number); }
}  // namespace scan

// Key events: the keys with a character, and the extended keys (character 0).
namespace keys {
constexpr KeyEvent esc{scan::esc, ctl::esc};
constexpr KeyEvent enter{scan::enter, ctl::cr};
constexpr KeyEvent backspace{scan::backspace, ctl::bs};
constexpr KeyEvent tab{scan::tab, ctl::tab};
constexpr KeyEvent backTab{scan::tab, 0};
constexpr KeyEvent up{scan::up, 0};
constexpr KeyEvent down{scan::down, 0};
constexpr KeyEvent left{scan::left, 0};
constexpr KeyEvent right{scan::right, 0};
constexpr KeyEvent home{scan::home, 0};
constexpr KeyEvent end{scan::end, 0};
constexpr KeyEvent pageUp{scan::pageUp, 0};
constexpr KeyEvent pageDown{scan::pageDown, 0};
constexpr KeyEvent insert{scan::insert, 0};
constexpr KeyEvent del{scan::del, 0};
constexpr KeyEvent function(int number) noexcept { return KeyEvent{scan::function(number), 0}; }
}  // namespace keys

// Attributes by name.
namespace attr {
// What the BIOS blanks a fresh screen with: light grey on black.
constexpr uint8_t normal = 0x07;
// The status row left behind when the viewer ends: light grey on blue.
constexpr uint8_t exitRow = 0x17;
// The screen a document's command runs on: bright white on blue.
constexpr uint8_t commandScreen = 0x1F;
// The title and status bars: black on light grey.
constexpr uint8_t bar = 0x70;
// Bit 7: blink (or a bright background).
constexpr uint8_t blinkBit = 0x80;
}  // namespace attr

// Video modes, as BIOS function 0Fh reports them.
namespace videoMode {
constexpr uint8_t text40 = 0x00;    // 40 x 25 text: a mode the viewer refuses
constexpr uint8_t grey80 = 0x02;    // 80 x 25 text on a colour adapter, colour burst off
constexpr uint8_t colour80 = 0x03;  // 80 x 25 text in colour
constexpr uint8_t mono80 = 0x07;    // 80 x 25 text on the monochrome adapter
// Bit 7, beside a mode: an EGA or VGA BIOS set it without clearing the screen.
constexpr uint8_t screenKept = 0x80;
}  // namespace videoMode

// The screen's rows as the viewer lays them out: the title bar, the text
// window, the status bar (also the prompts' row).
constexpr int titleRow = 0;
constexpr int windowTop = 1;
constexpr int windowBottom = screenRows - 2;
constexpr int windowRows = windowBottom - windowTop + 1;
constexpr int statusRow = screenRows - 1;

}  // namespace selfdoc
