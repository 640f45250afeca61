// The one reader of the tilde markup: what a tilde begins, read from the
// text without acting on it. Drawing acts on what it reads, the label search
// and the --info report list it, the exports pass it on.
#pragma once

#include <cstdint>
#include <optional>

#include "image/document_image.h"

namespace selfdoc {

struct Construct {
    enum class Kind : uint8_t {
        Glyph,    // shows `value` ("~~" shows one tilde; a tilde before an
                  // ordinary byte shows itself and the byte follows)
        Nothing,  // shows nothing and does nothing ("~{", "~" with one hex digit)
        Colour,   // "~hh": `value` is the new attribute
        Label,    // "~#x": `value` is the label's name
        Command,  // "~/c": `value` is the letter
    };
    Kind kind = Kind::Glyph;
    uint8_t value = '~';
    // Where reading goes on after the construct.
    uint32_t next = 0;
    // Commands: where the letter is, and for "~/X", "~/H", "~/F" and "~/{"
    // whether a brace text follows and its bytes [textBegin, textEnd), up to
    // "}" or CR (both used up) however long it is.
    uint32_t letterAt = 0;
    bool braced = false;
    uint32_t textBegin = 0;
    uint32_t textEnd = 0;

    [[nodiscard]] uint32_t textLength() const noexcept { return textEnd - textBegin; }
};

// Reads the construct whose tilde stands just before pos.
[[nodiscard]] Construct scanTilde(const DocumentImage& image, uint32_t pos) noexcept;

// The attribute of "~hh" when the text begins with one: the document's
// starting colour.
[[nodiscard]] std::optional<uint8_t> initialColour(const DocumentImage& image) noexcept;

struct LabelFound {
    uint8_t name;
    uint32_t at;  // the label's tilde
};

// The next label in the line from pos, as the function keys look for one: a
// tilde followed by "#" and the name, wherever it stands (in a command's
// letter or brace text too); "~~" is passed over whole, and a tilde in a
// name's place begins a new label ("~#~#1" is label 1 at the second tilde).
// None once the line's CR is reached.
[[nodiscard]] std::optional<LabelFound> nextLabel(const DocumentImage& image, uint32_t pos) noexcept;

// Each label of the line from pos, in order, to found, until it answers
// true; gives whether it did. The one scan of a line's labels, for the
// function keys and the --info report.
template <typename Found>
bool forEachLabel(const DocumentImage& image, uint32_t pos, Found found) {
    while (const std::optional<LabelFound> label = nextLabel(image, pos)) {
        if (found(*label)) return true;
        pos = label->at + 3;  // past the tilde, the "#" and the name
    }
    return false;
}

}  // namespace selfdoc
