// The input field editor.
#include "field/field_editor.h"

namespace selfdoc {

namespace {

// Writes the field's text from the cursor, blanks in the field's blank colour.
void showField(PcServices& pc, const InputField& field) noexcept;

// The field's first cell and the cursor's column, for one call.
struct Editing {
    PcServices& pc;
    InputField& field;
    CursorPosition first;
    int col;
    int index;

    void placeCursor() const noexcept { pc.setCursor(first.row, static_cast<uint8_t>(col)); }
    void repaint() const noexcept {
        pc.setCursor(first.row, first.col);
        showField(pc, field);
        placeCursor();
    }
    void deleteAtIndex() noexcept {
        const int width = field.width;
        if (index < width) {
            for (int k = index; k < width - 1; ++k) field.text[k] = field.text[k + 1];
            field.text[width - 1] = 0;
        }
        repaint();
    }
};

void clearField(InputField& field) noexcept {
    for (int k = 0; k < field.width; ++k) field.text[k] = 0;
}

void showField(PcServices& pc, const InputField& field) noexcept {
    const CursorPosition at = pc.readCursor();
    pc.writeCharAttr(' ', fieldBlankAttr, field.width);
    for (int k = 0; k < field.width && field.text[k] != 0 && field.text[k] != ctl::cr; ++k) {
        pc.setCursor(at.row, static_cast<uint8_t>(at.col + k));
        pc.writeCharAttr(field.text[k], fieldTextAttr, 1);
    }
    pc.setCursor(at.row, at.col);
}

}  // namespace

EditResult editField(PcServices& pc, InputField& field, bool& insertMode) noexcept {
    const CursorPosition first = pc.readCursor();
    Editing e{pc, field, first, first.col, 0};
    showField(pc, field);
    const int width = field.width;
    for (;;) {
        const KeyEvent key = pc.readKey();
        // Scan codes are tested before characters are typed, so keypad keys
        // with Num Lock on edit as the keys they share a code with.
        if (key.character == ctl::esc) {
            clearField(field);
            return EditResult::Esc;
        }
        if (key.character == ctl::cr) return EditResult::Enter;
        switch (key.scanCode) {
        case scan::del:
            e.deleteAtIndex();
            continue;
        case scan::left:  // a trailing blank is dropped on the way back
            if (e.index == 0) continue;
            if (field.text[e.index] == 0 && field.text[e.index - 1] == ' ') field.text[e.index - 1] = 0;
            --e.col;
            --e.index;
            e.placeCursor();
            continue;
        case scan::right:  // past the text it pads with a blank
            if (e.index == width) continue;
            if (field.text[e.index] == 0) field.text[e.index] = ' ';
            ++e.col;
            ++e.index;
            e.placeCursor();
            continue;
        case scan::insert:
            insertMode = !insertMode;
            continue;
        case scan::home:
        case scan::end:
            clearField(field);
            e.repaint();
            continue;
        default:
            break;
        }
        if (key.character == ctl::bs) {
            if (e.index == 0) continue;
            --e.col;
            --e.index;
            e.placeCursor();
            e.deleteAtIndex();
            continue;
        }
        if (e.index >= width || key.character < lowestTyped || key.character >= pastHighestTyped) continue;
        if (insertMode) {
            for (int k = width - 1; k > e.index; --k) field.text[k] = field.text[k - 1];
            e.repaint();
        }
        field.text[e.index] = key.character;
        pc.writeCharAttr(key.character, fieldBlankAttr, 1);
        ++e.col;
        ++e.index;
        e.placeCursor();
    }
}

}  // namespace selfdoc
