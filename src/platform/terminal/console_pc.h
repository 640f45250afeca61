// The machine selfdoc runs on when there is no usable terminal: it has no
// text screen (it reports a video mode the viewer refuses), and DOS console
// output goes to standard output as bytes.
#pragma once

#include <unistd.h>

#include "platform/emulated_pc.h"

namespace selfdoc {

class ConsolePc : public EmulatedPc {
public:
    explicit ConsolePc(int outFd) noexcept : EmulatedPc(0x00), out_(outFd) {}

    void printString(std::span<const uint8_t> text) noexcept override {
        size_t n = 0;
        while (n < text.size() && text[n] != '$') ++n;
        ssize_t ignored = write(out_, text.data(), n);
        (void)ignored;
    }
    KeyEvent readKey() noexcept override { return keys::esc; }
    std::optional<KeyEvent> checkKey() noexcept override { return std::nullopt; }
    uint32_t readTicks() noexcept override { return 0; }

private:
    int out_;
};

}  // namespace selfdoc
