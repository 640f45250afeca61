// A PcServices that logs every call (its name, arguments and result) and
// passes it on to a scripted PC, with the screen and cursor at every key
// wait: what both viewers are compared by.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/pc_services.h"
#include "platform/scripted/scripted_pc.h"
#include "platform/text_screen.h"

namespace selfdoc::harness {

enum class Service : uint8_t {
    ReadVideoMode,
    SetCursor,
    ReadCursor,
    ScrollUp,
    ScrollDown,
    WriteCharAttr,
    Teletype,
    StoreVideoWord,
    ReadPort,
    ReadKey,
    CheckKey,
    FlushKeyboard,
    ReadTicks,
    PrintString,
    CreateFile,
    OpenFile,
    WriteFile,
    CloseFile,
    Execute,
    Terminate,
};

struct Call {
    Service service = Service::ReadVideoMode;
    uint32_t a = 0, b = 0, c = 0;  // the arguments, as the service takes them
    uint32_t result = 0;
    // Bytes kept in the log's pool: a text, a name, or a path and its tail
    // (c bytes of the data are the path).
    uint32_t dataAt = 0, dataLength = 0;
};

// A run of calls. Status-port reads in a row are one call: only the number
// of reads in a retrace wait may differ between the viewers.
class CallLog {
public:
    [[nodiscard]] size_t size() const noexcept { return calls_.size(); }
    [[nodiscard]] const Call& operator[](size_t i) const noexcept { return calls_[i]; }
    [[nodiscard]] std::span<const uint8_t> data(const Call& call) const noexcept {
        return {pool_.data() + call.dataAt, call.dataLength};
    }
    // Same service, arguments, bytes and (once both are known) result.
    [[nodiscard]] bool same(size_t i, const CallLog& other, size_t j, bool withResult) const noexcept;
    // "setCursor(24, 0)", "readKey() = 1C0Dh", "createFile(\"notes.txt\") = 5";
    // without the result while the call is being served.
    [[nodiscard]] std::string describe(size_t i, bool withResult = true) const;

    // The calls of a recording, in order.
    size_t append(Call call, std::span<const uint8_t> data = {}, std::span<const uint8_t> more = {});
    void setResult(size_t i, uint32_t result) noexcept { calls_[i].result = result; }
    [[nodiscard]] bool lastIsPortRead(uint16_t port) const noexcept {
        return !calls_.empty() && calls_.back().service == Service::ReadPort && calls_.back().a == port;
    }

private:
    std::vector<Call> calls_;
    std::vector<uint8_t> pool_;
};

// The screen and cursor at a moment of the run.
struct Snapshot {
    TextScreen screen;
    CursorPosition cursor;
};

// The moment the viewer waited for a key: at a key read, or at a key check
// that found none. snapshot indexes snapshots().
struct KeyWait {
    size_t call = 0;
    size_t snapshot = 0;
};

class RecordingPc : public PcServices {
public:
    explicit RecordingPc(ScriptedPc& pc) noexcept : pc_(pc) {}

    uint8_t readVideoMode() noexcept override;
    // Not logged: the block reads the byte from the BIOS data area, which is no call.
    uint8_t biosScreenRows() noexcept override { return pc_.biosScreenRows(); }
    void setCursor(uint8_t row, uint8_t col) noexcept override;
    CursorPosition readCursor() noexcept override;
    void scrollUp(uint8_t lines, uint8_t blankAttr, CellRect rect) noexcept override;
    void scrollDown(uint8_t lines, uint8_t blankAttr, CellRect rect) noexcept override;
    void writeCharAttr(uint8_t ch, uint8_t attr, uint16_t count) noexcept override;
    void teletype(uint8_t ch) noexcept override;
    void storeVideoWord(uint16_t segment, uint16_t offset, uint16_t word) noexcept override;
    uint8_t readPort(uint16_t port) noexcept override;
    KeyEvent readKey() noexcept override;
    std::optional<KeyEvent> checkKey() noexcept override;
    void flushKeyboard() noexcept override;
    // Passed on, not recorded: the PC under DOS never asks for a line.
    std::optional<int> takeLineRequest() noexcept override { return pc_.takeLineRequest(); }
    uint32_t readTicks() noexcept override;
    void printString(std::span<const uint8_t> text) noexcept override;
    std::optional<int> createFile(std::span<const uint8_t> name) noexcept override;
    std::optional<int> openFile(std::span<const uint8_t> name) noexcept override;
    void writeFile(int handle, std::span<const uint8_t> data) noexcept override;
    bool closeFile(int handle) noexcept override;
    // Not logged: the block reads the environment from memory, which is no call.
    std::span<const uint8_t> environment() noexcept override { return pc_.environment(); }
    void execute(std::span<const uint8_t> path, std::span<const uint8_t> commandTail) noexcept override;
    void terminate(uint8_t returnCode) noexcept override;

    [[nodiscard]] const CallLog& log() const noexcept { return log_; }
    [[nodiscard]] const std::vector<KeyWait>& waits() const noexcept { return waits_; }
    [[nodiscard]] const std::vector<Snapshot>& snapshots() const noexcept { return snapshots_; }
    [[nodiscard]] ScriptedPc& pc() const noexcept { return pc_; }
    // The screen and cursor just before call i, rebuilt from the last
    // moment kept before it by replaying the video calls in between.
    [[nodiscard]] Snapshot screenBefore(size_t i) const;
    // The key read (0-based) that call i comes after; -1 before the first.
    [[nodiscard]] int keyReadBefore(size_t i) const;

protected:
    // A call was logged and is about to be served.
    virtual void called(size_t) noexcept {}
    // Call i was served and its result logged.
    virtual void answered(size_t) noexcept {}
    // The viewer waits for a key at call i, with this screen.
    virtual void waiting(size_t, const Snapshot&) noexcept {}

private:
    size_t begin(Call call, std::span<const uint8_t> data = {}, std::span<const uint8_t> more = {});
    void end(size_t i, uint32_t result);
    [[nodiscard]] Snapshot now() const;
    // Keeps the snapshot (once, when the last one kept differs) and gives its index.
    size_t keep(const Snapshot& s);
    // The screen after call i, where a script's action may have changed it.
    void anchor(size_t i);

    ScriptedPc& pc_;
    CallLog log_;
    std::vector<KeyWait> waits_;
    std::vector<Snapshot> snapshots_;
    std::vector<KeyWait> anchors_;  // the screen after a call that runs the script's actions
    std::vector<size_t> keyReads_;  // the call of each key read
};

}  // namespace selfdoc::harness
