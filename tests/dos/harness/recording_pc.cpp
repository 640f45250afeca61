// Logging the PC calls of a viewer, and describing them.
#include "recording_pc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace selfdoc::harness {

namespace {

// Marks two things: a createFile or openFile that was refused, in the call's result, and the
// starting anchor, which belongs to no call. Both readers test for it before using the value as a
// handle or an index.
constexpr uint32_t none = 0xFFFFFFFF;

// Puts the four edges into one call argument, top in the highest byte, then left, bottom and
// right, so that same() compares a rectangle as one number. Rows 1-24, columns 2-79 give
// 0x0102184F.
uint32_t packRect(CellRect r) {
    return static_cast<uint32_t>(r.top) << 24 | static_cast<uint32_t>(r.left) << 16 |
           static_cast<uint32_t>(r.bottom) << 8 | r.right;
}

// Undoes packRect for describe and screenBefore. The byte order must stay that of packRect.
CellRect unpackRect(uint32_t v) {
    return CellRect{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v)};
}

// FNV-1a: the written bytes are compared whole at the end; the call keeps a sum.
uint32_t checksum(std::span<const uint8_t> data) {
    uint32_t h = 2166136261u;
    // The product wraps modulo 2^32 by design. An empty write leaves the starting value, which
    // describe shows as sum 811C9DC5.
    for (uint8_t b : data) h = (h ^ b) * 16777619u;
    return h;
}

std::string quoted(std::span<const uint8_t> bytes) {
    std::string s = "\"";
    for (uint8_t b : bytes) {
        // The quote and the backslash are escaped along with the unprintable bytes, so a quoted
        // text can be read back in one way only: a quote in the data comes out as \x22.
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            s += static_cast<char>(b);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", b);
            s += esc;
        }
    }
    return s + "\"";
}

const char* serviceName(Service s) {
    switch (s) {
    case Service::ReadVideoMode:
        return "readVideoMode";
    case Service::SetCursor:
        return "setCursor";
    case Service::ReadCursor:
        return "readCursor";
    case Service::ScrollUp:
        return "scrollUp";
    case Service::ScrollDown:
        return "scrollDown";
    case Service::WriteCharAttr:
        return "writeCharAttr";
    case Service::Teletype:
        return "teletype";
    case Service::StoreVideoWord:
        return "storeVideoWord";
    case Service::ReadPort:
        return "readPort";
    case Service::ReadKey:
        return "readKey";
    case Service::CheckKey:
        return "checkKey";
    case Service::FlushKeyboard:
        return "flushKeyboard";
    case Service::ReadTicks:
        return "readTicks";
    case Service::PrintString:
        return "printString";
    case Service::CreateFile:
        return "createFile";
    case Service::OpenFile:
        return "openFile";
    case Service::WriteFile:
        return "writeFile";
    case Service::CloseFile:
        return "closeFile";
    case Service::Execute:
        return "execute";
    case Service::Terminate:
        return "terminate";
    }
    return "?";
}

}  // namespace

// Joins both byte runs in the pool and notes where they start and how long they are together. An
// offset is kept because the pool may move as it grows. With 10 bytes in the pool, a path of 5 and
// a tail of 3 give dataAt 10 and dataLength 8. Where the first run ends is not kept here; a caller
// that needs it stores it in an argument, as execute does.
size_t CallLog::append(Call call, std::span<const uint8_t> data, std::span<const uint8_t> more) {
    call.dataAt = static_cast<uint32_t>(pool_.size());
    call.dataLength = static_cast<uint32_t>(data.size() + more.size());
    pool_.insert(pool_.end(), data.begin(), data.end());
    pool_.insert(pool_.end(), more.begin(), more.end());
    calls_.push_back(call);
    return calls_.size() - 1;
}

// Compares the bytes themselves and not dataAt, since the same call can lie elsewhere in the other
// log's pool. Both indices must be within their logs.
bool CallLog::same(size_t i, const CallLog& other, size_t j, bool withResult) const noexcept {
    const Call& x = calls_[i];
    const Call& y = other.calls_[j];
    if (x.service != y.service || x.a != y.a || x.b != y.b || x.c != y.c) return false;
    // The result of a port read is how many reads were folded into the call, so two runs that
    // polled a different number of times still match.
    if (withResult && x.service != Service::ReadPort && x.result != y.result) return false;
    const std::span<const uint8_t> dx = data(x), dy = other.data(y);
    // With both ends given, spans of different length are unequal, so a text never matches a
    // longer one that starts with it.
    return std::equal(dx.begin(), dx.end(), dy.begin(), dy.end());
}

std::string CallLog::describe(size_t i, bool withResult) const {
    const Call& c = calls_[i];
    char buf[160];
    // All uses share buf, so each returns its own string; several can then stand in one expression
    // without overwriting each other.
    auto hex = [&](uint32_t v, int digits) {
        std::snprintf(buf, sizeof buf, "%0*X", digits, v);
        return std::string(buf);
    };
    auto num = [](uint32_t v) { return std::to_string(v); };
    // Shows a printable character beside its code, 'A' 41h, and any other by the code alone, 07h.
    auto glyph = [&](uint32_t ch) {
        std::string g;
        if (ch >= 0x20 && ch < 0x7F) g.append("'").append(1, static_cast<char>(ch)).append("' ");
        return g.append(hex(ch, 2)).append("h");
    };
    std::string args, result;
    switch (c.service) {
    case Service::ReadVideoMode:
        result = num(c.result);
        break;
    case Service::SetCursor:
        args = num(c.a) + ", " + num(c.b);
        break;
    case Service::ReadCursor:
        // Row and column come apart as readCursor packed them: 0x0518 is (5, 24).
        result = "(" + num(c.result >> 8) + ", " + num(c.result & 0xFF) + ")";
        break;
    case Service::ScrollUp:
    case Service::ScrollDown: {
        const CellRect r = unpackRect(c.c);
        args = num(c.a) + ", attr " + hex(c.b, 2) + "h, rows " + num(r.top) + "-" + num(r.bottom) + ", columns " +
               num(r.left) + "-" + num(r.right);
        break;
    }
    case Service::WriteCharAttr:
        args = glyph(c.a) + ", attr " + hex(c.b, 2) + "h, count " + num(c.c);
        break;
    case Service::Teletype:
        args = glyph(c.a);
        break;
    case Service::StoreVideoWord:
        args = hex(c.a, 4) + ":" + hex(c.b, 4) + ", " + hex(c.c, 4) + "h";
        break;
    case Service::ReadPort:
        args = hex(c.a, 3) + "h";
        // Returns early because the count is not an answer the program got and would mislead after
        // an equals sign.
        if (withResult)
            return std::string(serviceName(c.service)) + "(" + args + ") read " + num(c.result) + " times in a row";
        break;
    case Service::ReadKey:
        result = hex(c.result, 4) + "h";
        break;
    case Service::CheckKey:
        // Zero means no key was ready. A key carries bit 16 as well, which the mask takes off:
        // 0x11C0D shows as 1C0Dh.
        result = c.result == 0 ? std::string("none") : hex(c.result & 0xFFFF, 4) + "h";
        break;
    case Service::FlushKeyboard:
        break;
    case Service::ReadTicks:
        result = num(c.result);
        break;
    case Service::PrintString:
        args = quoted(data(c));
        break;
    case Service::CreateFile:
    case Service::OpenFile:
        args = quoted(data(c));
        result = c.result == none ? std::string("refused") : num(c.result);
        break;
    case Service::WriteFile:
        args = num(c.a) + ", " + num(c.b) + " bytes, sum " + hex(c.c, 8);
        break;
    case Service::CloseFile:
        args = num(c.a);
        result = c.result ? "whole" : "failed";
        break;
    case Service::Execute: {
        const std::span<const uint8_t> d = data(c);
        // The third argument is the length of the path, the only record of where the path ends and
        // the tail begins.
        args = quoted(d.first(c.c)) + ", tail " + quoted(d.subspan(c.c));
        break;
    }
    case Service::Terminate:
        args = num(c.a);
        break;
    }
    std::string out = std::string(serviceName(c.service)) + "(" + args + ")";
    if (withResult && !result.empty()) out += " = " + result;
    return out;
}

// --- recording ---

Snapshot RecordingPc::now() const { return Snapshot{pc_.screen(), pc_.readCursor()}; }

// Returns the index of a snapshot equal to s, adding one only if the screen or the cursor differs
// from the latest. Polling on an unchanged screen thus costs no further copies. Only the latest is
// compared, so a screen that comes back after a change is stored again.
size_t RecordingPc::keep(const Snapshot& s) {
    if (snapshots_.empty() || snapshots_.back().cursor != s.cursor ||
        snapshots_.back().screen.cells() != s.screen.cells())
        snapshots_.push_back(s);
    return snapshots_.size() - 1;
}

// Stores the screen as call i left it, so it must run after the call has been forwarded.
// screenBefore replays onward from call i + 1.
void RecordingPc::anchor(size_t i) { anchors_.push_back(KeyWait{i, keep(now())}); }

// Logs a call before it is forwarded, so called() runs while the screen is still untouched by it.
// The index returned must go to end() once the answer is known.
size_t RecordingPc::begin(Call call, std::span<const uint8_t> data, std::span<const uint8_t> more) {
    // The screen as the run found it, for rebuilding the screen before any call.
    if (log_.size() == 0) anchors_.push_back(KeyWait{none, keep(now())});
    const size_t i = log_.append(call, data, more);
    called(i);
    return i;
}

// The result is stored first, so answered() finds the call complete in the log.
void RecordingPc::end(size_t i, uint32_t result) {
    log_.setResult(i, result);
    answered(i);
}

// Shows the pattern of the forwarding methods: begin, the real call, end with the answer packed
// into 32 bits, or 0 where there is none. Being noexcept, they end the process if the log cannot
// grow.
uint8_t RecordingPc::readVideoMode() noexcept {
    const size_t i = begin(Call{Service::ReadVideoMode});
    const uint8_t mode = pc_.readVideoMode();
    end(i, mode);
    return mode;
}

void RecordingPc::setCursor(uint8_t row, uint8_t col) noexcept {
    const size_t i = begin(Call{Service::SetCursor, row, col});
    pc_.setCursor(row, col);
    end(i, 0);
}

CursorPosition RecordingPc::readCursor() noexcept {
    const size_t i = begin(Call{Service::ReadCursor});
    const CursorPosition c = pc_.readCursor();
    end(i, static_cast<uint32_t>(c.row << 8 | c.col));
    return c;
}

void RecordingPc::scrollUp(uint8_t lines, uint8_t blankAttr, CellRect rect) noexcept {
    const size_t i = begin(Call{Service::ScrollUp, lines, blankAttr, packRect(rect)});
    pc_.scrollUp(lines, blankAttr, rect);
    end(i, 0);
}

void RecordingPc::scrollDown(uint8_t lines, uint8_t blankAttr, CellRect rect) noexcept {
    const size_t i = begin(Call{Service::ScrollDown, lines, blankAttr, packRect(rect)});
    pc_.scrollDown(lines, blankAttr, rect);
    end(i, 0);
}

void RecordingPc::writeCharAttr(uint8_t ch, uint8_t attr, uint16_t count) noexcept {
    const size_t i = begin(Call{Service::WriteCharAttr, ch, attr, count});
    pc_.writeCharAttr(ch, attr, count);
    end(i, 0);
}

void RecordingPc::teletype(uint8_t ch) noexcept {
    const size_t i = begin(Call{Service::Teletype, ch});
    pc_.teletype(ch);
    end(i, 0);
}

void RecordingPc::storeVideoWord(uint16_t segment, uint16_t offset, uint16_t word) noexcept {
    const size_t i = begin(Call{Service::StoreVideoWord, segment, offset, word});
    pc_.storeVideoWord(segment, offset, word);
    end(i, 0);
}

uint8_t RecordingPc::readPort(uint16_t port) noexcept {
    // Reads of one port with no other call between them become one entry whose result counts them.
    // The repeats skip begin and end, so called() and answered() run for the first read only, and
    // the values read are not logged.
    if (log_.lastIsPortRead(port)) {
        const size_t i = log_.size() - 1;
        log_.setResult(i, log_[i].result + 1);
        return pc_.readPort(port);
    }
    const size_t i = begin(Call{Service::ReadPort, port});
    const uint8_t value = pc_.readPort(port);
    end(i, 1);
    return value;
}

KeyEvent RecordingPc::readKey() noexcept {
    const size_t i = begin(Call{Service::ReadKey});
    // Taken before the real call, this is the screen the program shows while it waits for the key;
    // the anchor below takes the screen after it.
    const Snapshot s = now();
    waits_.push_back(KeyWait{i, keep(s)});
    keyReads_.push_back(i);
    waiting(i, s);
    const KeyEvent k = pc_.readKey();
    anchor(i);
    end(i, static_cast<uint32_t>(k.scanCode << 8 | k.character));
    return k;
}

std::optional<KeyEvent> RecordingPc::checkKey() noexcept {
    const size_t i = begin(Call{Service::CheckKey});
    const Snapshot s = now();
    const std::optional<KeyEvent> k = pc_.checkKey();
    // Only a check that finds no key counts as a wait. The earlier snapshot is kept before the
    // anchor takes its own, so the two share one entry if the call changed nothing.
    if (!k) {
        waits_.push_back(KeyWait{i, keep(s)});
        waiting(i, s);
    }
    anchor(i);
    // Bit 16 keeps a key whose scan code and character are both zero apart from no key at all.
    end(i, k ? 0x10000u | static_cast<uint32_t>(k->scanCode << 8 | k->character) : 0);
    return k;
}

void RecordingPc::flushKeyboard() noexcept {
    const size_t i = begin(Call{Service::FlushKeyboard});
    pc_.flushKeyboard();
    end(i, 0);
}

uint32_t RecordingPc::readTicks() noexcept {
    const size_t i = begin(Call{Service::ReadTicks});
    const uint32_t t = pc_.readTicks();
    end(i, t);
    return t;
}

void RecordingPc::printString(std::span<const uint8_t> text) noexcept {
    // The log gets the text up to the dollar sign that ends a DOS string, or all of it if there is
    // none; the real call gets the span unchanged.
    const auto dollar = std::find(text.begin(), text.end(), uint8_t{'$'});
    const size_t i = begin(Call{Service::PrintString}, text.first(static_cast<size_t>(dollar - text.begin())));
    pc_.printString(text);
    end(i, 0);
}

std::optional<int> RecordingPc::createFile(std::span<const uint8_t> name) noexcept {
    const size_t i = begin(Call{Service::CreateFile}, name);
    const std::optional<int> h = pc_.createFile(name);
    end(i, h ? static_cast<uint32_t>(*h) : none);
    return h;
}

std::optional<int> RecordingPc::openFile(std::span<const uint8_t> name) noexcept {
    const size_t i = begin(Call{Service::OpenFile}, name);
    const std::optional<int> h = pc_.openFile(name);
    end(i, h ? static_cast<uint32_t>(*h) : none);
    return h;
}

void RecordingPc::writeFile(int handle, std::span<const uint8_t> data) noexcept {
    // Only the length and the checksum enter the log, so same() compares writes by these and the
    // pool does not grow with the file data.
    const size_t i = begin(
        Call{Service::WriteFile, static_cast<uint32_t>(handle), static_cast<uint32_t>(data.size()), checksum(data)});
    pc_.writeFile(handle, data);
    end(i, 0);
}

bool RecordingPc::closeFile(int handle) noexcept {
    const size_t i = begin(Call{Service::CloseFile, static_cast<uint32_t>(handle)});
    const bool ok = pc_.closeFile(handle);
    end(i, ok);
    return ok;
}

void RecordingPc::execute(std::span<const uint8_t> path, std::span<const uint8_t> commandTail) noexcept {
    const size_t i = begin(Call{Service::Execute, 0, 0, static_cast<uint32_t>(path.size())}, path, commandTail);
    pc_.execute(path, commandTail);
    // What the executed program left on the screen cannot be replayed from the log, so it is
    // captured here.
    anchor(i);
    end(i, 0);
}

void RecordingPc::terminate(uint8_t returnCode) noexcept {
    const size_t i = begin(Call{Service::Terminate, returnCode});
    pc_.terminate(returnCode);
    end(i, 0);
}

// --- looking back ---

int RecordingPc::keyReadBefore(size_t i) const {
    // Gives the position in keyReads_ of the last key read before call i, or -1 if there is none.
    // The list is ascending because calls are logged in order. With reads at calls 4, 9 and 15, i
    // = 20 gives 2, i = 9 gives 0, as a read at i itself does not count, and i = 4 gives -1.
    return static_cast<int>(std::lower_bound(keyReads_.begin(), keyReads_.end(), i) - keyReads_.begin()) - 1;
}

// Rebuilds the screen from the nearest earlier anchor by replaying the calls after it that draw or
// move the cursor. With anchors at the start and at calls 4 and 9, i = 12 replays calls 10 and 11,
// while i = 9 starts from the anchor at 4 and replays 5 to 8.
Snapshot RecordingPc::screenBefore(size_t i) const {
    // The last anchor before call i (the first stands before every call).
    size_t from = 0;
    size_t snapshot = anchors_.empty() ? 0 : anchors_.front().snapshot;
    for (const KeyWait& a : anchors_) {
        // The starting anchor is tested for first: its marker is larger than any ordinary index
        // and would end the search at once.
        if (a.call != none && a.call >= i) break;
        snapshot = a.snapshot;
        from = a.call == none ? 0 : a.call + 1;
    }
    // No snapshot means that no call has been logged, so the present screen is the answer.
    if (snapshots_.empty()) return now();
    // The replay draws on a machine of its own, leaving the real screen alone. The mode is asked
    // of pc_ directly, so looking back adds nothing to the log.
    ScriptedPc replay(pc_.readVideoMode());
    replay.screen() = snapshots_[snapshot].screen;
    replay.setCursor(snapshots_[snapshot].cursor.row, snapshots_[snapshot].cursor.col);
    // An i past the end of the log gives the screen after the last logged call.
    for (size_t k = from; k < i && k < log_.size(); ++k) {
        const Call& c = log_[k];
        const auto byte = [](uint32_t v) { return static_cast<uint8_t>(v); };
        switch (c.service) {
        case Service::SetCursor:
            replay.setCursor(byte(c.a), byte(c.b));
            break;
        case Service::ScrollUp:
            replay.scrollUp(byte(c.a), byte(c.b), unpackRect(c.c));
            break;
        case Service::ScrollDown:
            replay.scrollDown(byte(c.a), byte(c.b), unpackRect(c.c));
            break;
        case Service::WriteCharAttr:
            replay.writeCharAttr(byte(c.a), byte(c.b), static_cast<uint16_t>(c.c));
            break;
        case Service::Teletype:
            replay.teletype(byte(c.a));
            break;
        case Service::StoreVideoWord:
            replay.storeVideoWord(static_cast<uint16_t>(c.a), static_cast<uint16_t>(c.b), static_cast<uint16_t>(c.c));
            break;
        case Service::PrintString:
            replay.printString(log_.data(c));
            break;
        // Nothing to redraw for the rest: key reads, key checks and executed programs have their
        // effect in an anchor, and the others are queries, file calls, the keyboard flush and the
        // end of the program.
        default:
            break;
        }
    }
    return Snapshot{replay.screen(), replay.readCursor()};
}

}  // namespace selfdoc::harness
