// The one-line editor behind every prompt. It edits a field in place on the
// screen, through the BIOS only, and tells whether the reader confirmed.
#pragma once

#include "field/input_field.h"
#include "platform/pc_vocabulary.h"

namespace selfdoc {

enum class EditResult : uint8_t { Enter, Esc };

constexpr uint8_t fieldBlankAttr = 0x71;
constexpr uint8_t fieldTextAttr = 0x70;

// The caller puts the cursor on the field's first cell. insertMode is the
// overtype/insert flag shared by every field.
[[nodiscard]] EditResult editField(PcServices& pc, InputField& field, bool& insertMode) noexcept;

}  // namespace selfdoc
