// The PC of the tests: keys come from a script, the clock moves only when the
// test says, and the screen can be read back cell by cell.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "platform/emulated_pc.h"
#include "platform/key_queue.h"

namespace selfdoc {

class ScriptedPc : public EmulatedPc {
public:
    // After this many reads with the script used up the run is taken to be
    // stuck, and the process aborts rather than hang the test suite.
    static constexpr int starvedReadLimit = 64;

    // Screen writes allowed between two key reads before the run is taken to
    // be drawing without end; the process then aborts rather than hang.
    static constexpr long drawBudget = 2'000'000;

    explicit ScriptedPc(uint8_t videoMode = 3) noexcept : EmulatedPc(videoMode) {}

    using Action = std::function<void(ScriptedPc&)>;

    // Typed when the viewer waits for a key with none waiting.
    void pushKey(KeyEvent key) { script_.push_back(Item{key, nullptr, false, 0}); }
    // Typed when the clock reaches ticks; a key read before then waits for it.
    void pushKeyAt(uint32_t ticks, KeyEvent key) { script_.push_back(Item{key, nullptr, true, ticks}); }
    // Already waiting in the keyboard ring.
    bool typeAhead(KeyEvent key) noexcept { return ring_.push(key); }
    // Runs when the viewer next asks for a key, before the key after it is
    // given: to change the screen behind the viewer's back, say.
    void pushAction(Action action) { script_.push_back(Item{{}, std::move(action), false, 0}); }
    void pushKeys(std::initializer_list<KeyEvent> keys) {
        for (KeyEvent k : keys) pushKey(k);
    }
    void advanceTicks(uint32_t ticks) noexcept { ticks_ += ticks; }
    void setTicks(uint32_t ticks) noexcept { ticks_ = ticks; }

    // Once the script is used up, a key read records the screen as the reader
    // would see it waiting (waitingScreen()) and answers Esc, so that the
    // viewer ends and the test can look at what it showed.
    KeyEvent readKey() noexcept override;
    std::optional<KeyEvent> checkKey() noexcept override;
    uint32_t readTicks() noexcept override { return ticks_; }

    [[nodiscard]] bool scriptUsedUp() const noexcept { return script_.empty() && ring_.empty(); }
    [[nodiscard]] const std::optional<TextScreen>& waitingScreen() const noexcept {
        return waitingScreen_;
    }
    [[nodiscard]] CursorPosition waitingCursor() const noexcept { return waitingCursor_; }
    [[nodiscard]] int keysRead() const noexcept { return keysRead_; }
    // The most screen writes made between two key reads in the run.
    [[nodiscard]] long mostWritesBetweenKeys() const noexcept { return mostWrites_; }

protected:
    void screenChanged() noexcept override;

private:
    struct Item {
        KeyEvent key;
        Action action;
        bool timed;
        uint32_t at;
    };
    void runActions();
    // Moves the keys whose time has come into the ring.
    void typeDueKeys() noexcept;

    std::deque<Item> script_;
    KeyQueue ring_;
    uint32_t ticks_ = 0;
    std::optional<TextScreen> waitingScreen_;
    CursorPosition waitingCursor_{};
    int starvedReads_ = 0;
    long writes_ = 0;
    long mostWrites_ = 0;
    int keysRead_ = 0;
};

}  // namespace selfdoc
