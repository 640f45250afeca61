// The tilde markup, read.
#include "markup/markup_scanner.h"

#include "platform/pc_vocabulary.h"

namespace selfdoc {

namespace {

bool isHexDigit(uint8_t b) noexcept {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
}

// The low four bits, after taking 7 from bytes above '9'.
uint8_t hexValue(uint8_t b) noexcept { return static_cast<uint8_t>((b > '9' ? b - 7 : b) & 0x0F); }

uint8_t colourOf(uint8_t high, uint8_t low) noexcept {
    return static_cast<uint8_t>(hexValue(high) * 16 + hexValue(low));
}

// The brace text from pos up to "}" or CR; reading goes on after it.
void readBraceText(const DocumentImage& image, uint32_t pos, Construct& c) noexcept {
    c.textBegin = pos;
    for (;;) {
        uint8_t b = image.byteAt(pos);
        if (b == '}' || b == ctl::cr) break;
        ++pos;
    }
    c.textEnd = pos;
    c.next = pos + 1;
}

}  // namespace

Construct scanTilde(const DocumentImage& image, uint32_t pos) noexcept {
    Construct c;
    c.next = pos;
    const uint8_t n = image.byteAt(pos);
    if (n == '~') {
        c.next = pos + 1;
        return c;
    }
    if (n == '{') {
        c.kind = Construct::Kind::Nothing;
        return c;
    }
    if (n == '/') {
        c.kind = Construct::Kind::Command;
        c.letterAt = pos + 1;
        c.value = image.byteAt(c.letterAt);
        c.next = pos + 2;
        switch (c.value) {
        case 'X':
        case 'H':
        case 'F':
            // The byte after the letter is used up, brace or not.
            c.braced = image.byteAt(c.next) == '{';
            ++c.next;
            if (c.braced) readBraceText(image, c.next, c);
            break;
        case '{':
            c.braced = true;
            readBraceText(image, c.next, c);
            break;
        default:
            break;
        }
        return c;
    }
    if (n == '#') {
        c.kind = Construct::Kind::Label;
        c.value = image.byteAt(pos + 1);
        c.next = pos + 2;
        return c;
    }
    if (isHexDigit(n)) {
        const uint8_t m = image.byteAt(pos + 1);
        c.kind = Construct::Kind::Nothing;
        if (isHexDigit(m)) {
            c.kind = Construct::Kind::Colour;
            c.value = colourOf(n, m);
            c.next = pos + 2;
        }
        return c;
    }
    return c;  // the tilde shows itself
}

std::optional<uint8_t> initialColour(const DocumentImage& image) noexcept {
    if (image.textLength() < 3 || image.byteAt(0) != '~') return std::nullopt;
    const uint8_t n = image.byteAt(1), m = image.byteAt(2);
    if (isHexDigit(n) && isHexDigit(m)) return colourOf(n, m);
    return std::nullopt;
}

std::optional<LabelFound> nextLabel(const DocumentImage& image, uint32_t pos) noexcept {
    for (;;) {
        const uint8_t b = image.byteAt(pos++);
        if (b == ctl::cr) return std::nullopt;
        if (b != '~') continue;
        const uint32_t tilde = pos - 1;
        if (image.byteAt(pos) == ctl::cr) return std::nullopt;
        const Construct c = scanTilde(image, pos);
        if (c.kind == Construct::Kind::Label) {
            if (c.value == ctl::cr) return std::nullopt;
            if (c.value != '~') return LabelFound{c.value, tilde};
        }
        // Anything else is looked through from its second byte on: a label
        // in a command's letter or brace text is found, and a tilde in a
        // label name's place begins the next one.
        pos = tilde + 2;
    }
}

}  // namespace selfdoc
