// Text as authors write it (UTF-8) turned into the code page 437 bytes a
// document holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace selfdoc {

struct Cp437Conversion {
    bool ok = true;
    size_t length = 0;  // bytes written
    // When !ok: where the offending character stands (1-based), and whether
    // it was malformed UTF-8 rather than a character CP437 lacks.
    size_t line = 0, column = 0;
    bool malformed = false;
    char32_t character = 0;
};

// out must hold at least utf8.size() bytes: no character grows.
[[nodiscard]] Cp437Conversion utf8ToCp437(std::span<const uint8_t> utf8, std::span<uint8_t> out) noexcept;

}  // namespace selfdoc
