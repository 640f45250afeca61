// Scripted keyboard and clock for the tests.
#include "platform/scripted/scripted_pc.h"

#include <algorithm>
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
        if (!keyRing().push(script_.front().key)) break;
        script_.pop_front();
    }
}

void ScriptedPc::screenChanged() noexcept {
    lastCheckEmpty_ = false;
    drawnSinceRead_ = true;
    clockPolled_ = false;
    if (++writes_ > drawBudget) {
        std::fputs("scripted PC: the viewer keeps drawing without reading a key\n", stderr);
        std::abort();
    }
}

void ScriptedPc::typeNextKey(bool wait) noexcept {
    runActions();
    if (!script_.empty()) {
        Item& next = script_.front();
        if (next.timed && next.at > ticks_ && !wait) return;
        if (next.timed && next.at > ticks_) ticks_ = next.at;
        if (next.burst.empty())
            (void)keyRing().push(next.key);
        else
            for (KeyEvent k : next.burst) (void)keyRing().push(k);
        script_.pop_front();
        ticksAtLastKey_ = ticks_;
        return;
    }
    if (!waitingScreen_) {
        waitingScreen_ = screen();
        waitingCursor_ = readCursor();
    }
    if (++starvedReads_ > starvedReadLimit) {
        std::fputs("scripted PC: the viewer keeps reading keys after the script ended\n", stderr);
        std::abort();
    }
    (void)keyRing().push(keys::esc);
    ticksAtLastKey_ = ticks_;
}

KeyEvent ScriptedPc::readKey() noexcept {
    writes_ = 0;
    drawnSinceRead_ = false;
    clockPolled_ = false;
    lastCheckEmpty_ = false;
    typeDueKeys();
    if (keyRing().empty()) typeNextKey(true);
    KeyEvent k = *keyRing().pop();
    ticksAtLastKey_ = ticks_;
    if (starvedReads_ == 0) ++keysRead_;
    return k;
}

std::optional<KeyEvent> ScriptedPc::checkKey() noexcept {
    clockPolled_ = false;
    // Looking for a key is as good as reading one: Esc would be seen here.
    writes_ = 0;
    typeDueKeys();
    // A polling loop waits for the next key, timed or not; a single check once
    // the clock has moved finds an untimed key typed meanwhile (actions wait
    // for the viewer to wait), or the Esc of a script that has ended. Once the
    // viewer has read past the script's end, a check after anything was drawn
    // finds Esc too, so that a document that keeps asking comes to an end.
    const bool keyNext = script_.empty() || !script_.front().action;
    const bool dueNow = ticks_ != ticksAtLastKey_ || (starvedReads_ > 0 && drawnSinceRead_);
    if (keyRing().empty() && (lastCheckEmpty_ || (keyNext && dueNow))) typeNextKey(lastCheckEmpty_);
    lastCheckEmpty_ = keyRing().empty();
    return keyRing().peek();
}

uint32_t ScriptedPc::readTicks() noexcept {
    // Watching the clock between two checks that find nothing, with nothing
    // drawn, is still waiting: lastCheckEmpty_ stays as it is.
    if (clockPolled_) ++ticks_;
    if (ticks_ - ticksAtLastKey_ > clockBudget) {
        std::fputs("scripted PC: the clock runs on and the viewer never looks for a key\n", stderr);
        std::abort();
    }
    clockPolled_ = true;
    return ticks_;
}

void ScriptedPc::flushKeyboard() noexcept {
    ++flushes_;
    typeDueKeys();
    EmulatedPc::flushKeyboard();
}

void ScriptedPc::noteScroll(uint8_t lines, CellRect rect) noexcept {
    if (lines == 1 && rect.top == windowTop && rect.bottom == windowBottom) scrollTicks_.push_back(ticks_);
}

void ScriptedPc::scrollUp(uint8_t lines, uint8_t blankAttr, CellRect rect) noexcept {
    noteScroll(lines, rect);
    EmulatedPc::scrollUp(lines, blankAttr, rect);
}

void ScriptedPc::scrollDown(uint8_t lines, uint8_t blankAttr, CellRect rect) noexcept {
    noteScroll(lines, rect);
    EmulatedPc::scrollDown(lines, blankAttr, rect);
}

namespace {

std::string nameOf(std::span<const uint8_t> name) { return std::string(name.begin(), name.end()); }

}  // namespace

std::optional<int> ScriptedPc::createFile(std::span<const uint8_t> name) noexcept {
    std::string n = nameOf(name);
    if (n.empty() || refusedCreates_.count(n)) return std::nullopt;
    files_[n].clear();
    handles_.push_back(OpenFile{n, 0, true, false});
    return static_cast<int>(handles_.size()) + 4;
}

std::optional<int> ScriptedPc::openFile(std::span<const uint8_t> name) noexcept {
    std::string n = nameOf(name);
    if (!files_.count(n)) return std::nullopt;
    handles_.push_back(OpenFile{n, 0, true, false});
    return static_cast<int>(handles_.size()) + 4;
}

void ScriptedPc::writeFile(int handle, std::span<const uint8_t> data) noexcept {
    const size_t i = static_cast<size_t>(handle - 5);
    if (handle < 5 || i >= handles_.size() || !handles_[i].open) return;
    OpenFile& f = handles_[i];
    if (failedWrites_.count(f.name)) {
        f.failed = true;
        return;
    }
    std::vector<uint8_t>& bytes = files_[f.name];
    if (data.empty()) {
        bytes.resize(f.position);  // DOS: a write of nothing cuts the file here
        return;
    }
    if (bytes.size() < f.position + data.size()) bytes.resize(f.position + data.size());
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(f.position));
    f.position += data.size();
}

bool ScriptedPc::closeFile(int handle) noexcept {
    const size_t i = static_cast<size_t>(handle - 5);
    if (handle < 5 || i >= handles_.size() || !handles_[i].open) return false;
    handles_[i].open = false;
    return !handles_[i].failed;
}

int ScriptedPc::openHandles() const noexcept {
    return static_cast<int>(std::count_if(handles_.begin(), handles_.end(), [](const OpenFile& f) { return f.open; }));
}

void ScriptedPc::execute(std::span<const uint8_t> path, std::span<const uint8_t> commandTail) noexcept {
    executions_.push_back(Execution{{path.begin(), path.end()}, {commandTail.begin(), commandTail.end()}});
    if (program_) program_(*this);
}

}  // namespace selfdoc
