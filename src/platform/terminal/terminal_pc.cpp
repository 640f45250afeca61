// Raw terminal modes, signals, resizes and the flush of the emulated screen.
#include "platform/terminal/terminal_pc.h"

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace selfdoc {

namespace {

// SGR mouse reports of button presses (the wheel among them).
constexpr char mouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char mouseOff[] = "\x1b[?1006l\x1b[?1000l";
// XTWINOPS: the terminal's title saved on its stack, and taken back from it.
constexpr char titlePush[] = "\x1b[22;0t";
constexpr char titlePop[] = "\x1b[23;0t";

// The keyboard protocol: its flags asked for, then the device attributes,
// which every terminal answers, so that one that does not speak the
// protocol is known by their answer coming alone. Where it does, the flag
// that sends Esc and modified keys as unambiguous sequences is pushed on
// the terminal's stack of flags, and popped on leaving.
constexpr char keyboardQuery[] = "\x1b[?u\x1b[c";
constexpr char keyboardPush[] = "\x1b[>1u";
constexpr char keyboardPop[] = "\x1b[<u";

constexpr long long nsPerMs = 1000000;
constexpr int inputChunk = 256;

}  // namespace

TerminalPc::TerminalPc(int inFd, int outFd, TerminalTraits traits)
    : EmulatedPc(traits.monochrome ? videoMode::mono80 : videoMode::colour80),
      ownIo_(std::make_unique<PosixTerminalIo>(inFd, outFd)),
      ownClock_(std::make_unique<SystemClock>()),
      ownSignals_(std::make_unique<PosixSignals>()),
      io_(*ownIo_),
      clock_(*ownClock_),
      signals_(*ownSignals_),
      in_(inFd),
      codePage_(traits.codePage),
      renderer_(traits) {
    decoder_.setCodePage(codePage_);
}

TerminalPc::TerminalPc(TerminalTraits traits, TerminalIo& io, Clock& clock, SignalHooks& signals) noexcept
    : EmulatedPc(traits.monochrome ? videoMode::mono80 : videoMode::colour80),
      io_(io),
      clock_(clock),
      signals_(signals),
      codePage_(traits.codePage),
      renderer_(traits) {
    decoder_.setCodePage(codePage_);
}

TerminalPc::~TerminalPc() { finish(); }

bool TerminalPc::start() noexcept {
    struct termios modes {};
    if (!io_.getModes(modes)) return false;
    found_ = modes;
    signals_.install(in_, modes);

    // Raw: every key reaches the viewer, Ctrl+S and Ctrl+Q included, and the
    // output goes out byte for byte. Only Ctrl+C and Ctrl+Z are the
    // terminal's, as in every full-screen program: they interrupt and
    // suspend. Every other special character is off (Ctrl+\ is a key, which
    // the field editor types).
    struct termios raw = modes;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | IXOFF | INLCR | IGNCR);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    for (cc_t& c : raw.c_cc) c = _POSIX_VDISABLE;
    raw.c_cc[VINTR] = 0x03;
    raw.c_cc[VSUSP] = 0x1A;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    decoder_.setMouseReports(mouse_);
    publishLeaveSequence();
    signals_.restoreOnSignal(true);
    raw_ = raw;
    if (!io_.setModes(TCSAFLUSH, raw)) {
        signals_.restoreOnSignal(false);
        return false;
    }
    started_ = true;
    if (mouse_) send(mouseOn);
    send(keyboardQuery);
    keyboardAsked_ = true;
    askedMs_ = clock_.monotonicMs();
    checkSize();
    return true;
}

void TerminalPc::finish() noexcept {
    if (!started_) return;
    if (!tooSmall_ && !hungUp_) flush();
    awaitReplies();
    signals_.restoreOnSignal(false);
    if (hungUp_) {
        // The terminal is most likely gone; one that is not (a hang-up
        // signal sent by hand) still gets its status row and title back.
        const std::string leave = leaveSequence();
        (void)io_.write(leave.data(), leave.size());
    } else {
        send(leaveSequence());
    }
    titleHeld_ = false;
    started_ = false;
    io_.setModes(TCSAFLUSH, found_);
    signals_.uninstall();
    if (ending_) signals_.endByNotedSignal();
}

std::string TerminalPc::leaveSequence() const {
    std::string s;
    if (tooSmall_) {
        s = "\x1b[0m\r\n";  // the notice's last line ended
    } else {
        // Setting the region homes the cursor; the status row is then
        // cleared to the viewer's exit colours and the cursor left at its
        // start.
        s = "\x1b[r\x1b[" + std::to_string(screenRows - renderer_.firstShownRow()) + ";1H";
        renderer_.appendAttribute(s, attr::exitRow);
        s.append(screenColumns, ' ');
        s += "\r\x1b[0m";
    }
    s += "\x1b[?25h";
    if (titleHeld_) s += titlePop;
    if (mouse_) s += mouseOff;
    if (keyboardPushed_) s += keyboardPop;
    return s;
}

void TerminalPc::publishLeaveSequence() noexcept { signals_.setLeaveSequence(leaveSequence()); }

void TerminalPc::terminate(uint8_t returnCode) noexcept {
    EmulatedPc::terminate(started_ && tooSmall_ ? 1 : returnCode);
}

// The terminal as the shell wants it while the viewer is stopped; the
// screen stays as it was shown.
void TerminalPc::suspend() noexcept {
    if (!started_) return;
    if (!tooSmall_ && !foreign_) flush();
    awaitReplies();
    send(leaveSequence());
    titleHeld_ = false;
    io_.setModes(TCSADRAIN, found_);
    // Stopped, the terminal is the shell's: a signal that ends the viewer
    // meanwhile (kill %1 sends SIGTERM, then SIGCONT) must not write to it
    // or set its modes again from the background.
    signals_.restoreOnSignal(false);
    signals_.stopProgram();
}

// Whatever the terminal was through meanwhile, the viewer takes it again:
// raw mode, mouse reporting, the reader's title saved again where the title
// bar takes its place, and the whole screen painted at the next flush.
void TerminalPc::resume() noexcept {
    if (!started_) return;
    signals_.restoreOnSignal(true);
    io_.setModes(TCSADRAIN, raw_);
    if (mouse_) send(mouseOn);
    if (keyboardPushed_) send(keyboardPush);
    renderer_.invalidate();
    noticeShown_ = false;
    checkSize();
}

void TerminalPc::send(const std::string& bytes) noexcept {
    size_t done = 0;
    while (done < bytes.size() && !hungUp_) {
        long n = io_.write(bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            io_.waitWritable(100);
        } else {
            hungUp_ = true;  // the terminal is gone
        }
    }
}

void TerminalPc::checkSize() noexcept {
    int rows = 0, cols = 0;
    if (!io_.windowSize(rows, cols)) {
        rows = screenRows;  // a terminal that does not say is taken at its word
        cols = screenColumns;
    }
    bool wasSmall = tooSmall_;
    bool changed = rows != rows_ || cols != cols_;
    rows_ = rows;
    cols_ = cols;
    // 24 rows are enough: the title bar then goes to the terminal's title.
    tooSmall_ = rows_ < screenRows - 1 || cols_ < screenColumns;
    if (changed || wasSmall != tooSmall_) {
        renderer_.setTerminalSize(rows_, cols_);
        noticeShown_ = false;
    }
    if (wasSmall != tooSmall_) publishLeaveSequence();
    holdTitle(!tooSmall_ && renderer_.firstShownRow() > 0);
}

// The reader's title is saved while the title bar stands in it, and given
// back once it does not; every way out gives it back with the rest.
void TerminalPc::holdTitle(bool on) noexcept {
    if (on == titleHeld_) return;
    send(on ? titlePush : titlePop);
    titleHeld_ = on;
    publishLeaveSequence();
}

void TerminalPc::showSizeNotice() noexcept {
    if (noticeShown_) return;
    noticeShown_ = true;
    std::string s = "\x1b[r\x1b[0m\x1b[H\x1b[2J";
    s += "selfdoc needs a terminal of 80x24 or more; this one is " + std::to_string(cols_) + "x" +
         std::to_string(rows_) + ".\r\n";
    if (rows_ < screenRows - 1 && !fewRowsAdvice_.empty()) s += fewRowsAdvice_ + "\r\n";
    s += "Enlarge the window, or press Esc to quit.";
    send(s);
}

void TerminalPc::flush() noexcept {
    if (!started_) return;
    if (foreign_) {
        buffer_.assign(static_cast<size_t>(pendingBells_), '\a');
        pendingBells_ = 0;
        if (!buffer_.empty()) send(buffer_);
        return;
    }
    if (tooSmall_) {
        showSizeNotice();
        return;
    }
    buffer_.clear();
    EmulatedPc::ScrollLog scrolls = takeScrolls();
    renderer_.render(screen(), scrolls, readCursor(), buffer_);
    for (; pendingBells_ > 0; --pendingBells_) buffer_ += '\a';
    if (!buffer_.empty()) send(buffer_);
}

void TerminalPc::bell() noexcept {
    EmulatedPc::bell();
    ++pendingBells_;
}

void TerminalPc::takeSignals() noexcept {
    unsigned events = signals_.takeEvents();
    if (events & SignalHooks::suspended) {
        suspend();
        events |= signals_.takeEvents();
    }
    if (events & SignalHooks::resized) checkSize();
    if (events & SignalHooks::hungUp) hungUp_ = true;
    if (events & SignalHooks::ended) ending_ = true;
    if (events & SignalHooks::continued) resume();
}

bool TerminalPc::canRead() const noexcept { return !hungUp_ && decoder_.byteRoom() > 0; }

// Feeds the decoder what the terminal sent, stamped with when it came.
void TerminalPc::readInput() noexcept {
    unsigned char bytes[inputChunk];
    const int room = std::min(decoder_.byteRoom(), inputChunk);
    long got = io_.read(bytes, static_cast<size_t>(room));
    if (got > 0) {
        for (long i = 0; i < got; ++i) decoder_.feed(bytes[i]);
        lastByteMs_ = clock_.monotonicMs();
        takeNoted();
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        hungUp_ = true;
    }
}

void TerminalPc::takeNoted() noexcept {
    const unsigned noted = decoder_.takeNoted();
    if ((noted & KeyDecoder::keyboardFlags) && keyboardAsked_ && !keyboardPushed_ && started_) {
        send(keyboardPush);
        keyboardPushed_ = true;
        publishLeaveSequence();
    }
    if (noted & KeyDecoder::deviceAttributes) keyboardAsked_ = false;
    if (noted & KeyDecoder::interruptTyped) signals_.signalTyped(SIGINT);
    if (noted & KeyDecoder::suspendTyped) signals_.signalTyped(SIGTSTP);
}

// The rest of the answer to the keyboard query, read (with any keys typed
// meanwhile) before the terminal is handed on, for as long as it can still
// be on its way.
void TerminalPc::awaitReplies() noexcept {
    while (keyboardAsked_ && canRead()) {
        const long long left = askedMs_ + replyWaitMs - clock_.monotonicMs();
        if (left <= 0) return;
        if (io_.waitForInput(left * nsPerMs)) readInput();
    }
}

// Keys the decoder has made go into the ring as far as it has room; the
// rest wait in the decoder, in order, for the ring to empty.
void TerminalPc::moveKeys() noexcept {
    while (!keyRing().full()) {
        std::optional<KeyEvent> k = decoder_.takeKey();
        if (!k) return;
        // The notice takes keys for itself: Esc gives up, the rest wait.
        if (tooSmall_ && k->scanCode != scan::esc) continue;
        (void)keyRing().push(*k);
    }
}

// Bytes are read only as far as the decoder can hold the keys they make:
// the rest wait in the terminal. With keys at hand nothing waits.
void TerminalPc::pump(int timeoutMs) noexcept {
    takeSignals();
    moveKeys();
    if (!keyRing().empty()) timeoutMs = 0;
    if (decoder_.pending()) {
        long long left = lastByteMs_ + escapeDelayMs - clock_.monotonicMs();
        if (left <= 0) {
            decoder_.timeout();
            left = 0;
        }
        if (timeoutMs < 0 || left < timeoutMs) timeoutMs = static_cast<int>(left);
    }
    // With the decoder full of keys for a full ring nothing is read.
    if (canRead() && io_.waitForInput(timeoutMs < 0 ? -1 : timeoutMs * nsPerMs)) readInput();
    takeSignals();  // the caller's next flush then repaints, or shows the notice
    if (decoder_.pending() && clock_.monotonicMs() - lastByteMs_ >= escapeDelayMs) decoder_.timeout();
    moveKeys();
}

KeyEvent TerminalPc::readKey() noexcept {
    waiting_.interrupted();
    for (;;) {
        if (hungUp_ || ending_) return keys::esc;
        flush();
        if (!keyRing().empty()) foreign_ = false;
        if (std::optional<KeyEvent> k = keyRing().pop()) return *k;
        pump(-1);
    }
}

// A check right after another that found nothing is a polling loop (a
// paused auto-scroll): it waits up to a tick for a key instead of spinning.
std::optional<KeyEvent> TerminalPc::checkKey() noexcept {
    if (hungUp_ || ending_) return keys::esc;
    flush();
    if (keyRing().empty()) pump(waiting_.pollingKeys() ? tickMs : 0);
    // A lone Esc (or the start of a key's sequence) is resolved before the
    // check answers: what was typed before it is found now, not later.
    if (keyRing().empty() && decoder_.pending()) pump(escapeDelayMs);
    waiting_.keyChecked(!keyRing().empty());
    return keyRing().peek();
}

// The ring, the bytes the decoder holds, and what the terminal has sent and
// not been read. The screen is not flushed first: what the caller drew (a
// question) reaches the terminal only afterwards, so a key pressed once it
// is in sight is never among those dropped.
void TerminalPc::flushKeyboard() noexcept {
    EmulatedPc::flushKeyboard();
    decoder_.discard();
    io_.discardInput();
}

void TerminalPc::execute(std::span<const uint8_t> path, std::span<const uint8_t> commandTail) noexcept {
    if (!started_ || hungUp_ || ending_) return;
    const std::vector<std::string> arguments = commandArguments(path, commandTail, codePage_);
    flush();  // the cleared screen and the cursor at its top-left
    awaitReplies();
    std::string handOver;
    renderer_.appendAttribute(handOver, attr::commandScreen);
    handOver += "\x1b[r\x1b[?25h";  // the whole screen scrolls again; the cursor stays home
    if (mouse_) handOver += mouseOff;
    if (keyboardPushed_) handOver += keyboardPop;
    send(handOver);
    signals_.restoreOnSignal(false);
    io_.setModes(TCSADRAIN, found_);
    signals_.runChild(arguments);
    signals_.restoreOnSignal(true);
    io_.setModes(TCSADRAIN, raw_);
    if (mouse_) send(mouseOn);
    if (keyboardPushed_) send(keyboardPush);
    renderer_.invalidate();
    foreign_ = true;
    checkSize();
    takeSignals();
}

void TerminalPc::printString(std::span<const uint8_t> text) noexcept {
    EmulatedPc::printString(text);
    if (!foreign_ || !started_) return;
    // Straight after the child's output, in the colour of the cleared screen.
    std::string out;
    renderer_.appendAttribute(out, attr::commandScreen);
    for (uint8_t b : text) {
        if (b == '$') break;
        if (b == '\r' || b == '\n')
            out += static_cast<char>(b);
        else if (b != ctl::bel)
            renderer_.appendGlyph(out, Cell{b, attr::commandScreen});
    }
    send(out);
}

// A reading right after another that gave the same tick is a waiting loop:
// it sleeps until the next tick instead of spinning. The sleep takes in
// what the terminal sends meanwhile, acting on none of it, so that the
// escape delay counts from a byte's arrival, and the signals that came.
uint32_t TerminalPc::readTicks() noexcept {
    flush();
    TickReading now = biosTicksAt(clock_.localTimeOfDay());
    if (waiting_.waitingForClock(now.ticks)) {
        if (!canRead())
            clock_.sleep(now.nsToNext);
        else if (io_.waitForInput(now.nsToNext))
            readInput();
        // A suspend or a resize is carried out now, not at the next step
        // (up to 256 ticks away); the next flush paints what it needs.
        takeSignals();
        now = biosTicksAt(clock_.localTimeOfDay());
    }
    waiting_.clockRead(now.ticks);
    return now.ticks;
}

}  // namespace selfdoc
