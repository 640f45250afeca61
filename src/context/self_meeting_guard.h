// The guard that breaks the cycles of commands meeting themselves.
#pragma once

#include <array>
#include <cstdint>

namespace selfdoc {

// Breaks the cycles of commands that meet themselves: a command that moves
// the view, or asks for a jump or a return to the top, acts at most once at
// the same place in the text with the same view between two key reads; met
// again there, it does nothing. Past `capacity` such acts before a key, every
// further one does nothing, so the viewer is back reading keys within a
// bounded number of draws whatever the document holds. The DOS viewer block
// keeps the same table (src/dos/markup.asm): 32 acts of 6 bytes, the place an
// image address (an image lies in one 64 KB segment).
class SelfMeetingGuard {
public:
    static constexpr int capacity = 32;

    // True the first time; records the act.
    [[nodiscard]] bool firstTime(uint16_t pos, int16_t topLine, int16_t hOffset) noexcept {
        for (int i = 0; i < count_; ++i)
            if (acts_[i].pos == pos && acts_[i].topLine == topLine && acts_[i].hOffset == hOffset) return false;
        if (count_ == capacity) return false;
        acts_[count_++] = Act{pos, topLine, hOffset};
        return true;
    }
    void keyRead() noexcept { count_ = 0; }

private:
    struct Act {
        uint16_t pos;
        int16_t topLine;
        int16_t hOffset;
    };
    static_assert(sizeof(Act) == 6);
    std::array<Act, capacity> acts_{};
    int count_ = 0;
};

}  // namespace selfdoc
