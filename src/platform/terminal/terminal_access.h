// Whether selfdoc has a terminal to show on and to read keys from.
#pragma once

#include <string>

#include "platform/terminal/terminfo_probe.h"

namespace selfdoc {

// Empty when standard output is a terminal the viewer can use and keys can
// be read from a terminal, else why not, in one line. Keys come from
// standard input, or, when that is not a terminal (the document came down a
// pipe), from the controlling terminal, which then becomes standard input
// for the document's commands too, as less does. probe gets the terminal's
// traits.
[[nodiscard]] std::string takeTerminal(TerminalProbe& probe);

}  // namespace selfdoc
