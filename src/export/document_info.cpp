// The --info report.
#include "export/document_info.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "image/cp437_text.h"
#include "platform/code_page_guess.h"
#include "platform/cp437.h"
#include "platform/still_pc.h"
#include "screen/screen.h"

namespace selfdoc {

void appendGlyphs(std::string& out, std::span<const uint8_t> bytes, bool utf8, CodePage page) {
    for (uint8_t b : bytes) {
        if (utf8)
            appendGlyph(out, b, page);
        else
            out += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : page.ascii(b);
    }
}

const char* commandMeaning(uint8_t c) noexcept {
    switch (c) {
    case 'U':
        return "move the view up a line";
    case 'D':
        return "move the view down a line";
    case 'T':
        return "go to the top";
    case 'Z':
        return "go to the top once the page is drawn";
    case 'S':
        return "scroll forward by itself";
    case 'B':
        return "scroll backward by itself";
    case 'Q':
        return "quit";
    case 'O':
        return "hide the text that follows";
    case 'N':
        return "show the text again";
    case 'W':
        return "wait for a key";
    case 'X':
        return "run a command";
    case 'H':
        return "replace the title";
    case 'F':
        return "replace the footer";
    case 'P':
        return "menu mode: only F1-F10 and Esc";
    case 'R':
        return "end menu mode";
    case '{':
        return "search for a text";
    default:
        return nullptr;
    }
}

std::span<const uint8_t> trimTitle(std::span<const uint8_t> title) noexcept {
    auto padding = [](uint8_t b) { return b == 0 || b == ' '; };
    size_t from = 0, to = title.size();
    while (from < to && padding(title[from])) ++from;
    while (to > from && padding(title[to - 1])) --to;
    return title.subspan(from, to - from);
}

std::vector<LabelPlace> findLabels(const DocumentImage& image) {
    std::vector<LabelPlace> labels;
    for (int line = 0; line < image.lineCount(); ++line) {
        const uint32_t start = image.lineStart(line);
        forEachLabel(image, start, [&](LabelFound found) {
            labels.push_back(LabelPlace{found.name, line + 1, static_cast<int>(found.at - start) + 1});
            return false;
        });
    }
    return labels;
}

std::vector<int> reachableOffsets(const DocumentImage& image) {
    // From a column, Left and Right step 20 at a time as far as column 0 and
    // sideCap: every offset of the column's remainder by 20 up to sideCap or
    // the column, whichever lies further, is reached. So each remainder needs
    // only its furthest label; remainder 0 holds the steps from offset 0.
    std::array<int, sideStep> furthest;
    furthest.fill(-1);
    furthest[0] = sideCap;
    for (const LabelPlace& l : findLabels(image)) {
        // A jump shows the label's tilde at the left edge; the offset is 16-bit.
        const int column = std::min(l.column - 1, 0x7FFF);
        int& reach = furthest[static_cast<size_t>(column % sideStep)];
        reach = std::max({reach, column, sideCap});
    }
    std::vector<int> offsets;
    const int last = *std::max_element(furthest.begin(), furthest.end());
    for (int h = 0; h <= last; ++h)
        if (h <= furthest[static_cast<size_t>(h % sideStep)]) offsets.push_back(h);
    return offsets;
}

namespace {

// Takes note of the commands a drawn line meets; the cells go nowhere. What
// drawing meets from a byte on depends only on the byte and the columns left,
// so a draw that comes to a byte another draw left with as many columns or
// more has nothing new to meet: it stops there. A line's offsets are drawn
// from the right, so that a draw soon comes to the byte the one before it
// began with all its columns: each byte is read about once however many
// offsets a line is read from, and never more often than the 80 columns.
class CommandCollector final : public LineSink {
public:
    CommandCollector(std::map<uint32_t, Construct>& met, uint32_t textLength)
        : met_(met), columnsLeft_(textLength + 1, 0) {}
    bool goOn(uint32_t pos, int col) noexcept override {
        if (pos >= columnsLeft_.size()) return false;  // past the text: line ends only
        const int left = screenColumns - col;
        if (left <= columnsLeft_[pos]) return false;
        columnsLeft_[pos] = static_cast<int8_t>(left);
        return true;
    }
    void column(int) noexcept override {}
    void glyph(uint8_t, uint8_t, bool) noexcept override {}
    void commandMet(const Construct& c) noexcept override { met_.emplace(c.letterAt - 2, c); }

private:
    std::map<uint32_t, Construct>& met_;
    std::vector<int8_t> columnsLeft_;  // the most columns a draw had left at each byte
};

}  // namespace

bool holdsCommandMarkup(std::span<const uint8_t> text, uint8_t letter) noexcept {
    // Drawing reads the text's bytes and, past its end, line ends only.
    for (size_t k = 0; k + 1 < text.size(); ++k) {
        const auto* tilde = static_cast<const uint8_t*>(std::memchr(text.data() + k, '~', text.size() - 1 - k));
        if (tilde == nullptr) return false;
        k = static_cast<size_t>(tilde - text.data());
        if (text[k + 1] == '/' && (letter == 0 || (k + 2 < text.size() && text[k + 2] == letter))) return true;
    }
    return false;
}

namespace {

// Whether a view of the line from start may meet a command: whether "~/"
// stands among the bytes any view of it may read. Those end at the line's
// end, unless a construct takes the end as one of its bytes: a label's name
// ("~#" before it), whose reading the bytes go on after, or a command's
// letter or brace text, whose "~/" is then among them.
bool mayMeetCommand(const DocumentImage& image, uint32_t start) noexcept {
    for (uint32_t pos = start; pos < image.textLength(); ++pos) {
        const uint8_t b = image.byteAt(pos);
        if (b == '~' && image.byteAt(pos + 1) == '/') return true;
        if ((b == ctl::cr || b == ctl::lf) &&
            !(pos >= 2 && image.byteAt(pos - 2) == '~' && image.byteAt(pos - 1) == '#'))
            return false;
    }
    return false;
}

}  // namespace

int lineOf(const DocumentImage& image, uint32_t pos) {
    int low = 0, high = image.lineCount() - 1;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (image.lineStart(mid) <= pos)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

std::vector<CommandPlace> findCommands(const DocumentImage& image) {
    if (!holdsCommandMarkup(image.text())) return {};
    // Drawing the line as the viewer does, from each offset, with every
    // command passed over so that the whole line is read.
    StillPc pc;
    ViewerContext viewer(pc, image);
    std::map<uint32_t, Construct> met;
    CommandCollector collector(met, image.textLength());
    const std::vector<int> offsets = reachableOffsets(image);
    for (int line = 0; line < image.lineCount(); ++line) {
        const uint32_t start = image.lineStart(line);
        if (!mayMeetCommand(image, start)) continue;
        // Offsets past the line's first end leave its row blank.
        const uint32_t firstEnd = bytesBeforeLineEnd(image, start, image.textLength());
        // A view from an offset whose bytes up to the next offset are
        // glyphs without a tilde comes to the next one's first byte with
        // fewer columns, or ends first: it meets nothing the next one's
        // view does not, and is not drawn.
        const std::span<const uint8_t> text = image.text();
        std::optional<uint32_t> next;
        for (auto h = std::upper_bound(offsets.begin(), offsets.end(), static_cast<int>(firstEnd));
             h != offsets.begin();) {
            --h;
            const uint32_t from = start + static_cast<uint32_t>(*h);
            const uint32_t to = std::min<uint32_t>(next.value_or(0), text.size());
            const bool glyphsOnly = next && (from >= to || std::memchr(text.data() + from, '~', to - from) == nullptr);
            next = from;
            if (glyphsOnly) continue;
            (void)drawLine(viewer, from, collector, LineRules{screenColumns, CommandRule::PassOver});
        }
    }
    std::vector<CommandPlace> commands;
    for (const auto& [tilde, c] : met) {
        if (commandMeaning(c.value) == nullptr && !(c.value >= '0' && c.value <= '9')) continue;
        const int line = lineOf(image, tilde);
        CommandPlace place{c.value, line + 1, static_cast<int>(tilde - image.lineStart(line)) + 1, {}, c.braced};
        const uint32_t kept = std::min<uint32_t>(c.textLength(), commandTextSize);
        for (uint32_t k = 0; k < kept; ++k) place.text.push_back(image.byteAt(c.textBegin + k));
        if (c.value == 'X' && c.braced) place.fault = commandFault(place.text, c.textLength());
        commands.push_back(std::move(place));
    }
    return commands;
}

namespace {

// The title as the bar stores it: its text between the first and last byte
// that is not NUL, and whether it stands centred there, at
// (80 - length) / 2, as selfdoc-make centres a title (else from column
// from + 1: --raw-title stores it from the left edge).
struct StoredTitle {
    std::span<const uint8_t> text;
    size_t from = 0;
    bool centred = true;
};

StoredTitle storedTitle(const DocumentImage& image) {
    const std::span<const uint8_t> bar =
        image.title().first(std::min<size_t>(image.title().size(), layout::titleShown));
    size_t from = 0, to = bar.size();
    while (from < to && bar[from] == 0) ++from;
    while (to > from && bar[to - 1] == 0) --to;
    const std::span<const uint8_t> text = bar.subspan(from, to - from);
    return {text, from, text.empty() || from == (layout::titleShown - text.size()) / 2};
}

// The title as selfdoc-make would be given it to store the same bytes;
// blanks at its ends are kept inside quotes.
std::string describeTitle(const DocumentImage& image, bool utf8, CodePage page) {
    const StoredTitle t = storedTitle(image);
    const bool blankEnds = !t.text.empty() && (t.text.front() == ' ' || t.text.back() == ' ');
    std::string out = "title: ";
    if (blankEnds) out += '"';
    appendGlyphs(out, blankEnds || !t.centred ? t.text : trimTitle(t.text), utf8, page);
    if (blankEnds) out += '"';
    if (!t.centred)
        out += t.from == 0 ? " (from the bar's left edge)" : " (at column " + std::to_string(t.from + 1) + ")";
    return out;
}

// What a command found does, as both reports say it.
std::string commandDoes(const CommandPlace& c) {
    if (c.fault != CommandFault::None) return std::string("never runs: ") + commandFaultReason(c.fault);
    if (c.letter >= '0' && c.letter <= '9') return "jump to label ~#" + std::string(1, static_cast<char>(c.letter));
    if (c.letter == 'X' && !c.braced) return "go to the top (no command given)";
    return commandMeaning(c.letter);
}

}  // namespace

std::string describeDocument(const DocumentImage& image, bool utf8, CodePage page) {
    std::string out = describeTitle(image, utf8, page);
    char line[160];
    std::snprintf(line, sizeof line, "\nstarting colour: %02X\ntext: %u bytes in %d lines\n", image.initialAttribute(),
                  static_cast<unsigned>(image.textLength()), image.lineCount());
    out += line;
    if (page != CodePage()) out += "read in: " + codePageName(page) + "\n";
    if (const CodePage guess = guessCodePage(image.text()); guess != CodePage() && guess != page)
        out += "text looks like " + codePageName(guess) + "; read it with --codepage " +
               std::to_string(guess.number()) + "\n";

    std::vector<LabelPlace> labels = findLabels(image);
    out += labels.empty() ? "labels: none\n" : "labels:\n";
    for (const LabelPlace& l : labels) {
        out += "  ~#";
        appendGlyphs(out, std::span<const uint8_t>(&l.name, 1), utf8, page);
        std::snprintf(line, sizeof line, "  line %d, column %d", l.line, l.column);
        out += line;
        if (l.name >= '1' && l.name <= '9') out += "  (F" + std::string(1, static_cast<char>(l.name)) + ")";
        if (l.name == '0') out += "  (F10)";
        out += "\n";
    }

    std::vector<CommandPlace> commands = findCommands(image);
    int runs = 0;
    for (const CommandPlace& c : commands) runs += c.runsAProgram();
    out += commands.empty() ? "commands: none\n" : "commands:\n";
    for (const CommandPlace& c : commands) {
        std::snprintf(line, sizeof line, "  line %d, column %d: ~/", c.line, c.column);
        out += line;
        appendGlyphs(out, std::span<const uint8_t>(&c.letter, 1), utf8, page);
        if (c.braced) {
            if (c.letter != '{') out += "{";
            appendGlyphs(out, c.text, utf8, page);
            out += "}";
        }
        out += "  " + commandDoes(c) + "\n";
    }
    std::snprintf(line, sizeof line, "programs it runs: %d\n", runs);
    out += line;
    return out;
}

void appendJsonString(std::string& out, std::span<const uint8_t> bytes, CodePage page) {
    out += '"';
    for (uint8_t b : bytes) {
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
        } else {
            appendGlyph(out, b, page);  // never a control character: the charts have a glyph for each
        }
    }
    out += '"';
}

void appendJsonString(std::string& out, std::string_view text) {
    appendJsonString(out, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void appendJsonUtf8(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", b);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

std::optional<std::string> labelKeyName(uint8_t label) {
    if (label >= '1' && label <= '9') return std::string{'F', static_cast<char>(label)};
    if (label == '0') return "F10";
    return std::nullopt;
}

std::string describeDocumentJson(const DocumentImage& image, size_t fileBytes, bool bound, std::string_view member,
                                 CodePage page) {
    return describeDocumentJson(image, findLabels(image), findCommands(image), fileBytes, bound, member, page);
}

std::string describeDocumentJson(const DocumentImage& image, const std::vector<LabelPlace>& labels,
                                 const std::vector<CommandPlace>& commands, size_t fileBytes, bool bound,
                                 std::string_view member, CodePage page) {
    const StoredTitle title = storedTitle(image);
    std::string out = "{\n  \"title\": ";
    appendJsonString(out, title.centred ? trimTitle(title.text) : title.text, page);
    out += ",\n  \"titleColumn\": " + std::to_string(title.centred ? 0 : title.from + 1);
    char colour[8];
    std::snprintf(colour, sizeof colour, "%02X", image.initialAttribute());
    out += ",\n  \"startingColour\": \"" + std::string(colour) + "\"";
    out += ",\n  \"textBytes\": " + std::to_string(image.textLength());
    out += ",\n  \"lines\": " + std::to_string(image.lineCount());
    out += ",\n  \"codePage\": " + std::to_string(page.number());
    out += ",\n  \"looksLike\": " + std::to_string(guessCodePage(image.text()).number());
    out += ",\n  \"fileBytes\": " + std::to_string(fileBytes);
    out += std::string(",\n  \"bound\": ") + (bound ? "true" : "false");
    out += ",\n  \"archiveMember\": ";
    if (member.empty())
        out += "null";
    else
        appendJsonUtf8(out, nameForShowing(member));

    out += ",\n  \"labels\": [";
    for (size_t k = 0; k < labels.size(); ++k) {
        const LabelPlace& l = labels[k];
        out += k == 0 ? "\n    {" : ",\n    {";
        out += "\"label\": ";
        appendJsonString(out, std::span<const uint8_t>(&l.name, 1), page);
        out += ", \"key\": ";
        if (const std::optional<std::string> key = labelKeyName(l.name))
            out += "\"" + *key + "\"";
        else
            out += "null";
        out += ", \"line\": " + std::to_string(l.line) + ", \"column\": " + std::to_string(l.column) + "}";
    }
    out += labels.empty() ? "]" : "\n  ]";

    out += ",\n  \"commands\": [";
    int runs = 0;
    for (size_t k = 0; k < commands.size(); ++k) {
        const CommandPlace& c = commands[k];
        const bool program = c.runsAProgram();
        runs += program;
        out += k == 0 ? "\n    {" : ",\n    {";
        out += "\"letter\": ";
        appendJsonString(out, std::span<const uint8_t>(&c.letter, 1), page);
        out += ", \"line\": " + std::to_string(c.line) + ", \"column\": " + std::to_string(c.column);
        out += ", \"text\": ";
        if (c.braced)
            appendJsonString(out, c.text, page);
        else
            out += "null";
        out += ", \"does\": ";
        appendJsonString(out, commandDoes(c));
        out += std::string(", \"runsAProgram\": ") + (program ? "true" : "false") + "}";
    }
    out += commands.empty() ? "]" : "\n  ]";
    out += ",\n  \"programsItRuns\": " + std::to_string(runs) + "\n}\n";
    return out;
}

}  // namespace selfdoc
