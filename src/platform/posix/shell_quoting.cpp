// Shell-escape quoting, the style of coreutils' messages (cat, ls, rm):
//
//   plain          plain            a name that needs nothing stands bare
//   a b            'a b'            shell characters: in single quotes
//   it's           "it's"           a single quote alone: in double quotes
//   no ESC ]0;T    'no'$'\033'']0;T'  control bytes as $'...' escapes
#include "platform/posix/shell_quoting.h"

#include <cstdint>
#include <cstdio>

#include "platform/cp437.h"

namespace selfdoc {

namespace {

// What a printable byte asks of the quoting: whether it needs quotes at
// all, and whether double quotes would keep it as it is.
enum class Kind : uint8_t {
    Plain,    // needs no quotes
    Bare,     // needs no quotes, but only single quotes keep it
    Special,  // needs quotes; double quotes keep it too
    Shell,    // needs quotes; only single quotes keep it
};

// How one printable ASCII byte at index i of text counts. A '#' or '~' is
// special only where a word begins, a brace only standing alone.
Kind asciiKind(uint8_t c, size_t i, size_t size) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return Kind::Plain;
    switch (c) {
    case '%':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ']':
    case '_':
    case '@':
        return Kind::Plain;
    case ':':
    case ' ':
    case '\'':
        return Kind::Special;
    case '#':
    case '~':
        return i == 0 ? Kind::Special : Kind::Bare;
    case '{':
    case '}':
        return size == 1 ? Kind::Special : Kind::Bare;
    default:
        return Kind::Shell;  // ! " $ & ( ) * ; < = > ? [ \ ^ ` |
    }
}

// The length of the printable UTF-8 character at the start of s, or 0 when
// there is none there: a malformed or overlong sequence, a surrogate, a C1
// control, a line or paragraph separator, or a noncharacter.
size_t printableUtf8(std::string_view s) {
    const Utf8Character d = decodeUtf8(s, 0);
    const char32_t c = d.c;
    if (d.malformed || c <= 0x9F || c == 0x2028 || c == 0x2029) return 0;
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) return 0;
    return d.length;
}

void appendEscape(std::string& out, uint8_t c) {
    static constexpr char letters[] = "abtnvfr";  // 0x07 to 0x0D
    if (c >= 0x07 && c <= 0x0D) {
        out += '\\';
        out += letters[c - 0x07];
        return;
    }
    char octal[5];
    std::snprintf(octal, sizeof octal, "\\%03o", c);
    out += octal;
}

}  // namespace

std::string shellQuote(std::string_view text, bool utf8, Quoting quoting) {
    if (text.empty()) return "''";
    // One pass to see what the text needs, one to write it.
    bool quote = quoting == Quoting::Always, singleQuote = false, fitsDoubleQuotes = true;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            Kind kind = asciiKind(c, i, text.size());
            quote |= kind == Kind::Special || kind == Kind::Shell;
            fitsDoubleQuotes &= kind == Kind::Plain || kind == Kind::Special;
            singleQuote |= c == '\'';
            ++i;
        } else if (size_t n = utf8 && c >= 0x80 ? printableUtf8(text.substr(i)) : 0; n > 0) {
            i += n;
        } else {
            quote = true;
            fitsDoubleQuotes = false;
            ++i;
        }
    }
    if (!quote) return std::string(text);
    if (singleQuote && fitsDoubleQuotes) {
        std::string out(1, '"');
        out.append(text);
        out += '"';
        return out;
    }

    std::string out = "'";
    bool inEscape = false;  // inside $'...'
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        size_t n = c >= 0x20 && c < 0x7F ? 1 : (utf8 && c >= 0x80 ? printableUtf8(text.substr(i)) : 0);
        if (n == 0) {
            if (!inEscape) out += "'$'";
            inEscape = true;
            appendEscape(out, c);
            ++i;
            continue;
        }
        if (c == '\'') {
            // The first quote closes whichever quotes are open.
            out += "'\\''";
        } else {
            if (inEscape) out += "''";
            out.append(text.substr(i, n));
        }
        inEscape = false;
        i += n;
    }
    out += '\'';
    return out;
}

}  // namespace selfdoc
