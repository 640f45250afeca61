// Writing the document's text to a file or printer.
#include "output/document_writer.h"

#include <optional>
#include <string_view>

#include "field/field_editor.h"
#include "screen/screen.h"

namespace selfdoc {

namespace {

// One "$"-terminated string for DOS to print from row 2, column 0; it leaves
// the cursor at row 5, column 9, the field's first cell.
constexpr std::string_view writePrompt =
    "  If you want to write to a file enter the file name.\r\n"
    "  If you want to print the file enter LPT1 or LPT2\r\n\n"
    "  ENTER: $";
static_assert(writePrompt.size() == 118);

// Says on the status row, with the name as typed, that the text did not
// reach the file whole, and leaves it there until a key (which does
// nothing else).
void reportFailure(ViewerContext& v, std::string_view what, std::span<const uint8_t> name,
                   std::string_view why = {}) noexcept {
    auto bytes = [](std::string_view s) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    if (why.empty())
        showOnStatusRow(v, {bytes(what), name});
    else
        showOnStatusRow(v, {bytes(what), name, bytes(": "), bytes(why)});
    (void)v.pc.readKey();
}

}  // namespace

DrawOutcome writeDocument(ViewerContext& v) noexcept {
    clearWindow(v);
    v.pc.setCursor(2, 0);
    v.pc.printString({reinterpret_cast<const uint8_t*>(writePrompt.data()), writePrompt.size()});
    InputField& field = v.fileNameField;
    if (editField(v.pc, field, v.insertMode) == EditResult::Esc) return redrawAll(v);

    // The name is the field up to its first NUL, blanks and all.
    const std::span<const uint8_t> name(field.text.data(), static_cast<size_t>(field.length()));
    std::optional<int> handle = v.pc.createFile(name);
    bool reopened = false;
    if (!handle) {
        handle = v.pc.openFile(name);
        reopened = true;
    }
    if (!handle) {
        // An empty name asked for nothing: Enter there only gives up.
        if (!name.empty()) reportFailure(v, "Cannot open ", name, v.pc.whyNotOpened());
        return redrawAll(v);
    }
    v.pc.writeFile(*handle, v.image.text());
    // A file opened rather than created still holds its old content past the
    // text: cut it there, so that the file is the text and nothing else.
    if (reopened) v.pc.writeFile(*handle, {});
    if (!v.pc.closeFile(*handle)) reportFailure(v, "Write failed: ", name);
    return redrawAll(v);
}

}  // namespace selfdoc
