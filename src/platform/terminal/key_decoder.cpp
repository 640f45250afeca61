// Key sequences as data: the bytes each terminal key sends; single bytes are
// the keys of the US PC keyboard.
#include "platform/terminal/key_decoder.h"

#include "platform/pc_keyboard.h"

namespace selfdoc {

namespace {

struct Sequence {
    std::string_view bytes;
    KeyEvent key;
};

using keys::backTab, keys::del, keys::down, keys::end, keys::home, keys::insert, keys::left, keys::pageDown,
    keys::pageUp, keys::right, keys::up;
constexpr KeyEvent f(int n) { return keys::function(n); }

// Both cursor-key encodings (normal and application mode), the xterm and
// VT220 editing keys, and the Linux console's function keys.
// clang-format off
constexpr Sequence sequences[] = {
    {"\x1b[A",   up},       {"\x1bOA",   up},
    {"\x1b[B",   down},     {"\x1bOB",   down},
    {"\x1b[C",   right},    {"\x1bOC",   right},
    {"\x1b[D",   left},     {"\x1bOD",   left},
    {"\x1b[H",   home},     {"\x1bOH",   home},     {"\x1b[1~",  home},     {"\x1b[7~",  home},
    {"\x1b[F",   end},      {"\x1bOF",   end},      {"\x1b[4~",  end},      {"\x1b[8~",  end},
    {"\x1b[5~",  pageUp},   {"\x1b[6~",  pageDown},
    {"\x1b[2~",  insert},   {"\x1b[3~",  del},
    {"\x1b[Z",   backTab},
    {"\x1bOP",   f(1)},     {"\x1b[11~", f(1)},     {"\x1b[[A",  f(1)},
    {"\x1bOQ",   f(2)},     {"\x1b[12~", f(2)},     {"\x1b[[B",  f(2)},
    {"\x1bOR",   f(3)},     {"\x1b[13~", f(3)},     {"\x1b[[C",  f(3)},
    {"\x1bOS",   f(4)},     {"\x1b[14~", f(4)},     {"\x1b[[D",  f(4)},
    {"\x1b[15~", f(5)},     {"\x1b[[E",  f(5)},
    {"\x1b[17~", f(6)},     {"\x1b[18~", f(7)},     {"\x1b[19~", f(8)},
    {"\x1b[20~", f(9)},     {"\x1b[21~", f(10)},
    {"\x1bOM",   keys::enter},
    // The keyboard protocol's F1, F2 and F4 (its F3 is CSI 13 ~).
    {"\x1b[P",   f(1)},     {"\x1b[Q",   f(2)},     {"\x1b[S",   f(4)},
};

// The keyboard protocol's own codes for keys that are not characters
// (private-use code points), as CSI code u: the editing keys, the keypad's
// keys and F1-F10.
struct ProtocolKey {
    unsigned code;
    KeyEvent key;
};
constexpr ProtocolKey protocolKeys[] = {
    {57344, keys::esc},    {57345, keys::enter},  {57346, keys::tab},     {57347, keys::backspace},
    {57348, insert},       {57349, del},          {57350, left},          {57351, right},
    {57352, up},           {57353, down},         {57354, pageUp},        {57355, pageDown},
    {57356, home},         {57357, end},
    {57364, f(1)},  {57365, f(2)},  {57366, f(3)},  {57367, f(4)},  {57368, f(5)},
    {57369, f(6)},  {57370, f(7)},  {57371, f(8)},  {57372, f(9)},  {57373, f(10)},
    {57414, keys::enter},                                                     // the keypad's Enter
    {57417, left},         {57418, right},        {57419, up},            {57420, down},
    {57421, pageUp},       {57422, pageDown},     {57423, home},          {57424, end},
    {57425, insert},       {57426, del},
};
// clang-format on

// The keypad's characters (57399-57413: 0-9 . / * - +), typed as such.
constexpr unsigned keypadZero = 57399;
constexpr char keypadCharacters[] = "0123456789./*-+";

// Modifier bits of the keyboard protocol, sent as one more than their sum;
// Caps Lock and Num Lock (64, 128) change no key here.
constexpr unsigned modShift = 1, modAlt = 2, modCtrl = 4, modOthers = ~(modShift | modAlt | modCtrl | 64u | 128u);

bool isLetter(uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

// A CSI sequence still collecting its parameters: ESC [ then bytes 0x20-0x3F.
bool isOpenCsi(std::string_view s) {
    if (s.size() < 2 || static_cast<uint8_t>(s[0]) != ctl::esc || s[1] != '[') return false;
    for (size_t i = 2; i < s.size(); ++i)
        if (static_cast<uint8_t>(s[i]) < 0x20 || static_cast<uint8_t>(s[i]) > 0x3F) return false;
    return true;
}

// A complete CSI sequence: the open part, then one final byte 0x40-0x7E.
bool isClosedCsi(std::string_view s) {
    if (s.size() < 3) return false;
    uint8_t last = static_cast<uint8_t>(s.back());
    return isOpenCsi(s.substr(0, s.size() - 1)) && last >= 0x40 && last <= 0x7E;
}

// The button number of an SGR mouse press, ESC [ < b ; x ; y M (a release
// ends in m); nothing for a release or for any other sequence.
std::optional<unsigned> sgrMousePress(std::string_view s) {
    if (s.size() < 4 || s.substr(0, 3) != "\x1b[<" || s.back() != 'M') return std::nullopt;
    unsigned button = 0;
    size_t i = 3;
    for (; i + 1 < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        button = button * 10 + static_cast<unsigned>(s[i] - '0');
    if (i == 3 || i + 1 >= s.size() || s[i] != ';') return std::nullopt;
    return button;
}

bool isSgrMouse(std::string_view s) { return s.size() >= 3 && s.substr(0, 3) == "\x1b[<"; }

}  // namespace

bool KeyDecoder::addSequence(std::string_view bytes, KeyEvent key) noexcept {
    if (bytes.empty() || bytes.size() > maxSequence || extraCount_ == extraCapacity) return false;
    Extra& e = extras_[extraCount_++];
    for (size_t i = 0; i < bytes.size(); ++i) e.bytes[i] = bytes[i];
    e.length = static_cast<uint8_t>(bytes.size());
    e.key = key;
    return true;
}

void KeyDecoder::emit(KeyEvent key) noexcept {
    if (outCount_ == outputCapacity) return;
    out_[(outHead_ + outCount_) % outputCapacity] = key;
    ++outCount_;
}

std::optional<KeyEvent> KeyDecoder::takeKey() noexcept {
    if (outCount_ == 0) return std::nullopt;
    KeyEvent k = out_[outHead_];
    outHead_ = (outHead_ + 1) % outputCapacity;
    --outCount_;
    return k;
}

void KeyDecoder::discard() noexcept {
    held_ = 0;
    skippingCsi_ = false;
    skippingReply_ = false;
    utf8Left_ = 0;
    outHead_ = outCount_ = 0;
}

void KeyDecoder::feedPlain(uint8_t b) noexcept {
    if (utf8Left_ > 0) {
        if ((b & 0xC0) == 0x80) {
            utf8Value_ = utf8Value_ << 6 | (b & 0x3F);
            if (--utf8Left_ == 0) {
                if (std::optional<uint8_t> c = codePage_.upperByteFor(utf8Value_)) emit(keyForByte(*c));
            }
            return;
        }
        utf8Left_ = 0;  // a broken character is dropped
    }
    if (b >= 0xC2 && b <= 0xF4) {
        utf8Left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        utf8Value_ = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
        return;
    }
    if (b >= 0x80) return;
    emit(keyForByte(b));
}

void KeyDecoder::feed(uint8_t b) noexcept {
    if (skippingCsi_) {
        if (b >= 0x20 && b <= 0x3F) return;
        skippingCsi_ = false;
        // A terminal's answer to the device attributes query is often longer
        // than a key's sequence.
        if (skippingReply_ && b == 'c') noted_ |= deviceAttributes;
        if (b >= 0x40 && b <= 0x7E) return;
    }
    if (held_ == 0 && (b != ctl::esc || utf8Left_ > 0)) {
        feedPlain(b);
        return;
    }
    buffer_[held_++] = b;
    std::string_view s = heldBytes();
    // ESC [ M and three bytes, whatever they are.
    if (mouseReports_ && s.size() >= 3 && s.substr(0, 3) == "\x1b[M") {
        if (held_ < 6) return;
        held_ = 0;
        mouseButton(static_cast<uint8_t>(s[3]) - 32u);
        return;
    }
    bool prefix = false;
    auto consider = [&](std::string_view seq, KeyEvent key) {
        if (seq == s) {
            emit(key);
            held_ = 0;
            return true;
        }
        if (seq.size() > s.size() && seq.substr(0, s.size()) == s) prefix = true;
        return false;
    };
    for (int i = 0; i < extraCount_; ++i)
        if (consider(std::string_view(extras_[i].bytes.data(), extras_[i].length), extras_[i].key)) return;
    for (const Sequence& seq : sequences)
        if (consider(seq.bytes, seq.key)) return;
    if (prefix || s.size() == 1) return;
    if (isOpenCsi(s)) {
        if (held_ == maxSequence) {  // a sequence too long to hold is dropped whole
            held_ = 0;
            skippingCsi_ = true;
            skippingReply_ = s[2] == '?';
        }
        return;
    }
    if (isClosedCsi(s)) {
        held_ = 0;
        closedCsi(s);
        return;
    }
    resolveHeld();
}

// Replies to the front end's queries are noted; the keyboard protocol's
// keys become PC keys; anything else (a key we do not know, a mouse report)
// is ignored whole.
void KeyDecoder::closedCsi(std::string_view s) noexcept {
    if (isSgrMouse(s)) {
        if (std::optional<unsigned> button = sgrMousePress(s)) mouseButton(*button);
        return;
    }
    const char final = s.back();
    std::string_view body = s.substr(2, s.size() - 3);
    if (!body.empty() && body[0] == '?') {
        if (final == 'u') noted_ |= keyboardFlags;
        if (final == 'c') noted_ |= deviceAttributes;
        return;
    }
    if (final != 'u') return;
    // CSI code[:alternates] [; modifiers[:event]] u; of each field only its
    // first number counts (alternate codes and event types are asked for
    // only by flags not set here).
    unsigned numbers[2] = {0, 1};
    int field = 0;
    bool skip = false, any = false;
    for (char c : body) {
        if (c == ';') {
            if (++field == 2) return;
            numbers[field] = 0;
            skip = false;
        } else if (c == ':') {
            skip = true;
        } else if (c >= '0' && c <= '9') {
            if (!skip && numbers[field] < 0x110000)
                numbers[field] = numbers[field] * 10 + static_cast<unsigned>(c - '0');
            any = any || field == 0;
        } else {
            return;
        }
    }
    if (!any || numbers[1] == 0) return;
    protocolKey(numbers[0], numbers[1] - 1);
}

// A key of the keyboard protocol as the PC keyboard gives it: Esc, Enter,
// Tab (Shift+Tab the back tab), Backspace, the editing and function keys,
// Ctrl and Alt with a letter; Ctrl+C and Ctrl+Z are noted, as the signals
// the terminal would have sent. Keys with Super, Hyper or Meta, and Alt with
// anything but a letter, give nothing.
void KeyDecoder::protocolKey(unsigned code, unsigned mods) noexcept {
    if ((mods & modOthers) != 0) return;
    const bool shift = mods & modShift, alt = mods & modAlt, ctrl = mods & modCtrl;
    switch (code) {
    case 27:
        emit(keys::esc);
        return;
    case 13:
        emit(keys::enter);
        return;
    case 9:
        emit(shift ? backTab : keys::tab);
        return;
    case 127:
    case 8:
        emit(keys::backspace);
        return;
    default:
        break;
    }
    for (const ProtocolKey& p : protocolKeys)
        if (p.code == code) {
            emit(p.key == keys::tab && shift ? backTab : p.key);
            return;
        }
    if (code >= keypadZero && code < keypadZero + sizeof keypadCharacters - 1) {
        emit(keyForByte(static_cast<uint8_t>(keypadCharacters[code - keypadZero])));
        return;
    }
    if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
    if (ctrl || alt) {
        if (!(code >= 'a' && code <= 'z')) {
            // Ctrl with the keys whose control characters the PC types too.
            static constexpr std::string_view withCtrl = "[\\]";
            if (ctrl && !alt && code < 0x80 && withCtrl.find(static_cast<char>(code)) != std::string_view::npos)
                emit(keyForByte(static_cast<uint8_t>(code & 0x1F)));
            return;
        }
        if (alt) {
            emit(altKey(static_cast<uint8_t>(code)));
        } else if (code == 'c') {
            noted_ |= interruptTyped;
        } else if (code == 'z') {
            noted_ |= suspendTyped;
        } else {
            emit(keyForByte(static_cast<uint8_t>(code & 0x1F)));
        }
        return;
    }
    // A character, sent as a key (where the terminal reports every key so).
    if (shift && code >= 'a' && code <= 'z') code -= 'a' - 'A';
    if (code >= 0x20 && code < 0x7F)
        emit(keyForByte(static_cast<uint8_t>(code)));
    else if (code >= 0xA0 && code < 0xE000)
        if (std::optional<uint8_t> c = codePage_.upperByteFor(static_cast<char32_t>(code))) emit(keyForByte(*c));
}

// The held bytes are no known sequence: ctl::esc and a letter is Alt with that
// letter; otherwise the ctl::esc is the Esc key and the rest are typed anew.
void KeyDecoder::resolveHeld() noexcept {
    std::array<uint8_t, maxSequence> bytes = buffer_;
    int count = held_;
    held_ = 0;
    if (count == 2 && isLetter(bytes[1])) {
        emit(altKey(bytes[1]));
        return;
    }
    emit(keyForByte(ctl::esc));
    for (int i = 1; i < count; ++i) feed(bytes[i]);
}

// Bits 0, 1 and 6 name the button (64 and 65: the wheel up and down); 4, 8
// and 16 are Shift, Alt and Ctrl, 32 a move with the button held.
void KeyDecoder::mouseButton(unsigned button) noexcept {
    if ((button & 32u) != 0) return;
    const unsigned which = button & 0xC3u;
    if (which != 64 && which != 65) return;
    for (int i = 0; i < wheelLines; ++i) emit(which == 64 ? keys::up : keys::down);
}

void KeyDecoder::timeout() noexcept {
    if (held_ == 0) return;
    if (held_ == 1) {
        held_ = 0;
        emit(keyForByte(ctl::esc));
        return;
    }
    std::array<uint8_t, maxSequence> bytes = buffer_;
    int count = held_;
    held_ = 0;
    if (count == 2 && isLetter(bytes[1])) {  // ctl::esc O, say, is Alt+O when nothing follows
        emit(altKey(bytes[1]));
        return;
    }
    emit(keyForByte(ctl::esc));
    for (int i = 1; i < count; ++i) feedPlain(bytes[i]);
}

}  // namespace selfdoc
