// The US PC keyboard: the (scan code, character) pair each typed byte gives,
// and the keys by the names printed on them. The terminal's key decoder, the
// page, the tests and the fuzzers all take their keys from here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/pc_vocabulary.h"

namespace selfdoc {

// The key a single byte gives when it is typed on its own: a character
// with the scan code of its key (Ctrl+letter: the letter's key, character
// 1-26), the control keys (Esc, Enter, Backspace for both 0x08 and 0x7F,
// Tab), and a code page 437 character above 0x7F as typed with Alt and the
// keypad (scan code 0).
[[nodiscard]] KeyEvent keyForByte(uint8_t byte) noexcept;

// The scan code of the key that types this character (either case), or 0.
[[nodiscard]] uint8_t scanCodeForCharacter(uint8_t character) noexcept;

// Alt with a letter: the letter's scan code, no character.
[[nodiscard]] KeyEvent altKey(uint8_t letter) noexcept;

struct NamedKey {
    std::string_view name;
    KeyEvent key;
};
// The keys that are not characters, and the control keys, by name: Esc,
// Enter, Backspace, Tab, Space, Up, Down, Left, Right, PgUp, PgDn, Home,
// End, Ins, Del, F1-F10.
[[nodiscard]] std::span<const NamedKey> namedKeys() noexcept;
// The key of that name, in any case.
[[nodiscard]] std::optional<KeyEvent> keyNamed(std::string_view name) noexcept;

}  // namespace selfdoc
