// Writing a document as a self-displaying web page.
#include "export/html_page.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "export/document_info.h"
#include "export/export_text.h"
#include "export/html_text.h"
#include "export/sha256.h"
#include "export/viewer_screen.h"
#include "platform/cp437.h"
#include "platform/pc_palette.h"

namespace selfdoc {

namespace {

// A VGA colour as CSS: "#aa5500".
std::string cssColour(int index) {
    const Rgb c = vgaPalette[index];
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", c.red, c.green, c.blue);
    return hex;
}

// A byte's glyph in the code page in UTF-8, escaped for HTML text and
// attributes.
void appendHtmlGlyph(std::string& out, uint8_t b, CodePage page) { appendHtml(out, page.glyph(b)); }

std::string labelId(uint8_t name) {
    char id[16];
    if ((name >= '0' && name <= '9') || (name >= 'A' && name <= 'Z') || (name >= 'a' && name <= 'z'))
        std::snprintf(id, sizeof id, "label-%c", name);
    else
        std::snprintf(id, sizeof id, "label-x%02X", name);
    return id;
}

// A span for a run in attribute attr inside text in attribute base: only
// the colours that differ from the base's.
std::string runSpan(uint8_t attr, uint8_t base) {
    std::string style;
    if ((attr & 15) != (base & 15)) style += "color:" + cssColour(attr & 15);
    if ((attr >> 4 & 7) != (base >> 4 & 7))
        style += (style.empty() ? "background:" : ";background:") + cssColour(attr >> 4 & 7);
    return "<span style=\"" + style + "\">";
}

// The colours a run shows: the blink bit is not shown here.
bool sameColours(uint8_t a, uint8_t b) { return (a & 0x7F) == (b & 0x7F); }

}  // namespace

std::string htmlGlyphs(std::span<const uint8_t> bytes, CodePage page) {
    std::string out;
    for (uint8_t b : bytes) appendHtmlGlyph(out, b, page);
    return out;
}

std::string base64(std::span<const uint8_t> bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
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

std::string documentTextHtml(const DocumentImage& image, CodePage page) {
    return documentTextHtml(image, renderDocument(image, wholeLine), page);
}

// ---- The first screen ----

namespace {

// Every VGA colour's channels are 00, 55, AA or FF: each a doubled hex
// digit, so that three digits say it.
constexpr bool threeDigitColours() {
    for (const Rgb& c : vgaPalette)
        if (c.red % 0x11 != 0 || c.green % 0x11 != 0 || c.blue % 0x11 != 0) return false;
    return true;
}
static_assert(threeDigitColours());

std::string shortColour(int index) {
    const Rgb c = vgaPalette[index];
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%x%x%x", c.red / 0x11, c.green / 0x11, c.blue / 0x11);
    return hex;
}

bool blank(Cell c, CodePage page) { return page.glyph(c.character) == U' '; }

// The class attribute for a run in attribute attr inside text in colours
// around: the colours that differ, and k for blinking.
std::string classesFor(uint8_t attr, uint8_t around, std::array<bool, 16>& foregrounds,
                       std::array<bool, 8>& backgrounds) {
    std::string names;
    auto add = [&](char kind, int index) {
        if (!names.empty()) names += ' ';
        names += kind;
        if (index >= 0) names += std::to_string(index);
    };
    if ((attr & 15) != (around & 15)) {
        add('f', attr & 15);
        foregrounds[attr & 15] = true;
    }
    if ((attr >> 4 & 7) != (around >> 4 & 7)) {
        add('b', attr >> 4 & 7);
        backgrounds[attr >> 4 & 7] = true;
    }
    if (attr & 0x80) add('k', -1);
    return names.empty() ? "" : " class=\"" + names + "\"";
}

// A cell's glyph as the element draws it: ASCII as text (the page's markup
// characters escaped), any other glyph in a cell of its own.
void appendCell(std::string& out, uint8_t character, CodePage page) {
    const char32_t glyph = page.glyph(character);
    if (glyph < 0x7F) {
        appendHtml(out, glyph);
        return;
    }
    out += "<i>";
    appendUtf8(out, glyph);
    if (hasEmojiForm(glyph)) appendUtf8(out, U'\uFE0E');
    out += "</i>";
}

}  // namespace

ScreenHtml firstScreenHtml(const TextScreen& screen, CodePage page) {
    // Each row's colours are its last cell's, so that the blanks a row
    // ends with are its own; the screen's are those most rows take (the
    // first of them in a tie).
    std::array<uint8_t, screenRows> rowColours{};
    std::array<int, 128> rowsIn{};
    for (int r = 0; r < screenRows; ++r) {
        rowColours[r] = screen.at(r, screenColumns - 1).attribute & 0x7F;
        ++rowsIn[rowColours[r]];
    }
    uint8_t base = rowColours[0];
    for (uint8_t colours : rowColours)
        if (rowsIn[colours] > rowsIn[base]) base = colours;

    std::array<bool, 16> foregrounds{};
    std::array<bool, 8> backgrounds{};
    ScreenHtml out;
    out.html = "<div slot=\"screen\" class=\"selfdoc-screen\">";
    for (int r = 0; r < screenRows; ++r) {
        const uint8_t own = rowColours[r];
        int end = screenColumns;
        if (r < screenRows - 1)
            while (end > 0 && screen.at(r, end - 1).attribute == own && blank(screen.at(r, end - 1), page)) --end;
        out.html += "<div" + classesFor(own, base, foregrounds, backgrounds) + ">";
        for (int c = 0; c < end;) {
            const uint8_t attr = screen.at(r, c).attribute;
            const bool span = attr != own;
            if (span) out.html += "<span" + classesFor(attr, own, foregrounds, backgrounds) + ">";
            for (; c < end && screen.at(r, c).attribute == attr; ++c)
                appendCell(out.html, screen.at(r, c).character, page);
            if (span) out.html += "</span>";
        }
        out.html += "</div>";
    }
    out.html += "</div>";

    out.style =
        ".selfdoc-screen>div{color:" + shortColour(base & 15) + ";background:" + shortColour(base >> 4 & 7) + "}";
    for (int i = 0; i < 16; ++i)
        if (foregrounds[i]) out.style += " .selfdoc-screen .f" + std::to_string(i) + "{color:" + shortColour(i) + "}";
    for (int i = 0; i < 8; ++i)
        if (backgrounds[i])
            out.style += " .selfdoc-screen .b" + std::to_string(i) + "{background:" + shortColour(i) + "}";
    return out;
}

std::string documentTextHtml(const DocumentImage& image, const std::vector<RenderedLine>& lines, CodePage page) {
    // The text as a reader scrolling down sees it, from the rendering the
    // exports share; each label's anchor at the start of its line, where a
    // jump to it brings the view. The <pre> is in the document's starting
    // colour (the page's style), so only text in another colour is a span,
    // one for each change of colour: a span open at a line's end stays
    // open when the next line starts in the same colour.
    std::vector<std::string> anchors(static_cast<size_t>(image.lineCount()));
    std::string anchored(256, '\0');
    for (const LabelPlace& l : findLabels(image)) {
        if (anchored[l.name]) continue;
        anchored[l.name] = 1;
        anchors[static_cast<size_t>(l.line - 1)] += "<a id=\"" + labelId(l.name) + "\"></a>";
    }
    // Each line without its trailing blanks.
    std::vector<size_t> ends(lines.size());
    for (size_t line = 0; line < lines.size(); ++line) {
        const std::vector<Cell>& cells = lines[line].cells;
        size_t end = cells.size();
        while (end > 0 && page.glyph(cells[end - 1].character) == U' ') --end;
        ends[line] = end;
    }
    const uint8_t base = image.initialAttribute();
    std::string out = "<pre class=\"selfdoc-text\">";
    uint8_t shown = base;  // the colour of the span open, or base for none
    for (size_t line = 0; line < lines.size(); ++line) {
        if (line < anchors.size()) out += anchors[line];
        const std::vector<Cell>& cells = lines[line].cells;
        for (size_t k = 0; k < ends[line]; ++k) {
            const uint8_t attr = cells[k].attribute;
            if (!sameColours(attr, shown)) {
                if (!sameColours(shown, base)) out += "</span>";
                if (!sameColours(attr, base)) out += runSpan(attr, base);
                shown = attr;
            }
            appendHtmlGlyph(out, cells[k].character, page);
        }
        const bool carried =
            line + 1 < lines.size() && ends[line + 1] > 0 && sameColours(lines[line + 1].cells[0].attribute, shown);
        if (!carried && !sameColours(shown, base)) {
            out += "</span>";
            shown = base;
        }
        out += '\n';
    }
    out += "</pre>";
    return out;
}

std::string htmlPage(const WebBundle& bundle, const DocumentImage& image, std::span<const uint8_t> imageFile,
                     HtmlPageOptions options) {
    const CodePage page = options.codePage;
    std::string titleHtml = htmlGlyphs(trimTitle(image.title().first(layout::titleShown)), page);
    if (titleHtml.empty()) titleHtml = "Document";
    // An inline script ends at the first "</script": any in the bundle is
    // written "<\/script", which reads the same inside a script's strings.
    std::string script = bundle.script;
    for (size_t at = script.find("</script"); at != std::string::npos; at = script.find("</script", at))
        script.replace(at, 2, "<\\/");
    ScreenHtml screen;
    if (options.firstScreen)
        if (const std::optional<TextScreen> first = pageFirstScreen(image)) screen = firstScreenHtml(*first, page);
    std::vector<std::array<std::string, 2>> values = {
        {"TITLE", titleHtml},
        {"COLOURS", textColours(image)},
        {"SCREEN", screen.html},
        {"SCREEN_STYLE", screen.style},
        {"TEXT", documentTextHtml(image, page)},
        {"CODEPAGE", std::to_string(page.number())},
        {"DOCUMENT", "data:application/octet-stream;base64," + base64(imageFile)},
        {"SCRIPT", std::move(script)},
    };
    values.push_back({"SCRIPT_HASHES", scriptHashSources(bundle.page, values)});
    return fillTemplate(bundle.page, values);
}

std::string textColours(const DocumentImage& image) {
    return "color:" + cssColour(image.initialAttribute() & 15) +
           ";background:" + cssColour(image.initialAttribute() >> 4 & 7);
}

// ---- The page's own scripts ----

namespace {

bool htmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the tag name (in lower case, with its "<" or "</") stands at at,
// in any case, ended as the parser ends a tag's name.
bool tagAt(std::string_view page, size_t at, std::string_view tag) {
    if (page.size() - at <= tag.size()) return false;
    for (size_t k = 0; k < tag.size(); ++k)
        if (asciiLower(page[at + k]) != tag[k]) return false;
    const char next = page[at + tag.size()];
    return htmlSpace(next) || next == '/' || next == '>';
}

// Reads a start tag's attributes from at, just past its name, to past its
// ">": whether one of them is src.
bool readAttributes(std::string_view page, size_t& at) {
    bool src = false;
    while (at < page.size()) {
        if (page[at] == '>') {
            ++at;
            break;
        }
        if (htmlSpace(page[at]) || page[at] == '/') {
            ++at;
            continue;
        }
        const size_t name = at++;
        auto nameEnds = [&](char c) { return htmlSpace(c) || c == '/' || c == '>' || c == '='; };
        while (at < page.size() && !nameEnds(page[at])) ++at;
        std::string lowered(page.substr(name, at - name));
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), asciiLower);
        src = src || lowered == "src";
        while (at < page.size() && htmlSpace(page[at])) ++at;
        if (at == page.size() || page[at] != '=') continue;
        ++at;
        while (at < page.size() && htmlSpace(page[at])) ++at;
        if (at < page.size() && (page[at] == '"' || page[at] == '\'')) {
            const size_t close = page.find(page[at], at + 1);
            at = close == std::string_view::npos ? page.size() : close + 1;
        } else {
            while (at < page.size() && !htmlSpace(page[at]) && page[at] != '>') ++at;
        }
    }
    return src;
}

// A script's hash source: the SHA-256 of its text as the browser reads it,
// every CR LF and lone CR a LF.
std::string hashSource(std::string_view script) {
    std::string read;
    read.reserve(script.size());
    for (size_t k = 0; k < script.size(); ++k) {
        if (script[k] != '\r') {
            read += script[k];
            continue;
        }
        read += '\n';
        if (k + 1 < script.size() && script[k + 1] == '\n') ++k;
    }
    return "'sha256-" + base64(sha256(read)) + "'";
}

}  // namespace

std::vector<std::string_view> inlineScripts(std::string_view page) {
    // A script's text runs to the first "</script", which is why the
    // viewer's own is written "<\/script" in the page.
    std::vector<std::string_view> scripts;
    size_t at = 0;
    while ((at = page.find('<', at)) != std::string_view::npos) {
        if (page.substr(at, 4) == "<!--") {
            const size_t end = page.find("-->", at + 4);
            at = end == std::string_view::npos ? page.size() : end + 3;
            continue;
        }
        constexpr std::string_view open = "<script";
        if (!tagAt(page, at, open)) {
            ++at;
            continue;
        }
        at += open.size();
        const bool external = readAttributes(page, at);
        size_t end = at;
        while ((end = page.find('<', end)) != std::string_view::npos && !tagAt(page, end, "</script")) ++end;
        if (end == std::string_view::npos) end = page.size();
        if (!external) scripts.push_back(page.substr(at, end - at));
        at = end;
    }
    return scripts;
}

std::string scriptHashSources(const std::string& page, std::span<const std::array<std::string, 2>> values) {
    std::string sources;
    for (std::string_view script : inlineScripts(page)) {
        const std::string source = hashSource(fillTemplate(std::string(script), values));
        if (sources.find(source) != std::string::npos) continue;
        if (!sources.empty()) sources += ' ';
        sources += source;
    }
    return sources;
}

std::optional<std::string> withScriptHashes(const std::string& page) {
    for (std::string_view script : inlineScripts(page))
        if (script.find("@@") != std::string_view::npos) return std::nullopt;
    const std::array<std::string, 2> hashes[] = {{"SCRIPT_HASHES", scriptHashSources(page)}};
    return fillTemplate(page, hashes);
}

std::string fillTemplate(const std::string& page, std::span<const std::array<std::string, 2>> values) {
    // One pass over the template: what is put in is never searched again.
    std::string out;
    size_t at = 0;
    while (at < page.size()) {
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
            out += "@@";
            at = open + 2;
        }
    }
    out.append(page, at, std::string::npos);
    return out;
}

}  // namespace selfdoc
