// The input field editor, key by key.
#include <gtest/gtest.h>

#include "field/field_editor.h"
#include "platform/pc_keyboard.h"
#include "platform/scripted/scripted_pc.h"
#include "support/fixtures.h"

namespace selfdoc {
namespace {

namespace keys = test::keys;
using keys::backspace, keys::del, keys::end, keys::enter, keys::esc, keys::home, keys::left, keys::right;
constexpr KeyEvent ins = keys::insert;

std::vector<KeyEvent> typed(const std::string& text) {
    std::vector<KeyEvent> keys;
    for (char c : text) keys.push_back(keyForByte(static_cast<uint8_t>(c)));
    return keys;
}

// The field's bytes with NUL shown as '_'.
std::string shown(const InputField& f) {
    // Reads exactly width bytes and does not stop at a NUL, so a blank put in by the editor is
    // told from an unused cell: "ab _" is ab, a blank and a NUL.
    std::string s;
    for (int k = 0; k < f.width; ++k) s += f.text[k] == 0 ? '_' : static_cast<char>(f.text[k]);
    return s;
}

struct EditCase {
    const char* name;
    std::string before;  // '_' for NUL
    // Enter is not listed: the test adds it, after the step that reads the cursor.
    std::vector<KeyEvent> keys;
    std::string after;
    int cursor;  // the cursor's column before Enter; the field starts at column 10
    bool insert = false;
};

TEST(FieldEditor, KeysEditTheField) {
    const std::vector<KeyEvent> r2 = {right, right};
    auto with = [](std::vector<KeyEvent> a, std::vector<KeyEvent> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The cursor's column is 10 plus the index in the field. In the case that types after Home,
    // two Rights give index 2, Home clears the bytes but not the index, and x lands in text[2]:
    // "__x_" with the cursor at 13. In "Right pads with blanks" the third Right meets a NUL and
    // leaves a blank there, which Left takes away again in the next case.
    const EditCase cases[] = {
        {"typing", "____", typed("abc"), "abc_", 13},
        {"typing stops at the width", "____", typed("abcdef"), "abcd", 14},
        {"overtype keeps later characters", "123_", typed("5"), "523_", 11},
        {"insert pushes the last character out", "abcd", with(r2, typed("X")), "abXc", 13, true},
        {"insert at the last position replaces it", "abcd", with({right, right, right}, typed("Y")), "abcY", 14, true},
        {"insert in the middle", "ab__", with({right}, typed("X")), "aXb_", 12, true},
        {"Delete at the start", "abcd", {del}, "bcd_", 10},
        {"Delete in the middle", "abcd", {right, del}, "acd_", 11},
        {"Delete at the end changes nothing", "abcd", {right, right, right, right, del}, "abcd", 14},
        {"Backspace at the start does nothing", "abcd", {backspace}, "abcd", 10},
        {"Backspace in the middle", "abcd", {right, right, backspace}, "acd_", 11},
        {"Backspace at the end", "abcd", {right, right, right, right, backspace}, "abc_", 13},
        {"Left at the start does nothing", "ab__", {left}, "ab__", 10},
        {"Right pads with blanks", "ab__", {right, right, right}, "ab _", 13},
        {"Left unpads", "ab__", {right, right, right, left}, "ab__", 12},
        {"Left over text keeps it", "abcd", {right, right, left}, "abcd", 11},
        {"Right stops at the width", "abcd", {right, right, right, right, right}, "abcd", 14},
        {"Home empties, the cursor stays", "abcd", {right, right, home}, "____", 12},
        {"End empties too", "abcd", {right, end}, "____", 11},
        {"typing after Home lands at the old index", "abcd", with({right, right, home}, typed("x")), "__x_", 13},
        {"Insert flips the mode", "abcd", with({ins, right}, typed("X")), "aXbc", 12},
        {"keys without a character do nothing", "ab__", {KeyEvent{0x48, 0}, KeyEvent{0x3B, 0}}, "ab__", 10},
        {"0x1C-0x1F and 0x7F can be typed", "____", {{0x2B, 0x1C}, {0x0C, 0x1F}, {0x0E, 0x7F}}, "\x1C\x1F\x7F_", 13},
        {"control codes below 0x1C cannot", "____", {{0x2C, 0x1A}, {0x10, 0x11}}, "____", 10},
        {"0x80 and above cannot", "____", {{0x00, 0x80}, {0x00, 0x82}, {0x00, 0xFF}}, "____", 10},
        {"keypad 4 and 6 move", "abcd", {{0x4D, '6'}, {0x4D, '6'}, {0x4B, '4'}}, "abcd", 11},
        {"keypad decimal point deletes", "abcd", {{0x53, '.'}}, "bcd_", 10},
        {"keypad 7 and 1 empty", "abcd", {{0x4F, '1'}}, "____", 10},
        {"keypad 0 flips insert", "abcd", with({{0x52, '0'}, right}, typed("X")), "aXbc", 12},
        {"Ctrl+H is Backspace", "abcd", {right, {0x23, 0x08}}, "bcd_", 10},
    };
    for (const EditCase& c : cases) {
        ScriptedPc pc;
        // The width is the length of before, underscores included. The next line turns these into
        // NULs, so a case cannot hold a real underscore.
        InputField field(static_cast<uint8_t>(c.before.size()));
        for (size_t k = 0; k < c.before.size(); ++k) field.text[k] = c.before[k] == '_' ? 0 : c.before[k];
        bool insertMode = c.insert;
        for (KeyEvent k : c.keys) pc.pushKey(k);
        int cursor = -1;
        // Queued between the last key and Enter, so it sees the cursor after the editing and
        // before the field is left. A cursor still at -1 would show that it did not run.
        pc.pushAction([&](ScriptedPc& p) { cursor = p.readCursor().col; });
        pc.pushKey(enter);
        // The field is edited where the cursor stands, so the cursor has to be placed before the
        // call.
        pc.setCursor(24, 10);
        EXPECT_EQ(editField(pc, field, insertMode), EditResult::Enter) << c.name;
        EXPECT_EQ(shown(field), c.after) << c.name;
        EXPECT_EQ(cursor, c.cursor) << c.name;
        // The byte after the last cell must still be 0 even when the field is full, as after
        // "abcdef" in four cells; text therefore needs room for width + 1 bytes.
        EXPECT_EQ(field.text[field.width], 0) << c.name;
    }
}

TEST(FieldEditor, EscEmptiesTheField) {
    // The second event carries the character 1B under scan code 1A, a key other than Esc, and must
    // end the editing in the same way. No Enter is queued, since Esc ends the call by itself.
    for (KeyEvent key : {esc, KeyEvent{0x1A, 0x1B}}) {
        ScriptedPc pc;
        InputField field(4);
        field.text = {'a', 'b', 'c', 'd'};
        bool insertMode = false;
        pc.pushKey(key);
        pc.setCursor(24, 10);
        EXPECT_EQ(editField(pc, field, insertMode), EditResult::Esc);
        EXPECT_EQ(shown(field), "____");
        EXPECT_EQ(pc.screen().at(24, 10).character, 'a') << "the screen is not repainted";
    }
}

TEST(FieldEditor, PaintsBlanksTextAndEchoesInTheirColours) {
    ScriptedPc pc;
    InputField field(6);
    field.text = {'o', 'l', 'd'};
    bool insertMode = false;
    // Three Rights pass over the stored text to index 3, so N is typed into the first unused cell,
    // column 13.
    pc.pushKeys({right, right, right});
    pc.pushKey(keyForByte('N'));
    pc.pushKey(enter);
    pc.setCursor(24, 10);
    (void)editField(pc, field, insertMode);
    const TextScreen& s = pc.screen();
    // Text the field held at the start is painted in 70; the blanks after it and a character typed
    // now are in 71.
    EXPECT_EQ(s.at(24, 10), (Cell{'o', 0x70}));
    EXPECT_EQ(s.at(24, 12), (Cell{'d', 0x70}));
    EXPECT_EQ(s.at(24, 13), (Cell{'N', 0x71})) << "an echoed character";
    EXPECT_EQ(s.at(24, 14), (Cell{' ', 0x71}));
    EXPECT_EQ(s.at(24, 15), (Cell{' ', 0x71}));
    EXPECT_EQ(s.at(24, 16).attribute, 0x07) << "the field is six cells";
    EXPECT_EQ(s.at(24, 9).attribute, 0x07);
}

}  // namespace
}  // namespace selfdoc
