// libvterm behind a small interface.
#include "support/vterm_screen.h"

#include <utility>

#include <vterm.h>

#include "platform/cp437.h"

namespace selfdoc::test {

namespace {

// The title is the one property kept; the screen handles the rest itself.
int setProperty(VTermProp property, VTermValue* value, void* user) {
    if (property == VTERM_PROP_TITLE) static_cast<VtermScreen*>(user)->noteTitle(value->string);
    return 1;
}

// Value-initialised first, so the entries not set here are null, and libvterm skips a null
// callback.
VTermScreenCallbacks titleCallbacks() {
    VTermScreenCallbacks c{};
    c.settermprop = setProperty;
    return c;
}

// libvterm keeps the pointer it is given, not a copy, so the table has to outlive each screen.
const VTermScreenCallbacks callbacks = titleCallbacks();

}  // namespace

// The callbacks get this object's address, which is one reason it cannot be copied. The hard reset
// at the end puts the new screen in a defined state before the first feed.
VtermScreen::VtermScreen(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
}

void VtermScreen::noteTitle(const char* title) {
    title_ = title;
    ++titlesSet_;
}

// Frees the screen layer along with the terminal, so screen_ needs no call of its own.
VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::feed(std::string_view bytes) {
    // libvterm reads a character split across two writes as U+FFFD: the
    // start of one at the end of what came is kept for the next read.
    std::string all = std::exchange(partial_, std::string()) + std::string(bytes);
    size_t start = all.size();
    // Three steps back are enough, as an unfinished character has at most three bytes. With E2 94
    // at the end, 94 is passed over, then E2 promises 3 bytes where 2 have come, so both are held
    // back; after E2 94 80 nothing is.
    for (size_t back = 1; back <= 3 && back <= all.size(); ++back) {
        const auto b = static_cast<unsigned char>(all[all.size() - back]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (length > back) start = all.size() - back;
        break;
    }
    partial_ = all.substr(start);
    vterm_input_write(vt_, all.data(), start);
}

void VtermScreen::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    // cols_ must change together with libvterm's own size, as rowText walks the columns by it.
    vterm_set_size(vt_, rows, cols);
}

TerminalCell VtermScreen::cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    TerminalCell out;
    // libvterm gives 0 for a cell never written or erased; as a space it keeps rowText's columns
    // in step with the screen's.
    out.character = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
    out.foreground = VTERM_COLOR_IS_DEFAULT_FG(&c.fg) || !VTERM_COLOR_IS_INDEXED(&c.fg) ? -1 : c.fg.indexed.idx;
    out.background = VTERM_COLOR_IS_DEFAULT_BG(&c.bg) || !VTERM_COLOR_IS_INDEXED(&c.bg) ? -1 : c.bg.indexed.idx;
    auto rgb = [](const VTermColor& colour) {
        // A default colour carries a concrete value too, so both default flags are ruled out
        // before the RGB value is taken. Red 12, green 34 and blue 56 in hex give 0x123456.
        return VTERM_COLOR_IS_RGB(&colour) && !VTERM_COLOR_IS_DEFAULT_FG(&colour) && !VTERM_COLOR_IS_DEFAULT_BG(&colour)
                   ? colour.rgb.red << 16 | colour.rgb.green << 8 | colour.rgb.blue
                   : -1;
    };
    out.foregroundRgb = rgb(c.fg);
    out.backgroundRgb = rgb(c.bg);
    out.bold = c.attrs.bold;
    out.underline = c.attrs.underline != 0;
    out.reverse = c.attrs.reverse;
    out.blink = c.attrs.blink;
    return out;
}

std::string VtermScreen::rowText(int row) const {
    std::string out;
    for (int col = 0; col < cols_; ++col) {
        appendUtf8(out, cell(row, col).character);
    }
    return out;
}

int VtermScreen::cursorRow() const {
    VTermPos pos{};
    // The position comes from the state layer below the screen, counted from 0; obtaining it again
    // returns the one that exists.
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row;
}

int VtermScreen::cursorCol() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col;
}

}  // namespace selfdoc::test
