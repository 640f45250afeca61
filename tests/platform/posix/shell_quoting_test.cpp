// Names and values quoted for messages as coreutils 9.1's cat and ls quote
// them (each expected text is what they print for the name).
#include "platform/posix/shell_quoting.h"

#include <gtest/gtest.h>

namespace selfdoc {
namespace {

struct Case {
    std::string text;
    std::string whenNeeded;  // cat's file names
    std::string always;      // ls --quoting-style=shell-escape-always
};

void expectQuoted(const Case* cases, size_t count, bool utf8) {
    for (size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(shellQuote(c.text, utf8), c.whenNeeded) << c.text;
        EXPECT_EQ(shellQuote(c.text, utf8, Quoting::Always), c.always) << c.text;
    }
}

TEST(ShellQuoting, QuotesAsCoreutilsDoes) {
    const Case cases[] = {
        {"plain", "plain", "'plain'"},
        {"dir/doc.sdoc", "dir/doc.sdoc", "'dir/doc.sdoc'"},
        {"%+,-._@]", "%+,-._@]", "'%+,-._@]'"},
        {"", "''", "''"},
        {"-", "-", "'-'"},
        {"no\x1b]0;T\a", "'no'$'\\033'']0;T'$'\\a'", "'no'$'\\033'']0;T'$'\\a'"},
        {"with space", "'with space'", "'with space'"},
        {"a:b", "'a:b'", "'a:b'"},
        {"it's", "\"it's\"", "\"it's\""},
        {"it's fine:", "\"it's fine:\"", "\"it's fine:\""},
        {"'", "\"'\"", "\"'\""},
        {"it's$x", "'it'\\''s$x'", "'it'\\''s$x'"},
        {"a\"b'", "'a\"b'\\'''", "'a\"b'\\'''"},
        {"$x", "'$x'", "'$x'"},
        {"a*b", "'a*b'", "'a*b'"},
        {"a?", "'a?'", "'a?'"},
        {"a\\b", "'a\\b'", "'a\\b'"},
        {"a=b", "'a=b'", "'a=b'"},
        {"a[b", "'a[b'", "'a[b'"},
        {"x!", "'x!'", "'x!'"},
        // '#' and '~' only where a word begins; braces only alone.
        {"a~", "a~", "'a~'"},
        {"~a", "'~a'", "'~a'"},
        {"a#b", "a#b", "'a#b'"},
        {"#a", "'#a'", "'#a'"},
        {"{", "'{'", "'{'"},
        {"{}", "{}", "'{}'"},
        {"x'~", "'x'\\''~'", "'x'\\''~'"},
        {"~'", "\"~'\"", "\"~'\""},
        // Control bytes, one $'...' for a run of them.
        {"tab\tx", "'tab'$'\\t''x'", "'tab'$'\\t''x'"},
        {"nl\nx", "'nl'$'\\n''x'", "'nl'$'\\n''x'"},
        {"\r", "''$'\\r'", "''$'\\r'"},
        {"\b\f\v", "''$'\\b\\f\\v'", "''$'\\b\\f\\v'"},
        {"\x01", "''$'\\001'", "''$'\\001'"},
        {"\x7f", "''$'\\177'", "''$'\\177'"},
        {"it's\x1bx", "'it'\\''s'$'\\033''x'", "'it'\\''s'$'\\033''x'"},
        {"\x1b'x", "''$'\\033'\\''x'", "''$'\\033'\\''x'"},
        // Where coreutils 9.1 writes '\033'\'''$'\033' (a backslash and
        // digits, read back), the escape stays an escape.
        {"\x1b'\x1b", "''$'\\033'\\'''$'\\033'", "''$'\\033'\\'''$'\\033'"},
    };
    expectQuoted(cases, std::size(cases), true);
}

TEST(ShellQuoting, PrintableUtf8StandsOnlyInAUtf8Locale) {
    const Case utf8[] = {
        {"\u00fcmlaut", "\u00fcmlaut", "'\u00fcmlaut'"},
        {"x'\u00fc", "\"x'\u00fc\"", "\"x'\u00fc\""},
        {"\U0001F600", "\U0001F600", "'\U0001F600'"},
        {"\u00a0x", "\u00a0x", "'\u00a0x'"},
        {"\xc2\x85", "''$'\\302\\205'", "''$'\\302\\205'"},  // C1 control NEL
        {"\xc2\x9b"
         "2J",
         "''$'\\302\\233''2J'", "''$'\\302\\233''2J'"},              // C1 CSI
        {"\u2028", "''$'\\342\\200\\250'", "''$'\\342\\200\\250'"},  // line separator
        {"\xef\xbf\xbe", "''$'\\357\\277\\276'", "''$'\\357\\277\\276'"},
        {"\xed\xa0\x80", "''$'\\355\\240\\200'", "''$'\\355\\240\\200'"},  // a surrogate
        {"\xff\xfe", "''$'\\377\\376'", "''$'\\377\\376'"},
        {"\xc3"
         "A",
         "''$'\\303''A'", "''$'\\303''A'"},                  // cut short
        {"\xc0\xaf", "''$'\\300\\257'", "''$'\\300\\257'"},  // overlong
    };
    expectQuoted(utf8, std::size(utf8), true);
    const Case ascii[] = {
        {"\u00fcmlaut", "''$'\\303\\274''mlaut'", "''$'\\303\\274''mlaut'"},
        {"\u00fc", "''$'\\303\\274'", "''$'\\303\\274'"},
    };
    expectQuoted(ascii, std::size(ascii), false);
}

}  // namespace
}  // namespace selfdoc
