// Turns the bytes a terminal sends for its keys into the (scan code,
// character) pairs of a US PC keyboard. Pure: the caller feeds bytes, tells it
// when the escape delay has passed, and takes the decoded keys.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/code_page.h"
#include "platform/pc_keyboard.h"

namespace selfdoc {

class KeyDecoder {
public:
    static constexpr int maxSequence = 16;
    static constexpr int extraCapacity = 32;
    static constexpr int outputCapacity = 64;

    // Adds a sequence (from the terminal's description) to the built-in ones.
    // Gives false when it is empty, too long, or the table is full.
    bool addSequence(std::string_view bytes, KeyEvent key) noexcept;

    // Mouse reports in the old X10 form (ESC [ M and three raw bytes) are
    // taken as such only while reporting is on: that prefix is a key on a
    // few terminals. The SGR form (ESC [ < b ; x ; y M) is always a report.
    // The wheel gives Up or Down wheelLines times a notch; every other
    // report (a click, a release, a move) gives nothing.
    static constexpr int wheelLines = 3;
    void setMouseReports(bool on) noexcept { mouseReports_ = on; }

    // A typed character beyond ASCII is the byte that draws it in the code
    // page the document is shown in (437 unless set); one it has no byte
    // for gives no key.
    void setCodePage(CodePage page) noexcept { codePage_ = page; }

    // What came in besides keys: the terminal's answers to the front end's
    // queries, and the keys the keyboard protocol sends in place of the
    // terminal's signal characters (Ctrl+C and Ctrl+Z are keys there, not
    // signals). Each is noted until takeNoted().
    enum Noted : unsigned {
        keyboardFlags = 1u << 0,     // CSI ? flags u: the terminal speaks the keyboard protocol
        deviceAttributes = 1u << 1,  // CSI ? ... c: the answer to the last query has come
        interruptTyped = 1u << 2,    // Ctrl+C as CSI 99;5 u
        suspendTyped = 1u << 3,      // Ctrl+Z as CSI 122;5 u
    };
    [[nodiscard]] unsigned takeNoted() noexcept {
        const unsigned n = noted_;
        noted_ = 0;
        return n;
    }

    void feed(uint8_t byte) noexcept;
    // The escape delay passed with no byte: a held Esc is the Esc key.
    void timeout() noexcept;
    // True while a byte sequence is held waiting for more.
    [[nodiscard]] bool pending() const noexcept { return held_ > 0; }
    [[nodiscard]] std::optional<KeyEvent> takeKey() noexcept;
    // How many bytes can be fed with no key lost: each byte makes at most
    // one key, and the held bytes, resolved, at most one each.
    [[nodiscard]] int byteRoom() const noexcept { return outputCapacity - outCount_ - maxSequence; }
    // Drops the held bytes and the keys not taken.
    void discard() noexcept;

private:
    void emit(KeyEvent key) noexcept;
    void feedPlain(uint8_t byte) noexcept;
    void resolveHeld() noexcept;
    void mouseButton(unsigned button) noexcept;
    // A complete CSI sequence no table names: a reply, a key of the keyboard
    // protocol (CSI codepoint;modifiers u), or nothing known.
    void closedCsi(std::string_view s) noexcept;
    void protocolKey(unsigned codepoint, unsigned modifiers) noexcept;
    [[nodiscard]] std::string_view heldBytes() const noexcept {
        return {reinterpret_cast<const char*>(buffer_.data()), static_cast<size_t>(held_)};
    }

    std::array<uint8_t, maxSequence> buffer_{};
    int held_ = 0;
    bool mouseReports_ = false;
    CodePage codePage_;
    // The rest of a control sequence too long to hold is passed over, up
    // to its final byte.
    bool skippingCsi_ = false;
    bool skippingReply_ = false;  // ... one that began CSI ?, as the terminal's answers do
    unsigned noted_ = 0;
    // A UTF-8 character being collected.
    char32_t utf8Value_ = 0;
    int utf8Left_ = 0;

    struct Extra {
        std::array<char, maxSequence> bytes{};
        uint8_t length = 0;
        KeyEvent key{};
    };
    std::array<Extra, extraCapacity> extras_{};
    int extraCount_ = 0;

    std::array<KeyEvent, outputCapacity> out_{};
    int outHead_ = 0;
    int outCount_ = 0;
};

}  // namespace selfdoc
