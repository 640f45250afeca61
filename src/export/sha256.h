// SHA-256, for the hashes by which a page's Content-Security-Policy lets
// its own inline scripts run.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace selfdoc {

using Sha256Digest = std::array<uint8_t, 32>;

[[nodiscard]] Sha256Digest sha256(std::span<const uint8_t> bytes);

inline Sha256Digest sha256(std::string_view text) {
    return sha256(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace selfdoc
