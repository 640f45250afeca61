// Scripted keyboard and clock for the tests.
#include "platform/scripted/scripted_pc.h"

#include <cstdio>
#include <cstdlib>

namespace selfdoc {

void ScriptedPc::runActions() {
    while (!script_.empty() && script_.front().action) {
        Action action = std::move(script_.front().action);
        script_.pop_front();
        action(*this);
    }
}

void ScriptedPc::typeDueKeys() noexcept {
    while (!script_.empty() && script_.front().timed && script_.front().at <= ticks_) {
        if (!ring_.push(script_.front().key)) break;
        script_.pop_front();
    }
}

void ScriptedPc::screenChanged() noexcept {
    if (++writes_ > mostWrites_) mostWrites_ = writes_;
    if (writes_ > drawBudget) {
        std::fputs("scripted PC: the viewer keeps drawing without reading a key\n", stderr);
        std::abort();
    }
}

KeyEvent ScriptedPc::readKey() noexcept {
    writes_ = 0;
    typeDueKeys();
    if (ring_.empty()) {
        runActions();
        if (!script_.empty()) {
            Item& next = script_.front();
            // The reader waits until the key is typed.
            if (next.timed && next.at > ticks_) ticks_ = next.at;
            (void)ring_.push(next.key);
            script_.pop_front();
        }
    }
    if (std::optional<KeyEvent> k = ring_.pop()) {
        ++keysRead_;
        return *k;
    }
    if (!waitingScreen_) {
        waitingScreen_ = screen();
        waitingCursor_ = readCursor();
    }
    if (++starvedReads_ > starvedReadLimit) {
        std::fputs("scripted PC: the viewer keeps reading keys after the script ended\n", stderr);
        std::abort();
    }
    return KeyEvent{0x01, 0x1B};
}

std::optional<KeyEvent> ScriptedPc::checkKey() noexcept {
    typeDueKeys();
    return ring_.peek();
}

}  // namespace selfdoc
