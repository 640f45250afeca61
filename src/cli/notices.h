// What --version prints: the version, selfdoc's licence, and the notices of
// the libraries a statically linked program carries with it.
#pragma once

#include <string>

namespace selfdoc {

// program: "selfdoc" or "selfdoc-make". withTerminfo: the program carries
// ncurses' terminfo library (selfdoc, and every self-displaying executable).
[[nodiscard]] std::string versionText(const char* program, bool withTerminfo);

// selfdoc-export, linked statically, whose pictures a program linked
// dynamically draws.
[[nodiscard]] std::string exporterVersionText(const char* program);

// For a program linked dynamically (selfdoc-export's picture program), which
// carries no library's code with it: the version and selfdoc's licence.
[[nodiscard]] std::string dynamicVersionText(const char* program);

}  // namespace selfdoc
