// The context every routine of the viewer works on: the state, the document
// image, the input fields and the PC services, side by side so that many
// viewers can run in one process.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "context/self_meeting_guard.h"
#include "context/viewer_state.h"
#include "field/input_field.h"
#include "image/document_image.h"
#include "platform/pc_services.h"

namespace selfdoc {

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

struct ViewerContext {
    ViewerContext(PcServices& services, const DocumentImage& document) noexcept;

    PcServices& pc;
    const DocumentImage& image;
    ViewerState state;
    InputField searchText{findFieldWidth};
    uint16_t searchLength = 0;
    InputField lineNumberField{lineNumberWidth};
    InputField fileNameField{fileNameWidth};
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
