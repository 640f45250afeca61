// The one-line editor behind every prompt. It edits a field in place on the
// screen, through the BIOS only, and tells whether the reader confirmed.
#pragma once

#include "field/input_field.h"
#include "platform/pc_vocabulary.h"

namespace selfdoc {

enum class EditResult : uint8_t { Enter, Esc };

constexpr uint8_t fieldBlankAttr = 0x71;
constexpr uint8_t fieldTextAttr = 0x70;
// The characters a field takes: from 0x1C (Ctrl+\, Ctrl+], Ctrl+6 and
// Ctrl+- type the last four control characters) up to 0x7F; the control
// keys below and the characters from 0x80 up are not typed.
constexpr uint8_t lowestTyped = 0x1C;
constexpr uint8_t pastHighestTyped = 0x80;

// The caller puts the cursor on the field's first cell. insertMode is the
// overtype/insert flag shared by every field.
[[nodiscard]] EditResult editField(PcServices& pc, InputField& field, bool& insertMode) noexcept;

}  // namespace selfdoc
