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
};
// clang-format on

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
        }
        return;
    }
    if (isClosedCsi(s)) {  // a key we do not know, or a mouse report: ignored whole
        held_ = 0;
        if (isSgrMouse(s))
            if (std::optional<unsigned> button = sgrMousePress(s)) mouseButton(*button);
        return;
    }
    resolveHeld();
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
