// The emulated PC presented on a real terminal: the screen is flushed to the
// terminal whenever the program is about to wait, keys are decoded from the
// terminal's bytes, the clock is the BIOS tick count since local midnight.
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "platform/bios_clock.h"
#include "platform/emulated_pc.h"
#include "platform/posix/posix_dos.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen_renderer.h"
#include "platform/terminal/terminal_runtime.h"

namespace selfdoc {

class TerminalPc : public EmulatedPc {
public:
    // How long a lone Esc byte is held for the rest of a key's sequence. A
    // terminal that speaks the keyboard protocol sends the Esc key as
    // CSI 27 u, which needs no wait.
    static constexpr int escapeDelayMs = 25;
    // How long after asking the terminal's answer is waited for, at most,
    // before the terminal is handed on (at the end, to a command, for a
    // stop): an answer that came afterwards would reach the shell as typed.
    static constexpr int replyWaitMs = 200;

    // On the terminal at these descriptors, with the system's clock and signals.
    TerminalPc(int inFd, int outFd, TerminalTraits traits);
    // On the given terminal, clock and signals (which outlive it).
    TerminalPc(TerminalTraits traits, TerminalIo& io, Clock& clock, SignalHooks& signals) noexcept;
    ~TerminalPc() override;
    TerminalPc(const TerminalPc&) = delete;
    TerminalPc& operator=(const TerminalPc&) = delete;

    // Mouse reporting while the viewer has the terminal (before start()):
    // the wheel gives Up or Down three times a notch, and clicks are
    // swallowed. Off by default, since reporting takes plain text selection
    // from the user.
    void useMouse(bool on) noexcept { mouse_ = on; }
    // A line the size notice adds when the window has too few rows: how to
    // win one where the window is not the reader's to enlarge (a status
    // line below it). It is shown as given.
    void adviseOnTooFewRows(std::string line) { fewRowsAdvice_ = std::move(line); }

    // Raw mode (Ctrl+C and Ctrl+Z left to the terminal, as their signals)
    // and the signal handlers. Gives false (with errno) when the terminal's
    // modes cannot be read or set.
    [[nodiscard]] bool start() noexcept;
    // The last screen shown as the program left it, the status row cleared
    // and the cursor at its start (a shell's prompt lands there, as on DOS
    // after its command processor's new line), the reader's title given
    // back, then the terminal's modes restored. Where a signal asked the
    // program to end while a command ran, it then ends by that signal. Safe
    // to call more than once.
    void finish() noexcept;

    KeyDecoder& keyDecoder() noexcept { return decoder_; }
    // The terminal answered the keyboard protocol's query, and its Esc and
    // modified keys come as that protocol's sequences while the viewer has it.
    [[nodiscard]] bool keyboardProtocol() const noexcept { return keyboardPushed_; }
    // The terminal went away (a failed read or write): from then on every
    // key is Esc, so the viewer ends.
    [[nodiscard]] bool hungUp() const noexcept { return hungUp_; }
    // An ending signal came while a command ran: the command was sent it
    // too, and every key from then on is Esc, so the viewer ends.
    [[nodiscard]] bool ending() const noexcept { return ending_; }

    KeyEvent readKey() noexcept override;
    std::optional<KeyEvent> checkKey() noexcept override;
    void flushKeyboard() noexcept override;
    uint32_t readTicks() noexcept override;

    // Sends what changed since the last flush (or the size notice).
    void flush() noexcept;

    // Files and printers relative to the working directory.
    std::optional<int> createFile(std::span<const uint8_t> name) noexcept override { return dos_.createFile(name); }
    std::optional<int> openFile(std::span<const uint8_t> name) noexcept override { return dos_.openFile(name); }
    std::string_view whyNotOpened() noexcept override { return dos_.whyNotOpened(); }
    // The document's own file, which T never writes by any name.
    void protectFile(FileIdentity identity) { dos_.protect(identity); }
    void writeFile(int handle, std::span<const uint8_t> data) noexcept override { dos_.writeFile(handle, data); }
    bool closeFile(int handle) noexcept override { return dos_.closeFile(handle); }
    std::span<const uint8_t> environment() noexcept override { return dos_.environment(); }
    // The child gets the terminal in the modes the viewer found it in, on the
    // screen as the viewer left it; afterwards the viewer takes it back. Until
    // the next key the terminal shows what the child left, and DOS output
    // goes straight after it.
    void execute(std::span<const uint8_t> path, std::span<const uint8_t> commandTail) noexcept override;
    void printString(std::span<const uint8_t> text) noexcept override;
    // Ending while the terminal is too small to show the document (Esc at
    // the size notice) is giving up: status 1.
    void terminate(uint8_t returnCode) noexcept override;

protected:
    void bell() noexcept override;
    void screenChanged() noexcept override { waiting_.interrupted(); }

private:
    // Reads what the terminal sent within timeoutMs (-1: wait), feeding the
    // decoder; handles resizes and the escape delay.
    void pump(int timeoutMs) noexcept;
    [[nodiscard]] bool canRead() const noexcept;
    void readInput() noexcept;
    // Acts on what the decoder noted: the terminal's answers, and Ctrl+C and
    // Ctrl+Z sent as keys.
    void takeNoted() noexcept;
    void awaitReplies() noexcept;
    void moveKeys() noexcept;
    // The presentation the terminal's size allows: 80 x 25 or more, 80 x 24
    // (the title bar in the terminal's title), or the size notice.
    void checkSize() noexcept;
    void holdTitle(bool on) noexcept;
    void takeSignals() noexcept;
    void showSizeNotice() noexcept;
    // What gives the terminal back: the status row cleared and the cursor at
    // its start (or a new line after the size notice), the scrolling region
    // whole, the colours reset, the cursor shown, the reader's title back,
    // mouse reporting off, the keyboard protocol's flags popped.
    [[nodiscard]] std::string leaveSequence() const;
    void publishLeaveSequence() noexcept;
    // The terminal given back for a stop, and taken again after it.
    void suspend() noexcept;
    void resume() noexcept;
    void send(const std::string& bytes) noexcept;

    // Owned when made from descriptors.
    std::unique_ptr<TerminalIo> ownIo_;
    std::unique_ptr<Clock> ownClock_;
    std::unique_ptr<SignalHooks> ownSignals_;
    TerminalIo& io_;
    Clock& clock_;
    SignalHooks& signals_;
    int in_ = -1;  // the terminal a fatal signal gives its modes back to
    // What the document's bytes are drawn as; a command runs as it reads.
    CodePage codePage_;
    PosixDos dos_;
    struct termios found_ {};
    struct termios raw_ {};
    // A child has written to the terminal since the last key: the emulated
    // screen is not what the terminal shows.
    bool foreign_ = false;
    ScreenRenderer renderer_;
    KeyDecoder decoder_;
    std::string buffer_;
    bool started_ = false;
    bool tooSmall_ = false;
    bool noticeShown_ = false;
    bool hungUp_ = false;
    bool ending_ = false;
    bool mouse_ = false;
    // The reader's title is saved on the terminal's stack, and the title bar
    // shows in its place.
    bool titleHeld_ = false;
    // The keyboard protocol's query is out and its answer not yet whole (the
    // device attributes that follow it have not come).
    bool keyboardAsked_ = false;
    long long askedMs_ = 0;
    // The terminal speaks the protocol: its disambiguating flag is pushed
    // while the viewer has the terminal, and popped whenever it leaves it.
    bool keyboardPushed_ = false;
    std::string fewRowsAdvice_;
    int rows_ = 0, cols_ = 0;
    long long lastByteMs_ = 0;
    int pendingBells_ = 0;
    // Loops waiting for a key or the clock, which then sleep.
    WaitingLoop waiting_;
};

}  // namespace selfdoc
