// The tilde markup: escapes, colours, labels, and the commands that act when
// their line is drawn.
#include "markup/markup.h"

namespace selfdoc {

namespace {

constexpr TildeResult nothingShown() noexcept {
    TildeResult r;
    r.kind = TildeResult::Kind::NothingShown;
    return r;
}
constexpr TildeResult abandon(DrawAction a) noexcept {
    TildeResult r;
    r.kind = TildeResult::Kind::Abandon;
    r.action = a;
    return r;
}

// Copies a construct's brace text into area, at most size bytes; the rest
// of an over-long text is passed over. Gives the number of bytes copied.
int copyBraceText(const ViewerContext& v, const Construct& c, uint8_t* area, int size) noexcept {
    int n = 0;
    for (uint32_t p = c.textBegin; p < c.textEnd && n < size; ++p) area[n++] = v.image.byteAt(p);
    return n;
}

// "~/H" and "~/F": the area is blanked; with a brace text it is filled from
// its start and the bar is to be redrawn at once. Text past the area is cut off.
TildeResult replaceBar(ViewerContext& v, const Construct& c, uint8_t* area, int size, TildeResult::Bar bar) noexcept {
    for (int i = 0; i < size; ++i) area[i] = ' ';
    if (!c.braced) return nothingShown();
    copyBraceText(v, c, area, size);
    TildeResult r = nothingShown();
    r.barChanged = bar;
    return r;
}

TildeResult waitForKey(ViewerContext& v) noexcept {
    while (v.pc.checkKey()) (void)v.pc.readKey();
    KeyEvent k = v.pc.readKey();
    if (k.character == ctl::esc) return abandon(DrawAction::Quit);
    return nothingShown();
}

// Hidden text and the bars' texts: what a command changes in the drawing itself.
bool changesDrawing(uint8_t c) noexcept { return c == 'O' || c == 'N' || c == 'H' || c == 'F'; }

TildeResult command(ViewerContext& v, const Construct& c, CommandRule rule) noexcept {
    if (rule == CommandRule::PassOver && !changesDrawing(c.value)) return nothingShown();
    ViewerState& s = v.state;
    // Commands that move the view or ask for a jump act once per place and view.
    auto once = [&]() { return v.selfMeeting.firstTime(static_cast<uint16_t>(c.letterAt), s.topLine, s.hOffset); };
    switch (c.value) {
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
    case 'X':
        v.commandGiven = c.braced;
        v.commandLength = c.braced ? copyBraceText(v, c, v.commandText.data(), commandTextSize) : 0;
        v.commandFullLength = c.braced ? static_cast<int>(c.textLength()) : 0;
        return once() ? abandon(DrawAction::RunCommand) : nothingShown();
    case 'H':
        return replaceBar(v, c, s.titleText.data(), titleTextSize, TildeResult::Bar::Title);
    case 'F':
        return replaceBar(v, c, s.statusText.data(), statusHelpWidth, TildeResult::Bar::Status);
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
        int n = copyBraceText(v, c, f.text.data(), f.width);
        // Two NULs after the text, as far as the field and its terminator reach.
        for (int k = n; k < n + 2 && k <= f.width; ++k) f.text[k] = 0;
        return once() ? abandon(DrawAction::Search) : nothingShown();
    }
    default:
        if (c.value >= '0' && c.value <= '9') {
            if (once()) s.pendingLabel = c.value;
            return nothingShown();
        }
        return nothingShown();  // any other byte, small letters included
    }
}

}  // namespace

TildeResult interpretTilde(ViewerContext& v, uint32_t& pos, CommandRule rule) noexcept {
    const Construct c = scanTilde(v.image, pos);
    pos = c.next;
    switch (c.kind) {
    case Construct::Kind::Glyph: {
        TildeResult r;
        r.glyph = c.value;
        return r;
    }
    case Construct::Kind::Colour:
        v.state.textAttr = c.value;
        return nothingShown();
    case Construct::Kind::Command: {
        TildeResult r = command(v, c, rule);
        r.commandMet = true;
        r.command = c;
        return r;
    }
    case Construct::Kind::Label:
    case Construct::Kind::Nothing:
        break;
    }
    return nothingShown();
}

void applyInitialColour(ViewerContext& v) noexcept {
    if (std::optional<uint8_t> a = initialColour(v.image)) v.state.textAttr = *a;
}

}  // namespace selfdoc
