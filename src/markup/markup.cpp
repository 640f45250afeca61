// The tilde markup: escapes, colours, labels, and the commands that act when
// their line is drawn.
#include "markup/markup.h"

namespace selfdoc {

namespace {


bool isHexDigit(uint8_t b) noexcept {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
}

// The low four bits, after taking 7 from bytes above '9'.
uint8_t hexValue(uint8_t b) noexcept { return static_cast<uint8_t>((b > '9' ? b - 7 : b) & 0x0F); }

constexpr TildeResult nothingShown() noexcept { return TildeResult{TildeResult::Kind::NothingShown}; }
constexpr TildeResult abandon(DrawAction a) noexcept {
    return TildeResult{TildeResult::Kind::Abandon, 0, a, TildeResult::Bar::None};
}

// Copies the brace text that follows (up to "}" or CR, which is used up) into
// area, at most size bytes; the rest of an over-long text is passed over.
// Gives the number of bytes copied.
int copyBraceText(const Viewer& v, uint32_t& pos, uint8_t* area, int size) noexcept {
    int n = 0;
    for (;;) {
        uint8_t b = v.image.byteAt(pos++);
        if (b == '}' || b == ctl::cr) return n;
        if (n < size) area[n++] = b;
    }
}

// "~/H" and "~/F": the area is blanked; with a brace text it is filled from
// its start and the bar is to be redrawn at once. Text past the area is cut off.
TildeResult replaceBar(Viewer& v, uint32_t& pos, uint8_t* area, int size, TildeResult::Bar bar) noexcept {
    for (int i = 0; i < size; ++i) area[i] = ' ';
    if (v.image.byteAt(pos++) != '{') return nothingShown();
    copyBraceText(v, pos, area, size);
    TildeResult r = nothingShown();
    r.barChanged = bar;
    return r;
}

TildeResult waitForKey(Viewer& v) noexcept {
    while (v.pc.checkKey()) (void)v.pc.readKey();
    KeyEvent k = v.pc.readKey();
    if (k.character == ctl::esc) return abandon(DrawAction::Quit);
    return nothingShown();
}

TildeResult command(Viewer& v, uint8_t c, uint32_t at, uint32_t& pos) noexcept {
    ViewerState& s = v.state;
    // Commands that move the view or ask for a jump act once per place and view.
    auto once = [&]() { return v.selfMeeting.firstTime(at, s.topLine, s.hOffset); };
    switch (c) {
    case 'U':
        return once() ? abandon(DrawAction::MoveUp) : nothingShown();
    case 'D':
        return once() ? abandon(DrawAction::MoveDown) : nothingShown();
    case 'T':
        return once() ? abandon(DrawAction::GoTop) : nothingShown();
    case 'S':
        s.scrollMode = scrollForward;
        return nothingShown();
    case 'B':
        s.scrollMode = scrollBackward;
        return nothingShown();
    case 'Q':
        s.quitRequested = true;
        return nothingShown();
    case 'O':
        s.hideText = true;
        return nothingShown();
    case 'N':
        s.hideText = false;
        return nothingShown();
    case 'W':
        return waitForKey(v);
    case 'X': {
        v.commandGiven = v.image.byteAt(pos) == '{';
        ++pos;
        v.commandLength = v.commandGiven ? copyBraceText(v, pos, v.commandText.data(), commandTextSize) : 0;
        return once() ? abandon(DrawAction::RunCommand) : nothingShown();
    }
    case 'H':
        return replaceBar(v, pos, s.titleText.data(), titleTextSize, TildeResult::Bar::Title);
    case 'F':
        return replaceBar(v, pos, s.statusText.data(), statusHelpWidth, TildeResult::Bar::Status);
    case 'P':
        s.menuMode = true;
        return nothingShown();
    case 'R':
        s.menuMode = false;
        return nothingShown();
    case 'Z':
        if (once()) s.scrollMode = scrollRewind;
        return nothingShown();
    case '{': {
        InputField& f = v.searchText;
        int n = copyBraceText(v, pos, f.text.data(), f.width);
        // Two NULs after the text, as far as the field and its terminator reach.
        for (int k = n; k < n + 2 && k <= f.width; ++k) f.text[k] = 0;
        return once() ? abandon(DrawAction::Search) : nothingShown();
    }
    default:
        if (c >= '0' && c <= '9') {
            if (once()) s.pendingLabel = c;
            return nothingShown();
        }
        return nothingShown();  // any other byte, small letters included
    }
}

}  // namespace

TildeResult interpretTilde(Viewer& v, uint32_t& pos) noexcept {
    const uint8_t n = v.image.byteAt(pos);
    if (n == '~') {
        ++pos;
        return TildeResult{};
    }
    if (n == '{') return nothingShown();
    if (n == '/') {
        uint32_t at = pos + 1;
        uint8_t c = v.image.byteAt(at);
        pos += 2;
        return command(v, c, at, pos);
    }
    if (n == '#') {
        pos += 2;
        return nothingShown();
    }
    if (isHexDigit(n)) {
        const uint8_t m = v.image.byteAt(pos + 1);
        if (!isHexDigit(m)) return nothingShown();
        v.state.textAttr = static_cast<uint8_t>(hexValue(n) * 16 + hexValue(m));
        pos += 2;
        return nothingShown();
    }
    return TildeResult{};
}

void applyInitialColour(Viewer& v) noexcept {
    if (v.image.textLength() < 3 || v.image.byteAt(0) != '~') return;
    const uint8_t n = v.image.byteAt(1), m = v.image.byteAt(2);
    if (isHexDigit(n) && isHexDigit(m)) v.state.textAttr = static_cast<uint8_t>(hexValue(n) * 16 + hexValue(m));
}

}  // namespace selfdoc
