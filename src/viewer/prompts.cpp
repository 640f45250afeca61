// The line-number and find prompts.
#include "viewer/prompts.h"

#include <optional>
#include <string_view>

#include "field/field_editor.h"
#include "screen/screen.h"
#include "viewer/search.h"

namespace selfdoc {

namespace {

void writePrompt(ViewerContext& v, std::string_view text) noexcept {
    v.pc.setCursor(statusRow, 0);
    for (char c : text) v.pc.teletype(static_cast<uint8_t>(c));
}

// The line number in a field's positions: blanks before it, a run of
// digits ending at a blank, a NUL or the field's end. Anything else gives none.
std::optional<int> readLineNumber(const InputField& field) noexcept {
    const auto& p = field.text;
    const int width = field.width;
    int i = 0;
    while (i < width && p[i] == ' ') ++i;
    if (i == width || p[i] == 0) return std::nullopt;
    int n = 0;
    const int start = i;
    while (i < width && p[i] >= '0' && p[i] <= '9') n = n * 10 + (p[i++] - '0');
    if (i == start) return std::nullopt;
    if (i < width && p[i] != ' ' && p[i] != 0) return std::nullopt;
    return n;
}

}  // namespace

DrawOutcome promptLineNumber(ViewerContext& v) noexcept {
    writePrompt(v, lineNumberPrompt);
    v.pc.setCursor(statusRow, lineNumberFieldColumn);
    InputField& field = v.lineNumberField;
    if (editField(v.pc, field, v.insertMode) == EditResult::Esc || field.text[0] == 0) return redrawAll(v);
    const std::optional<int> n = readLineNumber(field);
    if (!n) return redrawAll(v);
    return showLineAtTop(v, *n);
}

DrawOutcome showLineAtTop(ViewerContext& v, int n) noexcept {
    // The largest line accepted is entryCount: a window just past the text.
    if (n >= 0 && n <= v.image.entryCount()) v.state.topLine = static_cast<int16_t>(n == 0 ? 0 : n - 1);
    return redrawAll(v);
}

DrawOutcome promptFind(ViewerContext& v) noexcept {
    writePrompt(v, findPrompt);
    v.pc.setCursor(statusRow, findFieldColumn);
    if (editField(v.pc, v.searchText, v.insertMode) == EditResult::Esc || v.searchText.text[0] == 0)
        return redrawAll(v);
    return findText(v);
}

}  // namespace selfdoc
