// The viewer's one state record: the view, the colour and flags, the output
// path and the bars' texts, with the numbers that bound them.
#pragma once

#include <array>
#include <cstdint>

#include "image/document_image.h"
#include "platform/pc_vocabulary.h"

namespace selfdoc {

constexpr int titleTextSize = 81;
// The status bar: key help in columns 0-62 (what "~/F" replaces), then the
// line and column counters.
constexpr int statusHelpWidth = 63;
constexpr int lineCounterColumn = 67;
constexpr int lineCounterDigits = 4;
constexpr int columnCounterColumn = 76;
constexpr int columnCounterDigits = 3;
// The line-number prompt's field: four digits.
constexpr int lineNumberWidth = 4;
// Where the line-number and find prompts put their fields on the status row.
constexpr int lineNumberFieldColumn = 19;
constexpr int findFieldColumn = 15;

// The status bar as the viewer starts: key help (columns 0-62), then the
// counters (63-79).
inline constexpr uint8_t initialStatusText[] =
    "Esc=Quit,T=Write,F=Find,C=Cont,Keys="
    "\x18,\x19,\x1A,\x1B,"
    "PgUp,PgDn,Home,End,"
    "Row=0000,Col=000 ";
static_assert(sizeof(initialStatusText) - 1 == screenColumns, "the status bar fills its row");
// The find prompt's field takes as many characters as the key help has
// columns; the T key's name field, 64.
constexpr int findFieldWidth = statusHelpWidth;
constexpr int fileNameWidth = 64;

// PgUp and PgDn move the view a window's rows.
constexpr int pageStep = windowRows;
// Left and Right move the view this many columns, as far as sideCap.
constexpr int sideStep = 20;
constexpr int sideCap = 1020;
// The largest hOffset, a signed 16-bit count: a label jump or a search to a
// column further right shows the line from here.
constexpr int maxHOffset = 0x7FFF;

// The top line from which the view shows the last page of the text: the
// furthest End and Down go.
inline int lastTopLine(const DocumentImage& image) noexcept { return image.entryCount() - 1 - windowRows; }

constexpr int statusTextSize = 119;

// scrollMode values.
constexpr uint8_t scrollNone = 0x00;
constexpr uint8_t scrollForward = 0x01;
constexpr uint8_t scrollBackward = 0xFF;
constexpr uint8_t scrollRewind = 0xFE;

struct ViewerState {
    // View.
    int16_t topLine = 0;
    int16_t hOffset = 0;
    uint8_t drawRow = 1;
    // Colour and flags.
    uint8_t textAttr = 0;
    bool quitRequested = false;
    bool hideText = false;
    bool menuMode = false;
    bool directVideo = false;
    uint8_t pendingLabel = 0;
    uint8_t scrollMode = scrollNone;
    // Output and text areas.
    uint16_t videoSegment = monoVideoSegment;
    uint16_t statusPort = monoStatusPort;
    uint16_t directOffset = 0;
    // A retrace wait ran out of reads (a status bit that never changes):
    // the direct path stores without waiting from then on.
    bool retraceLost = false;
    std::array<uint8_t, titleTextSize> titleText{};
    std::array<uint8_t, statusTextSize> statusText{};
};

}  // namespace selfdoc
