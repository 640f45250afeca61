// Terminal bytes to PC keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace selfdoc {
namespace {

std::vector<KeyEvent> decode(KeyDecoder& d, const std::string& bytes, bool thenTimeout = true) {
    for (char c : bytes) d.feed(static_cast<uint8_t>(c));
    if (thenTimeout) d.timeout();
    std::vector<KeyEvent> keys;
    while (auto k = d.takeKey()) keys.push_back(*k);
    return keys;
}

std::string show(const std::vector<KeyEvent>& keys) {
    std::string s;
    char buf[16];
    for (KeyEvent k : keys) {
        std::snprintf(buf, sizeof buf, "%02X/%02X ", k.scanCode, k.character);
        s += buf;
    }
    return s;
}

std::string printable(const std::string& bytes) {
    std::string s;
    for (char c : bytes) s += (c == 0x1B) ? std::string("ESC") : std::string(1, c);
    return s;
}

TEST(KeyDecoder, MapsTerminalBytesToPcKeys) {
    struct Case {
        std::string bytes;
        std::vector<KeyEvent> keys;
    };
    const Case cases[] = {
        {"\x1b[A", {{0x48, 0}}},
        {"\x1bOA", {{0x48, 0}}},
        {"\x1b[B", {{0x50, 0}}},
        {"\x1bOB", {{0x50, 0}}},
        {"\x1b[C", {{0x4D, 0}}},
        {"\x1b[D", {{0x4B, 0}}},
        {"\x1b[H", {{0x47, 0}}},
        {"\x1b[1~", {{0x47, 0}}},
        {"\x1bOH", {{0x47, 0}}},
        {"\x1b[F", {{0x4F, 0}}},
        {"\x1b[4~", {{0x4F, 0}}},
        {"\x1b[5~", {{0x49, 0}}},
        {"\x1b[6~", {{0x51, 0}}},
        {"\x1b[2~", {{0x52, 0}}},
        {"\x1b[3~", {{0x53, 0}}},
        {"\x1bOP", {{0x3B, 0}}},
        {"\x1b[11~", {{0x3B, 0}}},
        {"\x1b[[A", {{0x3B, 0}}},
        {"\x1bOS", {{0x3E, 0}}},
        {"\x1b[15~", {{0x3F, 0}}},
        {"\x1b[20~", {{0x43, 0}}},
        {"\x1b[21~", {{0x44, 0}}},
        {"\x1b", {{0x01, 0x1B}}},
        {"\r", {{0x1C, 0x0D}}},
        {"\x7f", {{0x0E, 0x08}}},
        {"\x08", {{0x0E, 0x08}}},
        {"\t", {{0x0F, 0x09}}},
        {" ", {{0x39, 0x20}}},
        {"s", {{0x1F, 's'}}},
        {"S", {{0x1F, 'S'}}},
        {"\x13", {{0x1F, 0x13}}},
        {"\x11", {{0x10, 0x11}}},  // Ctrl+S, Ctrl+Q
        {"\x1bs", {{0x1F, 0}}},
        {"\x1bU", {{0x16, 0}}},  // Alt+S, Alt+U
        {"tT", {{0x14, 't'}, {0x14, 'T'}}},
        {"~", {{0x29, '~'}}},
        {"?", {{0x35, '?'}}},
        {"0", {{0x0B, '0'}}},
        {"\x1b\x1b", {{0x01, 0x1B}, {0x01, 0x1B}}},
        {"\x1b[1;5A", {}},  // a key we do not know
        {"\x1b[1;5Ax", {{0x2D, 'x'}}},
        {"\xc3\xa9", {{0x00, 0x82}}},            // é as code page 437
        {"\xe2\x82\xac", {}},                    // the euro sign: none
        {"\x1b[", {{0x01, 0x1B}, {0x1A, '['}}},  // Esc, then [, typed apart
    };
    for (const Case& c : cases) {
        KeyDecoder d;
        std::vector<KeyEvent> keys = decode(d, c.bytes);
        EXPECT_EQ(show(keys), show(c.keys)) << printable(c.bytes);
        EXPECT_FALSE(d.pending());
    }
}

// A typed character beyond ASCII is the byte that draws it in the code page
// the document is shown in, and none where that code page has no byte for it.
TEST(KeyDecoder, ATypedCharacterIsTheByteOfItsGlyphInTheCodePage) {
    struct Case {
        int page;
        std::string bytes;
        std::vector<KeyEvent> keys;
    };
    const Case cases[] = {
        {437, "\xd0\x9f", {}},                  // Cyrillic capital Pe
        {866, "\xd0\x9f", {{0x00, 0x8F}}},      // its byte in 866
        {855, "\xd0\x9f", {{0x00, 0xDD}}},      // and in 855
        {866, "\xc3\xa9", {}},                  // e acute: 866 has none
        {866, "\xe2\x95\x90", {{0x00, 0xCD}}},  // a double line, where 437 has it
        {737, "\xce\xa9", {{0x00, 0x97}}},      // Greek capital Omega
        {866, "s", {{0x1F, 's'}}},
    };
    for (const Case& c : cases) {
        KeyDecoder d;
        d.setCodePage(*CodePage::numbered(c.page));
        EXPECT_EQ(show(decode(d, c.bytes)), show(c.keys)) << c.page << " " << c.bytes;
    }
}

TEST(KeyDecoder, HoldsAnEscapeUntilTheDelayOrMoreBytes) {
    KeyDecoder d;
    EXPECT_TRUE(decode(d, "\x1b", false).empty());
    EXPECT_TRUE(d.pending());
    EXPECT_TRUE(decode(d, "[", false).empty());
    EXPECT_EQ(show(decode(d, "B", false)), show({{0x50, 0}}));
    EXPECT_FALSE(d.pending());
    // Split anywhere, a sequence still decodes.
    EXPECT_EQ(show(decode(d, "\x1b[6", false)), "");
    EXPECT_EQ(show(decode(d, "~", false)), show({{0x51, 0}}));
}

TEST(KeyDecoder, TakesTheTerminalsOwnSequences) {
    KeyDecoder d;
    ASSERT_TRUE(d.addSequence("\x1b[192z", KeyEvent{0x3D, 0}));
    EXPECT_EQ(show(decode(d, "\x1b[192z")), show({{0x3D, 0}}));
    EXPECT_FALSE(d.addSequence("", KeyEvent{}));
    EXPECT_FALSE(d.addSequence(std::string(17, 'x'), KeyEvent{}));
}

// A control sequence too long to hold is dropped up to its final byte (a
// mouse report with large coordinates among them); what follows is typed.
TEST(KeyDecoder, DropsASequenceTooLongToHold) {
    KeyDecoder d;
    std::string endless = "\x1b[" + std::string(40, '1');
    decode(d, endless, false);
    EXPECT_EQ(show(decode(d, "~j")), show({{0x24, 'j'}}));
    EXPECT_EQ(show(decode(d, "\x1b[<0;12345;6789Mj")), show({{0x24, 'j'}}));
    // Cut short by Esc, which then acts.
    EXPECT_EQ(show(decode(d, "\x1b[" + std::string(20, '2') + "\x1b")), show({keys::esc}));
}

// Mouse reports: the wheel gives three Up or Down keys a notch, with or
// without Shift, Alt or Ctrl; clicks, releases and moves give nothing. The
// SGR form always; the old X10 form (ESC [ M and three bytes) only while
// reporting is on, where its bytes never turn into keys.
TEST(KeyDecoder, TurnsTheMouseWheelIntoLinesAndSwallowsClicks) {
    const std::vector<KeyEvent> up3{keys::up, keys::up, keys::up}, down3{keys::down, keys::down, keys::down};
    struct Case {
        std::string bytes;
        bool reporting;
        std::vector<KeyEvent> keys;
    };
    const Case cases[] = {
        {"\x1b[<64;10;5M", false, up3},
        {"\x1b[<65;80;25M", true, down3},
        {"\x1b[<69;1;1M", true, down3},  // Shift
        {"\x1b[<80;1;1M", true, up3},    // Ctrl
        {"\x1b[<65;300;100M\x1b[<64;3;3M", true,
         [&] {
             std::vector<KeyEvent> k = down3;
             k.insert(k.end(), up3.begin(), up3.end());
             return k;
         }()},
        {"\x1b[<0;10;5M\x1b[<0;10;5m", true, {}},   // a click and its release
        {"\x1b[<2;10;5Mx", true, {{0x2D, 'x'}}},    // the right button, then a key
        {"\x1b[<32;10;5M\x1b[<66;1;1M", true, {}},  // a drag; the wheel sideways
        {"\x1b[<96;10;5M\x1b[<97;1;1M", true, {}},  // moves with the wheel's bits: no lines
        {"\x1b[<64;10;5m", true, {}},               // no such release: nothing
        {"\x1b[M`!!", true, up3},                   // X10: 32 + 64
        {"\x1b[Ma\xff\xff", true, down3},
        {"\x1b[M #%q", true, {{0x10, 'q'}}},  // a click, then a key
    };
    for (const Case& c : cases) {
        KeyDecoder d;
        d.setMouseReports(c.reporting);
        EXPECT_EQ(show(decode(d, c.bytes)), show(c.keys)) << printable(c.bytes);
    }
}

// Every form of every function key a terminal sends without terminfo's
// help: F1-F10 in the VT220's numbers (16 skipped), F1-F4 as SS3 P-S and
// the Linux console's [[A-[[E, each the PC's scan code 3Bh-44h.
TEST(KeyDecoder, EveryBuiltInFormOfEachFunctionKey) {
    const char* numbers[] = {"11", "12", "13", "14", "15", "17", "18", "19", "20", "21"};
    for (int n = 1; n <= 10; ++n) {
        std::vector<std::string> forms = {std::string("\x1b[") + numbers[n - 1] + "~"};
        if (n <= 4) forms.push_back(std::string("\x1bO") + static_cast<char>('P' + n - 1));
        if (n <= 5) forms.push_back(std::string("\x1b[[") + static_cast<char>('A' + n - 1));
        for (const std::string& form : forms) {
            KeyDecoder d;
            EXPECT_EQ(show(decode(d, form)), show({{static_cast<uint8_t>(0x3A + n), 0}}))
                << "F" << n << " " << printable(form);
        }
    }
}

// The keyboard protocol's forms (with its disambiguating flag): Esc, the
// control keys, Ctrl and Alt with letters as CSI code;modifiers u (Caps Lock
// and Num Lock left out, alternate codes and event types passed over), its
// own codes for the editing, keypad and function keys, and F1, F2 and F4 as
// CSI P, Q and S. A key with Super, or Alt with a digit, is no PC key.
TEST(KeyDecoder, TakesTheKeyboardProtocolsForms) {
    struct Case {
        std::string bytes;
        std::vector<KeyEvent> keys;
    };
    const KeyEvent altX{0x2D, 0}, ctrlS{0x1F, 0x13};
    const Case cases[] = {
        {"\x1b[27u", {keys::esc}},
        {"\x1b[27;1u", {keys::esc}},
        {"\x1b[27;129u", {keys::esc}},  // with Num Lock
        {"\x1b[27u\x1b[27u", {keys::esc, keys::esc}},
        {"\x1b[13u", {keys::enter}},
        {"\x1b[13;5u", {keys::enter}},
        {"\x1b[9u", {keys::tab}},
        {"\x1b[9;2u", {keys::backTab}},
        {"\x1b[127u", {keys::backspace}},
        {"\x1b[115;5u", {ctrlS}},
        {"\x1b[115;69u", {ctrlS}},  // with Caps Lock
        {"\x1b[115:83;6u", {ctrlS}},
        {"\x1b[115;5:1u", {ctrlS}},
        {"\x1b[92;5u", {KeyEvent{0x2B, 0x1C}}},
        {"\x1b[120;3u", {altX}},
        {"\x1b[120;4u", {altX}},
        {"\x1b[120;7u", {altX}},
        {"\x1b[97u", {KeyEvent{0x1E, 'a'}}},
        {"\x1b[97;2u", {KeyEvent{0x1E, 'A'}}},
        {"\x1b[49;3u", {}},
        {"\x1b[115;9u", {}},
        {"\x1b[57399u", {KeyEvent{0x0B, '0'}}},
        {"\x1b[57414u", {keys::enter}},
        {"\x1b[57419u", {keys::up}},
        {"\x1b[57422u", {keys::pageDown}},
        {"\x1b[57423u", {keys::home}},
        {"\x1b[57426u", {keys::del}},
        {"\x1b[57366u", {keys::function(3)}},
        {"\x1b[P", {keys::function(1)}},
        {"\x1b[Q", {keys::function(2)}},
        {"\x1b[13~", {keys::function(3)}},
        {"\x1b[S", {keys::function(4)}},
        {"\x1b[u", {}},
        {"\x1b[;5u", {}},
    };
    for (const Case& c : cases) {
        KeyDecoder d;
        // Every key is whole at its last byte: no escape delay is needed.
        EXPECT_EQ(show(decode(d, c.bytes, false)), show(c.keys)) << printable(c.bytes);
        EXPECT_FALSE(d.pending()) << printable(c.bytes);
        EXPECT_EQ(d.takeNoted(), 0u) << printable(c.bytes);
    }
}

// The terminal's answers to the queries, and Ctrl+C and Ctrl+Z sent as keys,
// are noted and give no key; an answer longer than a key's sequence too.
TEST(KeyDecoder, NotesTheTerminalsAnswersAndTheSignalKeys) {
    struct Case {
        std::string bytes;
        unsigned noted;
    };
    const Case cases[] = {
        {"\x1b[?0u", KeyDecoder::keyboardFlags},
        {"\x1b[?31u\x1b[?62;22c", KeyDecoder::keyboardFlags | KeyDecoder::deviceAttributes},
        {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", KeyDecoder::deviceAttributes},
        {"\x1b[?1;2c", KeyDecoder::deviceAttributes},
        {"\x1b[99;5u", KeyDecoder::interruptTyped},
        {"\x1b[122;5u", KeyDecoder::suspendTyped},
        {"\x1b[99;3u", 0},
    };
    for (const Case& c : cases) {
        KeyDecoder d;
        const std::vector<KeyEvent> keys = decode(d, c.bytes + "x", false);
        EXPECT_EQ(d.takeNoted(), c.noted) << printable(c.bytes);
        EXPECT_EQ(d.takeNoted(), 0u) << printable(c.bytes);
        // What follows is typed as usual (Alt+C aside).
        EXPECT_EQ(show(keys), show(c.noted == 0 ? std::vector<KeyEvent>{{0x2E, 0}, {0x2D, 'x'}}
                                                : std::vector<KeyEvent>{{0x2D, 'x'}}))
            << printable(c.bytes);
    }
}

}  // namespace
}  // namespace selfdoc
