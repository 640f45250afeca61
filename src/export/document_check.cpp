// The markup a reader meets, looked at for what an author rarely means.
#include "export/document_check.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "export/document_info.h"
#include "markup/markup_scanner.h"
#include "output/command_shell.h"
#include "platform/cp437.h"
#include "platform/still_pc.h"
#include "screen/screen.h"

namespace selfdoc {

namespace {

// The shell commands a page shows: its lines drawn as the viewer draws them
// at that sideways offset, every command passed over.
class ShellCommands final : public LineSink {
public:
    explicit ShellCommands(std::set<uint32_t>& met) noexcept : met_(met) {}
    void column(int) noexcept override {}
    void glyph(uint8_t, uint8_t, bool) noexcept override {}
    void commandMet(const Construct& c) noexcept override {
        if (c.value == 'X' && c.braced) met_.insert(c.letterAt - 2);
    }

private:
    std::set<uint32_t>& met_;
};

void commandsOnPage(const DocumentImage& image, int top, int hOffset, std::set<uint32_t>& met) {
    StillPc pc;
    ViewerContext viewer(pc, image);
    ShellCommands sink(met);
    for (int line = top; line < std::min<int>(top + windowRows, image.lineCount()); ++line) {
        if (const std::optional<uint32_t> from = rowStart(image, image.lineStart(line), hOffset))
            (void)drawLine(viewer, *from, sink, LineRules{screenColumns, CommandRule::PassOver});
    }
}

MarkupWarning at(const DocumentImage& image, uint32_t tilde, std::string what) {
    const int line = lineOf(image, tilde);
    return {line + 1, static_cast<int>(tilde - image.lineStart(line)) + 1, std::move(what)};
}

// The first markup of each line that lies past its 80th glyph: where the
// line is first shown the viewer stops before it, and scrolled sideways the
// raw bytes it skips may cut it, so that it shows as text.
void markupPastTheWindow(const DocumentImage& image, std::vector<MarkupWarning>& out) {
    for (int line = 0; line < image.lineCount(); ++line) {
        uint32_t pos = image.lineStart(line);
        int glyphs = 0;
        for (;;) {
            const uint8_t b = image.byteAt(pos);
            if (b == ctl::cr || b == ctl::lf || pos >= image.textLength()) break;
            if (b != '~') {
                ++glyphs, ++pos;
                continue;
            }
            const Construct c = scanTilde(image, pos + 1);
            // A label is found wherever it stands, and acts for no one.
            const bool acts = c.kind == Construct::Kind::Colour || c.kind == Construct::Kind::Command;
            if (c.kind == Construct::Kind::Glyph) {
                ++glyphs;
            } else if (acts && glyphs >= screenColumns) {
                out.push_back(at(image, pos,
                                 "markup past the line's 80th character: the line's first view stops before it, "
                                 "and scrolled sideways it may show as text"));
                break;
            }
            pos = std::max(c.next, pos + 1);
        }
    }
}

// How a warning shows the document's bytes: their glyphs in the code page,
// in UTF-8 or as the screen's ASCII stand-ins.
struct Glyphs {
    bool utf8;
    CodePage page;
};

// The bytes [from, to) of the text as a warning shows them: each as its
// glyph, a long run cut after its first 40.
std::string shown(const DocumentImage& image, uint32_t from, uint32_t to, Glyphs glyphs) {
    constexpr uint32_t longest = 40;
    std::string out;
    for (uint32_t p = from; p < std::min(to, from + longest); ++p) {
        const uint8_t b = image.byteAt(p);
        if (glyphs.utf8)
            appendGlyph(out, b, glyphs.page);
        else
            out += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : glyphs.page.ascii(b);
    }
    if (to - from > longest) out += "...";
    return out;
}

bool isLineEnd(uint8_t b) noexcept { return b == ctl::cr || b == ctl::lf; }

// Each construct of each line in the order drawing reads them from the
// line's first byte, the whole line (a view scrolled sideways reads what
// lies past the 80th character): met(tilde, construct) for each.
template <typename Met>
void forEachConstruct(const DocumentImage& image, Met met) {
    for (int line = 0; line < image.lineCount(); ++line) {
        uint32_t pos = image.lineStart(line);
        // Past the text's end only line ends are read.
        while (!isLineEnd(image.byteAt(pos))) {
            if (image.byteAt(pos) != '~') {
                ++pos;
                continue;
            }
            const Construct c = scanTilde(image, pos + 1);
            met(pos, c);
            pos = std::max(c.next, pos + 1);
        }
    }
}

// What a bar's or a command's brace text becomes, by the command's letter.
const char* braceTextRole(uint8_t letter) {
    switch (letter) {
    case 'H':
        return "becomes the title";
    case 'F':
        return "becomes the footer";
    case 'X':
        return "becomes the command";
    default:
        return "is searched for";
    }
}

// The text a construct reads and shows nothing for, where an author meant it
// to show or to do what it seems to; none where nothing is lost.
std::optional<std::string> textLost(const DocumentImage& image, uint32_t tilde, const Construct& c, Glyphs glyphs) {
    const uint32_t n = tilde + 1;  // the byte after the tilde
    switch (c.kind) {
    case Construct::Kind::Glyph:
    case Construct::Kind::Colour:
        return std::nullopt;
    case Construct::Kind::Nothing: {
        if (image.byteAt(n) == '{') return "~{ shows only the {: the tilde is lost (~~{ shows both)";
        // A hex digit, and a byte that is no hex digit: the digit shows.
        const std::string digit = shown(image, n, n + 1, glyphs);
        const std::string why = ": the tilde is lost (a colour takes two hex digits, and ~~ shows a tilde)";
        if (isLineEnd(image.byteAt(n + 1))) return "~" + digit + " at the line's end shows only the " + digit + why;
        return "~" + digit + " before " + shown(image, n + 1, n + 2, glyphs) + ", which is no hex digit, shows only " +
               shown(image, n, n + 2, glyphs) + why;
    }
    case Construct::Kind::Label:
        if (isLineEnd(c.value)) return std::string("~# at the line's end names no label: it shows nothing");
        if (c.value >= '0' && c.value <= '9') return std::nullopt;
        return "~#" + shown(image, n + 1, n + 2, glyphs) +
               " is a label no key or command jumps to (F1-F10 and ~/0-~/9 jump to labels 0-9): it shows nothing";
    case Construct::Kind::Command:
        break;
    }
    const uint8_t letter = c.value;
    const std::string command = "~/" + shown(image, c.letterAt, c.letterAt + 1, glyphs);
    if (isLineEnd(letter)) return std::string("~/ at the line's end is no command: it shows nothing");
    if (letter == 'H' || letter == 'F' || letter == 'X') {
        if (!c.braced) {
            // The byte after the letter is used up, as if it were the brace.
            std::string told = command + " without { " +
                               (letter == 'H'   ? "blanks the title"
                                : letter == 'F' ? "blanks the footer"
                                                : "runs no command and goes to the top");
            const uint32_t eaten = c.letterAt + 1;
            if (isLineEnd(image.byteAt(eaten))) return told;
            return told + ", and the " + shown(image, eaten, eaten + 1, glyphs) + " after it is lost";
        }
    }
    if (c.braced && image.byteAt(c.textEnd) != '}') {
        std::string told = command + (letter == '{' ? "" : "{") + " has no } on its line";
        if (c.textLength() == 0) return told;
        return told + ": the rest of the line, \"" + shown(image, c.textBegin, c.textEnd, glyphs) + "\", " +
               braceTextRole(letter) + " and is not shown";
    }
    if (commandMeaning(letter) == nullptr && !(letter >= '0' && letter <= '9'))
        return command + " is no command (only capital letters, digits and { are): it shows nothing";
    return std::nullopt;
}

// Markup whose bytes the viewer reads and shows nothing for.
void markupThatEatsText(const DocumentImage& image, Glyphs glyphs, std::vector<MarkupWarning>& out) {
    forEachConstruct(image, [&](uint32_t tilde, const Construct& c) {
        if (std::optional<std::string> lost = textLost(image, tilde, c, glyphs)) out.push_back(at(image, tilde, *lost));
    });
}

// What a construct read by a view does, as the warning of a "~~" says it.
std::string constructDoes(const DocumentImage& image, const Construct& c, Glyphs glyphs) {
    switch (c.kind) {
    case Construct::Kind::Colour:
        return "the colour from there on";
    case Construct::Kind::Label:
        return "a label, shown as nothing";
    case Construct::Kind::Command:
        if (c.value >= '0' && c.value <= '9')
            return "jump to label ~#" + shown(image, c.letterAt, c.letterAt + 1, glyphs);
        if (const char* does = commandMeaning(c.value)) return c.value == 'X' && !c.braced ? "go to the top" : does;
        return "no command, shown as nothing";
    default:
        return {};
    }
}

// A "~~" shows one tilde where a view reads it from its first; a view whose
// left edge is its second tilde (Left and Right, or a label jump, can put
// it there) reads that tilde as the start of markup.
void doubledTildesSplit(const DocumentImage& image, Glyphs glyphs, std::vector<MarkupWarning>& out) {
    if (std::memchr(image.text().data(), '~', image.textLength()) == nullptr) return;
    const std::vector<int> offsets = reachableOffsets(image);
    forEachConstruct(image, [&](uint32_t tilde, const Construct& c) {
        if (c.kind != Construct::Kind::Glyph || c.next != tilde + 2) return;  // not "~~"
        const uint32_t second = tilde + 1;
        const int offset = static_cast<int>(second - image.lineStart(lineOf(image, second)));
        if (!std::binary_search(offsets.begin(), offsets.end(), offset)) return;
        const Construct m = scanTilde(image, second + 1);
        if (m.kind != Construct::Kind::Colour && m.kind != Construct::Kind::Label && m.kind != Construct::Kind::Command)
            return;
        // Its bytes as written, without a line end it takes.
        uint32_t end = m.next;
        while (end > second + 1 && isLineEnd(image.byteAt(end - 1))) --end;
        out.push_back(at(image, second,
                         "a view from column " + std::to_string(offset + 1) +
                             " begins at the second tilde of this ~~ and reads " + shown(image, second, end, glyphs) +
                             ": " + constructDoes(image, m, glyphs)));
    });
}

}  // namespace

std::vector<MarkupWarning> checkMarkup(const DocumentImage& image, bool utf8, CodePage page) {
    const Glyphs glyphs{utf8, page};
    std::vector<MarkupWarning> out;
    const std::vector<CommandPlace> commands = findCommands(image);
    const std::vector<LabelPlace> labels = findLabels(image);
    auto tildeOf = [&](const CommandPlace& c) {
        return image.lineStart(c.line - 1) + static_cast<uint32_t>(c.column - 1);
    };
    auto warn = [&](const CommandPlace& c, std::string what) { out.push_back({c.line, c.column, std::move(what)}); };

    // The pages a reader sees without choosing to: the first, and those a
    // label jump opens (the label's line at the top, from its column).
    std::set<uint32_t> shownAtOnce;
    commandsOnPage(image, 0, 0, shownAtOnce);
    // Only a digit names a label a function key or ~/0-~/9 jumps to.
    for (const LabelPlace& l : labels)
        if (l.name >= '0' && l.name <= '9') commandsOnPage(image, l.line - 1, l.column - 1, shownAtOnce);

    for (size_t k = 0; k < commands.size(); ++k) {
        const CommandPlace& c = commands[k];
        const uint32_t length = static_cast<uint32_t>(c.text.size());
        if (c.letter == 'H' && c.braced && length > titleTextSize - 1)
            warn(c, "the title set here is longer than the 80 characters the title bar shows; the rest is cut");
        if (c.letter == 'F' && c.braced && length > statusHelpWidth)
            warn(c, "the footer set here is longer than the " + std::to_string(statusHelpWidth) +
                        " characters the status row shows beside its counters; the rest is cut");
        if (c.letter == 'P') {
            // A ~/R after it, near enough to be drawn on the same page.
            for (size_t j = k + 1; j < commands.size() && commands[j].line - c.line < windowRows; ++j)
                if (commands[j].letter == 'R') {
                    warn(c, "menu mode set here is cleared by the ~/R on line " + std::to_string(commands[j].line) +
                                ", on the same page: the menu is gone as soon as it is drawn");
                    break;
                }
        }
        if (c.letter >= '0' && c.letter <= '9' &&
            std::none_of(labels.begin(), labels.end(), [&](const LabelPlace& l) { return l.name == c.letter; }))
            warn(c, std::string("~/") + static_cast<char>(c.letter) + " jumps to label " + static_cast<char>(c.letter) +
                        ", which the document does not have");
        if (c.letter == 'X' && c.braced) {
            if (c.fault != CommandFault::None)
                warn(c, std::string("this command never runs: ") + commandFaultReason(c.fault));
            else if (shownAtOnce.count(tildeOf(c)) != 0)
                warn(c,
                     "this command runs as soon as it is drawn: it is on the first page or on a page a label "
                     "jump opens");
        }
    }
    markupPastTheWindow(image, out);
    markupThatEatsText(image, glyphs, out);
    doubledTildesSplit(image, glyphs, out);
    std::stable_sort(out.begin(), out.end(), [](const MarkupWarning& a, const MarkupWarning& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return out;
}

}  // namespace selfdoc
