// The PC of the tests: keys come from a script, the clock moves only when the
// test says, and the screen can be read back cell by cell.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/emulated_pc.h"
#include "platform/key_queue.h"

namespace selfdoc {

class ScriptedPc : public EmulatedPc {
public:
    // After this many reads with the script used up the run is taken to be
    // stuck, and the process aborts rather than hang the test suite.
    static constexpr int starvedReadLimit = 64;

    // Screen writes allowed between two looks at the keyboard before the run is taken to
    // be drawing without end; the process then aborts rather than hang.
    static constexpr long drawBudget = 2'000'000;

    // Ticks allowed to pass without a key being typed before the run is taken
    // to be stuck (a day and more of the PC's clock).
    static constexpr uint32_t clockBudget = 2'000'000;

    explicit ScriptedPc(uint8_t mode = videoMode::colour80) noexcept : EmulatedPc(mode) {}

    using Action = std::function<void(ScriptedPc&)>;

    // Typed when the viewer waits for a key with none waiting: at a key read,
    // at a second key check in a row with nothing drawn in between (a polling
    // loop, or a scroll idling on the last page), or at a key check once the
    // clock has moved since the last key.
    void pushKey(KeyEvent key) { script_.push_back(Item{key, nullptr, false, 0}); }
    // Typed when the clock reaches ticks; a viewer that waits for a key before
    // then waits until it comes (the clock jumps there).
    void pushKeyAt(uint32_t ticks, KeyEvent key) { script_.push_back(Item{key, nullptr, true, ticks}); }
    // Already waiting in the keyboard ring.
    bool typeAhead(KeyEvent key) noexcept { return keyRing().push(key); }
    // Typed all at once, as a paste or keys typed ahead in one go, when the
    // viewer next waits for a key: they then wait in the ring together (as
    // many as it holds), and a keyboard flush finds them there.
    void pushBurst(std::initializer_list<KeyEvent> keys) {
        script_.push_back(Item{{}, nullptr, false, 0, std::vector<KeyEvent>(keys)});
    }
    // The ring emptied; so are the timed keys whose time has come.
    void flushKeyboard() noexcept override;
    [[nodiscard]] int keyboardFlushes() const noexcept { return flushes_; }
    // Runs when the viewer next waits for a key (a key read or a polling
    // loop), before the key after it is given: to change the screen behind
    // the viewer's back, say.
    void pushAction(Action action) { script_.push_back(Item{{}, std::move(action), false, 0}); }
    void pushKeys(std::initializer_list<KeyEvent> keys) {
        for (KeyEvent k : keys) pushKey(k);
    }
    // The front end asks for line n when the viewer next waits for a key,
    // as a page does for a link: with the key of no key, which ends the wait.
    void pushLineRequest(int n) {
        pushAction([n](ScriptedPc& pc) {
            pc.lineRequest_ = n;
            (void)pc.typeAhead(KeyEvent{0, 0});
        });
    }
    std::optional<int> takeLineRequest() noexcept override { return std::exchange(lineRequest_, std::nullopt); }

    // Once the script is used up, a key read records the screen as the reader
    // would see it waiting (waitingScreen()) and answers Esc, so that the
    // viewer ends and the test can look at what it showed.
    KeyEvent readKey() noexcept override;
    std::optional<KeyEvent> checkKey() noexcept override;
    // Time passes as the viewer watches the clock: each reading right after
    // another is one tick later than the one before.
    uint32_t readTicks() noexcept override;

    [[nodiscard]] const std::optional<TextScreen>& waitingScreen() const noexcept { return waitingScreen_; }
    [[nodiscard]] CursorPosition waitingCursor() const noexcept { return waitingCursor_; }
    [[nodiscard]] int keysRead() const noexcept { return keysRead_; }
    [[nodiscard]] uint32_t ticks() const noexcept { return ticks_; }
    // The clock at each one-row scroll of the text window, in order.
    [[nodiscard]] const std::vector<uint32_t>& windowScrollTicks() const noexcept { return scrollTicks_; }
    void scrollUp(uint8_t lines, uint8_t blankAttr, CellRect rect) noexcept override;
    void scrollDown(uint8_t lines, uint8_t blankAttr, CellRect rect) noexcept override;

    // A disk of named files in memory. A name can be made to refuse creation
    // (a read-only directory, say) while it still opens.
    std::map<std::string, std::vector<uint8_t>>& files() noexcept { return files_; }
    void refuseCreate(const std::string& name) { refusedCreates_.insert(name); }
    // Writes to the name fall short (a full disk): nothing reaches it and
    // the close reports the failure.
    void failWrites(const std::string& name) { failedWrites_.insert(name); }
    // Those names, for a machine that reports the failure in its own way
    // (DOS: a short count from the write, or a carry from the close).
    [[nodiscard]] const std::set<std::string>& failingWrites() const noexcept { return failedWrites_; }
    std::optional<int> createFile(std::span<const uint8_t> name) noexcept override;
    std::optional<int> openFile(std::span<const uint8_t> name) noexcept override;
    void writeFile(int handle, std::span<const uint8_t> data) noexcept override;
    bool closeFile(int handle) noexcept override;
    // Handles still open.
    [[nodiscard]] int openHandles() const noexcept;

    struct Execution {
        std::vector<uint8_t> path;
        std::vector<uint8_t> tail;
    };
    // The environment block as the viewer reads it.
    void setEnvironment(std::vector<uint8_t> block) { environment_ = std::move(block); }
    std::span<const uint8_t> environment() noexcept override { return environment_; }
    // Records the run; the program's work (its output, say) is the action.
    void execute(std::span<const uint8_t> path, std::span<const uint8_t> commandTail) noexcept override;
    void onExecute(Action program) { program_ = std::move(program); }
    [[nodiscard]] const std::vector<Execution>& executions() const noexcept { return executions_; }

protected:
    void screenChanged() noexcept override;

private:
    struct Item {
        KeyEvent key;
        Action action;
        bool timed;
        uint32_t at;
        std::vector<KeyEvent> burst = {};
    };
    void runActions();
    // Moves the keys whose time has come into the ring.
    void typeDueKeys() noexcept;
    // The viewer looks for a key: the next one in the script is typed (when
    // it waits, the clock moves on to a timed key's time), or, with the
    // script used up, Esc.
    void typeNextKey(bool wait) noexcept;
    void noteScroll(uint8_t lines, CellRect rect) noexcept;

    std::deque<Item> script_;
    uint32_t ticks_ = 0;
    std::optional<TextScreen> waitingScreen_;
    CursorPosition waitingCursor_{};
    int starvedReads_ = 0;
    long writes_ = 0;
    bool lastCheckEmpty_ = false;
    bool drawnSinceRead_ = false;  // the screen changed since the last key was read
    bool clockPolled_ = false;
    uint32_t ticksAtLastKey_ = 0;
    std::vector<uint32_t> scrollTicks_;
    struct OpenFile {
        std::string name;
        size_t position = 0;
        bool open = false;
        bool failed = false;  // a write fell short
    };
    std::map<std::string, std::vector<uint8_t>> files_;
    std::set<std::string> refusedCreates_;
    std::set<std::string> failedWrites_;
    std::vector<OpenFile> handles_;
    std::vector<uint8_t> environment_{0};
    std::vector<Execution> executions_;
    Action program_;
    std::optional<int> lineRequest_;
    int keysRead_ = 0;
    int flushes_ = 0;
};

}  // namespace selfdoc
