// Writing a document as a self-displaying web page.
#include "app/html_page.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/file_reading.h"
#include "platform/cp437.h"

namespace selfdoc {

namespace {

// Builds a single web page by filling the named places of a template. findWebBundle supplies the
// template and the viewer script; htmlPage adds the title, the starting colours, the document as
// HTML text and the image's bytes in base64. documentTextHtml makes the text by walking each
// line's markup as it applies it, with colour and hiding carried from one line to the next. Text
// from the document enters the HTML through appendGlyph, which escapes it.
constexpr uint8_t CR = 0x0D, LF = 0x0A;
// Indexed by the halves of an attribute byte: all 16 for text, the first 8 for backgrounds.
constexpr const char* vga[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                 "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                 "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
// 4 MiB, for each of the bundle's two files.
constexpr size_t bundleLimit = 4u << 20;

bool isHex(uint8_t b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'); }
// Holds only for bytes that isHex accepts. Taking 7 from a letter brings it into line with the
// digits: 'A' is 0x41, less 7 is 0x3A, and the low half is 10; 'a' gives 0x5A and 10 too.
int hexValue(uint8_t b) { return (b > '9' ? b - 7 : b) & 0x0F; }

// A byte's glyph in UTF-8, escaped for HTML text and attributes.
void appendGlyph(std::string& out, uint8_t b) {
    switch (b) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': out += "&quot;"; return;
    default: break;
    }
    if (b > 0x20 && b < 0x7F) {
        out += static_cast<char>(b);
        return;
    }
    char utf8[4];
    out.append(utf8, static_cast<size_t>(encodeUtf8(cp437ToUnicode(b), utf8)));
}

std::string escaped(std::span<const uint8_t> bytes) {
    std::string out;
    for (uint8_t b : bytes) appendGlyph(out, b);
    return out;
}

// Names other than letters and digits are written in hex, '!' as label-x21. The two digits after
// the x keep these apart from label-x, the id of the name 'x'.
std::string labelId(uint8_t name) {
    char id[16];
    if ((name >= '0' && name <= '9') || (name >= 'A' && name <= 'Z') || (name >= 'a' && name <= 'z'))
        std::snprintf(id, sizeof id, "label-%c", name);
    else
        std::snprintf(id, sizeof id, "label-x%02X", name);
    return id;
}

std::string base64(std::span<const uint8_t> bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    // Three bytes make four digits, and '=' stands for those a short last group lacks. The single
    // byte 0x4D becomes 0x4D0000, whose first two digits are 19 and 16: "TQ==".
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= bytes[i + 2];
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

std::string programDirectory() {
    char self[4096];
    // readlink adds no terminator, so the string is built from the length it returns.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    std::string path(self, static_cast<size_t>(n));
    // The slash is kept, so that names can be appended directly.
    return path.substr(0, path.rfind('/') + 1);
}

std::optional<WebBundle> readBundle(const std::string& dir) {
    FileRead script = readFileBounded(dir + "/selfdoc-viewer.js", bundleLimit);
    FileRead page = readFileBounded(dir + "/page.html", bundleLimit);
    // Both files must be there and whole; a script cut at the limit would not run.
    if (!script.ok || script.truncated || !page.ok || page.truncated) return std::nullopt;
    return WebBundle{std::string(script.bytes.begin(), script.bytes.end()),
                     std::string(page.bytes.begin(), page.bytes.end())};
}

}  // namespace

std::optional<WebBundle> findWebBundle(std::string& why) {
    std::string places;
    // Notes each directory before trying it, so that why can list the places looked in.
    auto attempt = [&](const std::string& dir) -> std::optional<WebBundle> {
        places += (places.empty() ? "" : ", ") + dir;
        return readBundle(dir);
    };
    // A directory named in the environment is the only one tried; the usual places do not stand in
    // for it when it fails. An empty value counts as unset.
    if (const char* chosen = std::getenv("SELFDOC_WEB_DIR"); chosen != nullptr && *chosen != 0) {
        if (auto b = attempt(chosen)) return b;
    } else {
        const std::string here = programDirectory();
        if (auto b = attempt(here + "web")) return b;
        if (auto b = attempt(here + "../share/selfdoc/web")) return b;
    }
    why = "the web viewer (selfdoc-viewer.js and page.html) is not installed; looked in " + places;
    return std::nullopt;
}

std::string documentTextHtml(const DocumentImage& image) {
    uint8_t attr = image.initialAttribute();
    bool hidden = false;
    std::string out = "<pre class=\"selfdoc-text\">";
    std::string run;
    // The colour of the text gathered in run, while attr is the colour now in force.
    uint8_t runAttr = attr;
    auto closeRun = [&]() {
        // Markup often leaves nothing gathered, and no empty span is written for it.
        if (run.empty()) return;
        char style[96];
        std::snprintf(style, sizeof style, "<span style=\"color:%s;background:%s\">", vga[runAttr & 15],
                      vga[runAttr >> 4 & 7]);
        out += style + run + "</span>";
        run.clear();
    };
    auto glyph = [&](uint8_t b) {
        // Compared when a glyph comes, not when the colour is set: in "~1F~2Ex" only 2E gets a
        // span.
        if (attr != runAttr) {
            closeRun();
            runAttr = attr;
        }
        // Hidden text becomes spaces, so what follows keeps its column.
        if (hidden)
            run += ' ';
        else
            appendGlyph(run, b == 0 ? ' ' : b);
    };
    // One flag for each byte value. An id may occur once in a page, so the first label of a name
    // gets the anchor and later ones get none.
    std::string anchored(256, '\0');
    for (int line = 0; line < image.lineCount(); ++line) {
        uint32_t pos = image.lineStart(line);
        for (;;) {
            const uint8_t b = image.byteAt(pos++);
            if (b == CR || b == LF) break;
            if (b != '~') {
                glyph(b);
                continue;
            }
            const uint8_t n = image.byteAt(pos);
            if (n == '~') {
                ++pos;
                glyph('~');
            } else if (n == '{') {
                // the brace is shown next, as an ordinary glyph
            } else if (n == '#') {
                const uint8_t name = image.byteAt(pos + 1);
                pos += 2;
                if (!anchored[name]) {
                    anchored[name] = 1;
                    // The text before the label must be written out first, or the anchor would
                    // land ahead of it.
                    closeRun();
                    out += "<a id=\"" + labelId(name) + "\"></a>";
                }
                if (name == CR) break;
            } else if (isHex(n) && isHex(image.byteAt(pos + 1))) {
                // "~1F" sets 0x1F, white on blue.
                attr = static_cast<uint8_t>(hexValue(n) << 4 | hexValue(image.byteAt(pos + 1)));
                pos += 2;
            } else if (isHex(n)) {
                // the digit is shown next
            } else if (n == '/') {
                const uint8_t c = image.byteAt(pos + 1);
                pos += 2;
                if (c == CR) break;
                if (c == 'O') hidden = true;
                if (c == 'N') hidden = false;
                // The right side of && moves pos only for X, H and F, which use up the byte after
                // the letter, brace or not. For '{' the brace has already been read.
                const bool braced = c == '{' || ((c == 'X' || c == 'H' || c == 'F') && image.byteAt(pos++) == '{');
                if (braced)
                    for (uint8_t t = image.byteAt(pos++); t != '}' && t != CR; t = image.byteAt(pos++)) {
                    }
                // Catches a CR used up in place of a brace as well as one that ended an unclosed
                // text; without this the walk would run into the next line.
                if (image.byteAt(pos - 1) == CR) break;
            } else {
                glyph('~');
            }
        }
        // Each line closes its own spans, so none reaches across a newline.
        closeRun();
        out += '\n';
    }
    out += "</pre>";
    return out;
}

std::string htmlPage(const WebBundle& bundle, const DocumentImage& image, std::span<const uint8_t> imageFile) {
    // first needs a title field of at least 80 bytes.
    std::span<const uint8_t> title = image.title().first(80);
    size_t from = 0, to = title.size();
    while (from < to && (title[from] == 0 || title[from] == ' ')) ++from;
    while (to > from && (title[to - 1] == 0 || title[to - 1] == ' ')) --to;
    std::string titleHtml = escaped(title.subspan(from, to - from));
    if (titleHtml.empty()) titleHtml = "Document";
    char colour[64];
    std::snprintf(colour, sizeof colour, "color:%s;background:%s", vga[image.initialAttribute() & 15],
                  vga[image.initialAttribute() >> 4 & 7]);
    // An inline script ends at the first "</script": any in the bundle is
    // written "<\/script", which reads the same inside a script's strings.
    std::string script = bundle.script;
    // Once replaced, the text at this place no longer matches, so the search can go on from the
    // same spot.
    for (size_t at = script.find("</script"); at != std::string::npos; at = script.find("</script", at))
        script.replace(at, 2, "<\\/");
    const std::string values[][2] = {
        {"TITLE", titleHtml},
        {"COLOURS", colour},
        {"TEXT", documentTextHtml(image)},
        {"DOCUMENT", "data:application/octet-stream;base64," + base64(imageFile)},
        {"SCRIPT", script},
    };
    // One pass over the template: what is put in is never searched again.
    std::string out;
    const std::string& page = bundle.page;
    size_t at = 0;
    while (at < page.size()) {
        // In "a@@TITLE@@b" open is 1 and close is 8, so the name is the five bytes from 3, and
        // copying goes on at 10.
        const size_t open = page.find("@@", at);
        if (open == std::string::npos) break;
        const size_t close = page.find("@@", open + 2);
        if (close == std::string::npos) break;
        const std::string_view name(page.data() + open + 2, close - open - 2);
        const std::string* value = nullptr;
        for (const auto& v : values)
            if (v[0] == name) value = &v[1];
        out.append(page, at, open - at);
        if (value != nullptr) {
            out += *value;
            at = close + 2;
        } else {
            // An unknown name stays as it is. Only its opening mark is passed, so the mark after
            // it can still open a real place.
            out += "@@";
            at = open + 2;
        }
    }
    out.append(page, at, std::string::npos);
    return out;
}

}  // namespace selfdoc
