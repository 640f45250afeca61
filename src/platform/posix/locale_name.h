// Whether the environment names a UTF-8 locale, read from the names alone.
#pragma once

namespace selfdoc {

// Whether the locale the environment names for characters (LC_ALL, else
// LC_CTYPE, else LANG; the first that is set and not empty) uses UTF-8. Only
// the name is read: no locale data is loaded, and a UTF-8 locale that is not
// installed still means a UTF-8 terminal.
[[nodiscard]] bool localeNamesUtf8(const char* lcAll, const char* lcCtype, const char* lang);

// The same for this process's environment.
[[nodiscard]] bool environmentNamesUtf8();

}  // namespace selfdoc
