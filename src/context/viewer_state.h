// The viewer's one state record and the context every routine works on: the
// state, the document image and the PC services, side by side so that many
// viewers can run in one process.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "field/input_field.h"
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
// Where the line-number and find prompts put their fields on the status row.
constexpr int lineNumberFieldColumn = 19;
constexpr int findFieldColumn = 15;

// Left and Right move the view this many columns, as far as sideCap.
constexpr int sideStep = 20;
constexpr int sideCap = 1020;

// The top line from which the view shows the last page of the text: the
// furthest End and Down go.
inline int lastTopLine(const DocumentImage& image) noexcept { return image.entryCount() - 24; }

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

// Breaks the cycles of commands that meet themselves: a command that moves
// the view, or asks for a jump or a return to the top, acts at most once at
// the same place in the text with the same view between two key reads; met
// again there, it does nothing. Past `capacity` such acts before a key, every
// further one does nothing, so the viewer is back reading keys within a
// bounded number of draws whatever the document holds.
class SelfMeetingGuard {
public:
    static constexpr int capacity = 512;

    // True the first time; records the act.
    [[nodiscard]] bool firstTime(uint32_t pos, int16_t topLine, int16_t hOffset) noexcept {
        for (int i = 0; i < count_; ++i)
            if (acts_[i].pos == pos && acts_[i].topLine == topLine && acts_[i].hOffset == hOffset) return false;
        if (count_ == capacity) return false;
        acts_[count_++] = Act{pos, topLine, hOffset};
        return true;
    }
    void keyRead() noexcept { count_ = 0; }

private:
    struct Act {
        uint32_t pos;
        int16_t topLine;
        int16_t hOffset;
    };
    std::array<Act, capacity> acts_{};
    int count_ = 0;
};

constexpr int commandTextSize = 128;

// What becomes of a document's "~/X{...}" commands: a document opened from a
// file asks first; one bound into its own executable runs them as written.
// Where no command can run at all (a browser), the reader is told so.
enum class CommandPolicy : uint8_t { Ask, Run, Skip, Unavailable };

// Told of each command that cannot run here, before the reader is told, so
// that the machine presenting the viewer can pass the command on.
class CommandRefusalListener {
public:
    virtual void commandRefused(std::span<const uint8_t> command) noexcept = 0;

protected:
    ~CommandRefusalListener() = default;
};

struct Viewer {
    Viewer(PcServices& services, const DocumentImage& document) noexcept;

    PcServices& pc;
    const DocumentImage& image;
    ViewerState state;
    InputField searchText{statusHelpWidth};
    uint16_t searchLength = 0;
    InputField lineNumberField{4};
    InputField fileNameField{64};
    // Overtype (false) or insert, for every field, for the whole run.
    bool insertMode = false;
    // The command of the last "~/X{...}": its bytes, or none without the brace.
    std::array<uint8_t, commandTextSize> commandText{};
    int commandLength = 0;
    // The brace text's whole length, of which commandText keeps the start.
    int commandFullLength = 0;
    bool commandGiven = false;
    CommandPolicy commandPolicy = CommandPolicy::Ask;
    CommandRefusalListener* refusalListener = nullptr;
    SelfMeetingGuard selfMeeting;
    // Set once the program has ended (quitViewer, or the video-mode refusal).
    bool ended = false;
};

}  // namespace selfdoc
