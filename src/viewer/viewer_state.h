// The viewer's one state record and the context every routine works on: the
// state, the document image and the PC services, side by side so that many
// viewers can run in one process.
#pragma once

#include <array>
#include <cstdint>

#include "image/document_image.h"
#include "platform/pc_services.h"

namespace selfdoc {

constexpr int titleTextSize = 81;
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
    std::array<uint8_t, titleTextSize> titleText{};
    std::array<uint8_t, statusTextSize> statusText{};
};

struct Viewer {
    Viewer(PcServices& services, const DocumentImage& document) noexcept;

    PcServices& pc;
    const DocumentImage& image;
    ViewerState state;
    // Set once the program has ended (quitViewer, or the video-mode refusal).
    bool ended = false;
};

}  // namespace selfdoc
