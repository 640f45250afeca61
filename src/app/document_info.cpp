// The --info report.
#include "app/document_info.h"

#include <cstdio>

#include "platform/cp437.h"

namespace selfdoc {

namespace {

// Scans the raw bytes of each line of a document image for tilde markup and turns what it finds
// into the printed report. describeDocument drives it: it trims the title, then calls findLabels
// and findCommands, which walk the image separately and share no state. Both give lines and
// columns from 1, and a column counts raw bytes, markup included, not places on the screen.
// meaning is the filter in findCommands as well as the wording in the report, so a letter added
// there appears in both.
constexpr uint8_t CR = 0x0D;

bool isHex(uint8_t b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'); }

// Each byte as its glyph: in UTF-8, or as the screen's ASCII stand-in.
void appendGlyphs(std::string& out, std::span<const uint8_t> bytes, bool utf8) {
    for (uint8_t b : bytes) {
        if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
            continue;
        }
        if (!utf8) {
            out += cp437ToAscii(b);
            continue;
        }
        // Four bytes hold the longest UTF-8 sequence; encodeUtf8 returns how many of them it used,
        // and no terminator is needed.
        char utf8[4];
        out.append(utf8, static_cast<size_t>(encodeUtf8(cp437ToUnicode(b), utf8)));
    }
}

// Null marks a letter that is no command. Digits give null too: findCommands and describeDocument
// handle them apart, as jumps to labels.
const char* meaning(uint8_t c) {
    switch (c) {
    case 'U': return "move the view up a line";
    case 'D': return "move the view down a line";
    case 'T': return "go to the top";
    case 'Z': return "go to the top once the page is drawn";
    case 'S': return "scroll forward by itself";
    case 'B': return "scroll backward by itself";
    case 'Q': return "quit";
    case 'O': return "hide the text that follows";
    case 'N': return "show the text again";
    case 'W': return "wait for a key";
    case 'X': return "run a command";
    case 'H': return "replace the title";
    case 'F': return "replace the footer";
    case 'P': return "menu mode: only F1-F10 and Esc";
    case 'R': return "end menu mode";
    case '{': return "search for a text";
    default: return nullptr;
    }
}

}  // namespace

// A name that occurs twice is listed twice, in document order.
std::vector<LabelPlace> findLabels(const DocumentImage& image) {
    std::vector<LabelPlace> labels;
    for (int line = 0; line < image.lineCount(); ++line) {
        const uint32_t start = image.lineStart(line);
        uint32_t pos = start;
        for (;;) {
            uint8_t b = image.byteAt(pos++);
            if (b == CR) break;
            if (b != '~') continue;
            // pos has already moved past the tilde, so its own place is one back.
            uint32_t tilde = pos - 1;
            // "~#x" is a label; "~#~#x" one at its second tilde; "~~" is passed over whole.
            for (;;) {
                b = image.byteAt(pos++);
                if (b != '#') break;
                uint8_t y = image.byteAt(pos++);
                if (y == CR) break;
                if (y != '~') {
                    // In "~#~#x" at the start of a line the first name byte is a tilde, so tilde
                    // moves from 0 to 2, and x is listed at column 3.
                    labels.push_back(LabelPlace{y, line + 1, static_cast<int>(tilde - start) + 1});
                    break;
                }
                tilde = pos - 1;
            }
            if (b == CR) break;
        }
    }
    return labels;
}

// Each branch moves pos past the whole of its markup, so that bytes inside it are not taken for
// the start of another command.
std::vector<CommandPlace> findCommands(const DocumentImage& image) {
    std::vector<CommandPlace> commands;
    for (int line = 0; line < image.lineCount(); ++line) {
        const uint32_t start = image.lineStart(line);
        uint32_t pos = start;
        while (image.byteAt(pos) != CR) {
            const uint32_t tilde = pos++;
            if (image.byteAt(tilde) != '~') continue;
            const uint8_t n = image.byteAt(pos);
            // Both tildes go, so "~~/Q" is text and not a command.
            if (n == '~') {
                ++pos;
            } else if (n == '#') {
                pos += 2;
            } else if (isHex(n) && isHex(image.byteAt(pos + 1))) {
                pos += 2;
            } else if (n == '/') {
                const uint8_t c = image.byteAt(pos + 1);
                pos += 2;
                if (c == CR) break;
                CommandPlace place{c, line + 1, static_cast<int>(tilde - start) + 1, {}, false};
                const bool takesBrace = c == 'X' || c == 'H' || c == 'F';
                if (takesBrace) {
                    // The byte after X, H or F is consumed whether or not it is a brace; a CR is
                    // given back, because the outer loop needs it to end the line.
                    place.braced = image.byteAt(pos++) == '{';
                    if (!place.braced && image.byteAt(pos - 1) == CR) --pos;
                }
                // Here the letter is itself the brace, so pos already stands at the text.
                if (c == '{') place.braced = true;
                if (place.braced) {
                    // A text without its closing brace ends at the CR, which is given back below
                    // for the same reason.
                    for (;;) {
                        uint8_t b = image.byteAt(pos++);
                        if (b == '}' || b == CR) break;
                        place.text.push_back(b);
                    }
                    if (image.byteAt(pos - 1) == CR) --pos;
                }
                // Unknown letters are dropped only now, after their bytes have been passed.
                if (meaning(c) != nullptr || (c >= '0' && c <= '9')) commands.push_back(std::move(place));
            }
        }
    }
    return commands;
}

std::string describeDocument(const DocumentImage& image, bool utf8) {
    std::string out = "title: ";
    std::span<const uint8_t> title = image.title();
    size_t from = 0, to = title.size();
    while (from < to && (title[from] == 0 || title[from] == ' ')) ++from;
    while (to > from && (title[to - 1] == 0 || title[to - 1] == ' ')) --to;
    appendGlyphs(out, title.subspan(from, to - from), utf8);
    char line[160];
    std::snprintf(line, sizeof line, "\nstarting colour: %02X\ntext: %u bytes in %d lines\n", image.initialAttribute(),
                  static_cast<unsigned>(image.textLength()), image.lineCount());
    out += line;

    std::vector<LabelPlace> labels = findLabels(image);
    out += labels.empty() ? "labels: none\n" : "labels:\n";
    for (const LabelPlace& l : labels) {
        out += "  ~#";
        appendGlyphs(out, std::span<const uint8_t>(&l.name, 1), utf8);
        std::snprintf(line, sizeof line, "  line %d, column %d", l.line, l.column);
        out += line;
        // Labels 1 to 9 belong to F1 to F9, and 0 to F10.
        if (l.name >= '1' && l.name <= '9') out += "  (F" + std::string(1, static_cast<char>(l.name)) + ")";
        if (l.name == '0') out += "  (F10)";
        out += "\n";
    }

    std::vector<CommandPlace> commands = findCommands(image);
    int runs = 0;
    // An X without a braced text runs nothing and is left out of the count.
    for (const CommandPlace& c : commands) runs += c.letter == 'X' && c.braced;
    out += commands.empty() ? "commands: none\n" : "commands:\n";
    for (const CommandPlace& c : commands) {
        std::snprintf(line, sizeof line, "  line %d, column %d: ~/", c.line, c.column);
        out += line;
        appendGlyphs(out, std::span<const uint8_t>(&c.letter, 1), utf8);
        if (c.braced) {
            // For "~/{" the letter just printed was the brace, so a second one would double it.
            if (c.letter != '{') out += "{";
            appendGlyphs(out, c.text, utf8);
            out += "}";
        }
        out += "  ";
        // The order matters: meaning gives null for digits, and its text for X is wrong when no
        // command was given. Any letter left has a meaning, because findCommands kept no others.
        if (c.letter >= '0' && c.letter <= '9')
            out += "jump to label ~#" + std::string(1, static_cast<char>(c.letter));
        else if (c.letter == 'X' && !c.braced)
            out += "go to the top (no command given)";
        else
            out += meaning(c.letter);
        out += "\n";
    }
    std::snprintf(line, sizeof line, "programs it runs: %d\n", runs);
    out += line;
    return out;
}

}  // namespace selfdoc
