// The markup a reader meets, looked at for what an author rarely means.
#include "export/document_check.h"

#include <algorithm>
#include <set>

#include "export/document_info.h"
#include "markup/markup_scanner.h"
#include "output/command_shell.h"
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
        const uint32_t start = image.lineStart(line);
        // A line end among the bytes passed over leaves the row blank.
        bool blank = false;
        for (int k = 0; k < hOffset && !blank; ++k) {
            const uint8_t b = image.byteAt(start + static_cast<uint32_t>(k));
            blank = b == ctl::cr || b == ctl::lf;
        }
        if (!blank)
            (void)drawLine(viewer, start + static_cast<uint32_t>(hOffset), sink,
                           LineRules{screenColumns, CommandRule::PassOver});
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

}  // namespace

std::vector<MarkupWarning> checkMarkup(const DocumentImage& image) {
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
    std::stable_sort(out.begin(), out.end(), [](const MarkupWarning& a, const MarkupWarning& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return out;
}

}  // namespace selfdoc
