// What a drawing operation gives back: it completed, or a markup command
// abandoned it with an action for the main loop to carry out.
#pragma once

#include <cstdint>

namespace selfdoc {

enum class DrawAction : uint8_t { None, MoveUp, MoveDown, GoTop, Quit, RunCommand, Search };

struct [[nodiscard]] DrawOutcome {
    DrawAction action = DrawAction::None;

    [[nodiscard]] bool abandoned() const noexcept { return action != DrawAction::None; }
    static constexpr DrawOutcome completed() noexcept { return {}; }
    static constexpr DrawOutcome abandon(DrawAction a) noexcept { return {a}; }
};

}  // namespace selfdoc
