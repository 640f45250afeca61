// Writing the document's text to a file or printer.
#include "output/document_writer.h"

#include <optional>
#include <string_view>

#include "field/field_editor.h"
#include "screen/screen.h"

namespace selfdoc {

namespace {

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
    v.pc.setCursor(writePromptRow, 0);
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
        if (!name.empty()) reportFailure(v, cannotOpenText, name, v.pc.whyNotOpened());
        return redrawAll(v);
    }
    v.pc.writeFile(*handle, v.image.text());
    // A file opened rather than created still holds its old content past the
    // text: cut it there, so that the file is the text and nothing else.
    if (reopened) v.pc.writeFile(*handle, {});
    if (!v.pc.closeFile(*handle)) reportFailure(v, writeFailedText, name);
    return redrawAll(v);
}

}  // namespace selfdoc
