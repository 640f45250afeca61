// Names and values quoted for messages as coreutils quotes them: as a shell
// would read them back, with control bytes written as $'\NNN' escapes, so
// that a hostile file name or TERM value never reaches the terminal raw.
#pragma once

#include <string>
#include <string_view>

namespace selfdoc {

enum class Quoting {
    WhenNeeded,  // a plain name stands as it is (cat's file names)
    Always,      // always in quotes (a value: 'xterm', '--foo')
};

// The shell-escape quoting of text. utf8: the locale is UTF-8, so printable
// UTF-8 characters stand as they are; otherwise every byte above 0x7F is
// escaped. A colon also calls for quotes, as in coreutils' file names.
[[nodiscard]] std::string shellQuote(std::string_view text, bool utf8, Quoting quoting = Quoting::WhenNeeded);

}  // namespace selfdoc
