// A one-line input field: its width, its text and a zero terminator.
#pragma once

#include <array>
#include <cstdint>

namespace selfdoc {

struct InputField {
    static constexpr int maxWidth = 64;

    explicit constexpr InputField(uint8_t w) noexcept : width(w) {}

    uint8_t width;
    // width characters and the terminator; the rest is never used.
    std::array<uint8_t, maxWidth + 1> text{};

    // The bytes before the first NUL, at most width.
    [[nodiscard]] int length() const noexcept {
        int n = 0;
        while (n < width && text[n] != 0) ++n;
        return n;
    }
};

}  // namespace selfdoc
