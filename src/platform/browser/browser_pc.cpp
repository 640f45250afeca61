// The browser PC's side of the page: the calls into the page's script.
#include "platform/browser/browser_pc.h"

#include <emscripten.h>

#include <utility>

namespace selfdoc {

namespace {

// The page keeps the keys typed, in order, and answers a read with the
// oldest: scan code in the high byte, character in the low; -1 for none.
// A line the page asks for stands among them as lineRequestMark and the line.
EM_JS(int, pagePeekKey, (), { return Module.host.peekKey(); });
EM_JS(int, pageTakeKey, (), { return Module.host.takeKey(); });
// Resolves when a key is waiting, or after timeoutMs (-1: no limit).
EM_ASYNC_JS(void, pageWaitForKey, (int timeoutMs), { await Module.host.waitForKey(timeoutMs); });
// Milliseconds since local midnight, and a wait of so many milliseconds.
EM_JS(double, pageTimeOfDay, (), { return Module.host.timeOfDay(); });
EM_ASYNC_JS(void, pageSleep, (double ms), { await Module.host.sleep(ms); });
EM_JS(void, pageShow, (const void* cells, int row, int col), { Module.host.show(cells, row, col); });
EM_JS(void, pageBell, (), { Module.host.bell(); });
EM_JS(void, pageFileStart, (int handle, const uint8_t* name, int length),
      { Module.host.fileStart(handle, HEAPU8.slice(name, name + length)); });
EM_JS(void, pageFileWrite, (int handle, const uint8_t* data, int length),
      { Module.host.fileWrite(handle, HEAPU8.slice(data, data + length)); });
EM_JS(void, pageFileEnd, (int handle), { Module.host.fileEnd(handle); });

constexpr int lineRequestMark = BrowserPc::lineRequestMark;

// A line request reads as the key of no key, which ends a wait as a key does.
KeyEvent keyOf(int packed) noexcept {
    if (packed >= lineRequestMark) return KeyEvent{0, 0};
    return KeyEvent{static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed & 0xFF)};
}

TickReading ticksNow() noexcept {
    const long long ms = static_cast<long long>(pageTimeOfDay());
    return biosTicksAt(TimeOfDay{ms / 1000, static_cast<long>(ms % 1000) * 1000000});
}

}  // namespace

void BrowserPc::flush() noexcept {
    const CursorPosition cursor = readCursor();
    if (!dirty_ && cursor == shownCursor_) return;
    dirty_ = false;
    shownCursor_ = cursor;
    pageShow(screen().cells().data(), cursor.row, cursor.col);
}

KeyEvent BrowserPc::readKey() noexcept {
    flush();
    waiting_.interrupted();
    int key = pageTakeKey();
    while (key < 0) {
        pageWaitForKey(-1);
        key = pageTakeKey();
    }
    if (key >= lineRequestMark) lineRequest_ = key - lineRequestMark;
    return keyOf(key);
}

std::optional<int> BrowserPc::takeLineRequest() noexcept { return std::exchange(lineRequest_, std::nullopt); }

// A check right after one that found nothing, with nothing drawn between, is
// a polling loop: it waits a tick's time for a key rather than spin.
std::optional<KeyEvent> BrowserPc::checkKey() noexcept {
    flush();
    int key = pagePeekKey();
    if (key < 0 && waiting_.pollingKeys()) {
        pageWaitForKey(tickMs);
        key = pagePeekKey();
    }
    waiting_.keyChecked(key >= 0);
    if (key < 0) return std::nullopt;
    return keyOf(key);
}

// A reading right after another that gave the same tick, with nothing else
// between, is a loop waiting for the clock: it sleeps until the next tick.
uint32_t BrowserPc::readTicks() noexcept {
    flush();
    TickReading now = ticksNow();
    if (waiting_.waitingForClock(now.ticks)) {
        pageSleep(static_cast<double>(now.nsToNext) / 1e6);
        now = ticksNow();
    }
    waiting_.clockRead(now.ticks);
    return now.ticks;
}

void BrowserPc::bell() noexcept { pageBell(); }

std::optional<int> BrowserPc::createFile(std::span<const uint8_t> name) noexcept {
    if (name.empty()) return std::nullopt;
    for (int h = 0; h < handleCount; ++h) {
        if (open_[h]) continue;
        open_[h] = true;
        pageFileStart(h, name.data(), static_cast<int>(name.size()));
        return h;
    }
    return std::nullopt;
}

void BrowserPc::writeFile(int handle, std::span<const uint8_t> data) noexcept {
    if (handle < 0 || handle >= handleCount || !open_[handle]) return;
    pageFileWrite(handle, data.data(), static_cast<int>(data.size()));
}

bool BrowserPc::closeFile(int handle) noexcept {
    if (handle < 0 || handle >= handleCount || !open_[handle]) return false;
    open_[handle] = false;
    pageFileEnd(handle);
    return true;
}

}  // namespace selfdoc
