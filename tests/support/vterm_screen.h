// A real terminal emulator (libvterm) that reads what selfdoc sends, so tests
// can look at the terminal's screen as a user would see it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace selfdoc::test {

struct TerminalCell {
    char32_t character = 0;
    int foreground = -1;  // palette index; -1 for the default colour
    int background = -1;
    // Direct colours as 0xRRGGBB; -1 for a palette or the default colour.
    int foregroundRgb = -1, backgroundRgb = -1;
    bool bold = false, underline = false, reverse = false, blink = false;
};

class VtermScreen {
public:
    VtermScreen(int rows, int cols);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    // What the terminal was sent, in pieces as they were read.
    void feed(std::string_view bytes);
    [[nodiscard]] TerminalCell cell(int row, int col) const;
    // Row r as UTF-8 text, trailing blanks kept.
    [[nodiscard]] std::string rowText(int row) const;
    [[nodiscard]] int cursorRow() const;
    [[nodiscard]] int cursorCol() const;
    // The window's title as the last OSC 2 (or OSC 0) set it, and how many
    // times one has set it.
    [[nodiscard]] const std::string& title() const { return title_; }
    [[nodiscard]] int titlesSet() const { return titlesSet_; }
    void resize(int rows, int cols);
    // For libvterm's callback.
    void noteTitle(const char* title);

private:
    VTerm* vt_;
    VTermScreen* screen_;
    int rows_, cols_;
    std::string partial_;  // a character's first bytes, the rest still to come
    std::string title_;
    int titlesSet_ = 0;
};

}  // namespace selfdoc::test
