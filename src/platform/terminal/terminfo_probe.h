// What the terminal's description says about it: whether the viewer can use
// it at all, and the traits the renderer and key decoder need.
#pragma once

#include <string>
#include <string_view>

#include "platform/posix/locale_name.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen_renderer.h"

namespace selfdoc {

struct TerminalProbe {
    bool usable = false;
    std::string whyNot;  // when not usable: one line for the user
    TerminalTraits traits;
    int colours = 0;            // how many the description says the terminal has
    bool directColour = false;  // COLORTERM or the description says it takes 24-bit colours
    bool builtIn = false;       // described by selfdoc's own xterm description, not terminfo's
};

// Whether TERM names a terminal that speaks xterm's sequences but may be
// newer than the machine's terminfo database (kitty, foot, ghostty, wezterm
// and the like), so that selfdoc's own description stands in for a missing
// entry.
[[nodiscard]] bool speaksXtermWithoutEntry(std::string_view term) noexcept;

// Reads the terminfo entry of $TERM for the terminal on fd; where there is
// none and TERM names an xterm-compatible terminal, takes the traits of
// xterm-256color's entry instead. Sets traits.utf8
// from the locale's name and traits.monochrome when the terminal has no
// colours; traits.palette stays the terminal's own.
[[nodiscard]] TerminalProbe probeTerminal(int fd);

// Monochrome (as a monochrome adapter shows it) when the terminal has no
// colours, when --mono was given, or when NO_COLOR is set and not empty.
void chooseColours(TerminalTraits& traits, bool monoOption, const char* noColor) noexcept;

// Whether the terminal takes 24-bit colours: COLORTERM is "truecolor" or
// "24bit", or its description has the RGB or Tc capability.
[[nodiscard]] bool namesDirectColour(const char* colorterm, bool rgbOrTc);

// The palette that shows the VGA's own sixteen colours on the probed
// terminal: direct colour, else the nearest of 256 colours. Palette::terminal
// when it has neither, and the terminal's own sixteen are shown instead.
[[nodiscard]] Palette vgaPaletteFor(const TerminalProbe& probe);

// Adds the key sequences the terminal's description names to the decoder.
void addTerminfoKeys(KeyDecoder& decoder);

}  // namespace selfdoc
