// The viewer's screens as they are first shown: taken from the real viewer
// run on a PC of the export's own, which has no disk, runs nothing and
// copies the screen the first time the viewer waits. The pictures draw
// them, and the web page carries the one its viewer draws first.
#pragma once

#include <optional>

#include "image/document_image.h"
#include "platform/text_screen.h"

namespace selfdoc {

// The 80 x 25 screen as the viewer shows it when it first waits for the
// reader (a key read, or a look at the keyboard), with every command
// declined and no auto-scroll; the PC has no disk and runs nothing. With
// topLine, the screen a reader gets from the line-number prompt: the first
// page drawn as at start, then the view from that line (0-based, at most the
// line count).
[[nodiscard]] TextScreen viewerScreen(const DocumentImage& image, std::optional<int> topLine = std::nullopt);

// The screen a web page's viewer draws first: the screen when it first
// waits (a key read, a look at the keyboard or at the clock, where the
// browser PC hands its cells to the page), on the page's terms: a command
// met before then gets the page's notice that commands do not run. Nothing
// before that wait depends on the clock or on keys, so it is the same
// screen at every start. None when the viewer ends without waiting ("~/Q"
// on its first page), which the page shows with the end's notice.
[[nodiscard]] std::optional<TextScreen> pageFirstScreen(const DocumentImage& image);

}  // namespace selfdoc
