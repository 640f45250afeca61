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

KeyEvent ScriptedPc::readKey() noexcept {
    runActions();
    if (!script_.empty()) {
        KeyEvent k = script_.front().key;
        script_.pop_front();
        ++keysRead_;
        return k;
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
    runActions();
    if (script_.empty()) return std::nullopt;
    return script_.front().key;
}

}  // namespace selfdoc
