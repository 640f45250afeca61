// The BIOS keyboard ring: sixteen slots of which fifteen hold keys, so a full
// ring refuses the next key as the PC's does.
#pragma once

#include <array>
#include <optional>

#include "platform/pc_services.h"

namespace selfdoc {

class KeyQueue {
public:
    static constexpr int slots = 16;

    [[nodiscard]] bool push(KeyEvent key) noexcept {
        int next = (tail_ + 1) % slots;
        if (next == head_) return false;
        ring_[tail_] = key;
        tail_ = next;
        return true;
    }
    [[nodiscard]] std::optional<KeyEvent> peek() const noexcept {
        if (empty()) return std::nullopt;
        return ring_[head_];
    }
    [[nodiscard]] std::optional<KeyEvent> pop() noexcept {
        if (empty()) return std::nullopt;
        KeyEvent k = ring_[head_];
        head_ = (head_ + 1) % slots;
        return k;
    }
    [[nodiscard]] bool empty() const noexcept { return head_ == tail_; }
    [[nodiscard]] bool full() const noexcept { return (tail_ + 1) % slots == head_; }
    void clear() noexcept { head_ = tail_ = 0; }

private:
    std::array<KeyEvent, slots> ring_{};
    int head_ = 0;
    int tail_ = 0;
};

}  // namespace selfdoc
