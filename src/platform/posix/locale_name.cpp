// The locale's codeset from its name: "en_GB.UTF-8", "C.utf8", "de_DE.UTF-8@euro".
#include "platform/posix/locale_name.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace selfdoc {

// Takes the first non-empty name, cuts out what lies between its dot and any '@', and compares
// that in one normalised spelling.
bool localeNamesUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
    const char* name = nullptr;
    for (const char* candidate : {lcAll, lcCtype, lang}) {
        if (candidate != nullptr && *candidate != '\0') {
            name = candidate;
            break;
        }
    }
    if (name == nullptr) return false;
    // The codeset follows the dot.
    const char* dot = std::strchr(name, '.');
    // A bare "C" or "en_GB" names no codeset and so counts as not UTF-8.
    if (dot == nullptr) return false;
    std::string codeset;
    // "UTF-8" and "utf8" both become "utf8"; the unsigned cast keeps bytes above 0x7F valid for
    // tolower.
    for (const char* p = dot + 1; *p != '\0' && *p != '@'; ++p)
        if (*p != '-') codeset += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return codeset == "utf8";
}

bool environmentNamesUtf8() {
    // getenv gives null for an unset variable, which the loop above passes over.
    return localeNamesUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

}  // namespace selfdoc
