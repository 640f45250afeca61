// Auto-scroll: steps on the tick clock, Insert and Delete for the speed,
// Space to pause.
#include "viewer/auto_scroll.h"

#include "screen/screen.h"

namespace selfdoc {

namespace {

constexpr uint8_t space = ' ';

enum class KeyCheck { Step, Stop };

// Takes the speed keys and a pause; leaves any other key waiting.
KeyCheck checkKeys(ViewerContext& v, int16_t& tickMask) noexcept {
    for (;;) {
        std::optional<KeyEvent> key = v.pc.checkKey();
        if (!key) return KeyCheck::Step;
        if (key->scanCode == scan::insert) {
            (void)v.pc.readKey();
            if (tickMask != fastestMask) tickMask = static_cast<int16_t>(-((-tickMask) / 2));
            continue;
        }
        if (key->scanCode == scan::del) {
            (void)v.pc.readKey();
            if (tickMask != slowestMask) tickMask = static_cast<int16_t>(-((-tickMask) * 2));
            continue;
        }
        if (key->character != space) return KeyCheck::Stop;
        (void)v.pc.readKey();
        // Paused: only a Space resumes; any other key stops the scroll.
        std::optional<KeyEvent> next;
        while (!(next = v.pc.checkKey())) {}
        if (next->character != space) return KeyCheck::Stop;
        (void)v.pc.readKey();
        return KeyCheck::Step;
    }
}

// Until the next multiple of the period on the clock.
void waitForStep(ViewerContext& v, int16_t tickMask) noexcept {
    const uint32_t start = v.pc.readTicks();
    const uint16_t high = static_cast<uint16_t>(start >> 16);
    const uint16_t low = static_cast<uint16_t>(start & 0xFFFF) & static_cast<uint16_t>(tickMask);
    for (;;) {
        const uint32_t now = v.pc.readTicks();
        if (static_cast<uint16_t>(now >> 16) != high ||
            (static_cast<uint16_t>(now & 0xFFFF) & static_cast<uint16_t>(tickMask)) != low)
            return;
    }
}

}  // namespace

DrawOutcome autoScroll(ViewerContext& v, ScrollDirection direction) noexcept {
    ViewerState& s = v.state;
    int16_t tickMask = startMask;
    for (;;) {
        if (checkKeys(v, tickMask) == KeyCheck::Stop) {
            s.scrollMode = scrollNone;
            updateStatus(v);
            return DrawOutcome::completed();
        }
        // The keys have been looked at: commands met from here on may act again.
        v.selfMeeting.keyRead();
        waitForStep(v, tickMask);
        if (direction == ScrollDirection::Forward) {
            DrawOutcome o = lineDown(v);
            if (o.abandoned()) return o;
            if (s.scrollMode == scrollNone || s.scrollMode == scrollForward) continue;
        } else {
            // At the top the scroll hands back at once, the counter left as it was.
            if (s.topLine == 0) return DrawOutcome::completed();
            DrawOutcome o = lineUp(v);
            if (o.abandoned()) return o;
            if (s.scrollMode == scrollNone || s.scrollMode == scrollBackward) continue;
        }
        updateStatus(v);
        return DrawOutcome::completed();
    }
}

}  // namespace selfdoc
