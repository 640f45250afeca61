// Scripted keyboard and clock for the tests.
#include "platform/scripted/scripted_pc.h"

#include <cstdio>
#include <cstdlib>

namespace selfdoc {

KeyEvent ScriptedPc::readKey() noexcept {
    if (!script_.empty()) {
        KeyEvent k = script_.front();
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
    if (script_.empty()) return std::nullopt;
    return script_.front();
}

}  // namespace selfdoc
