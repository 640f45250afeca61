// Writing a document as a self-displaying web page.
#include "export/html_page.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "export/document_info.h"
#include "export/export_text.h"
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

// A byte's glyph in UTF-8, escaped for HTML text and attributes.
void appendHtmlGlyph(std::string& out, uint8_t b) {
    switch (b) {
    case '&':
        out += "&amp;";
        return;
    case '<':
        out += "&lt;";
        return;
    case '>':
        out += "&gt;";
        return;
    case '"':
        out += "&quot;";
        return;
    default:
        break;
    }
    if (b > 0x20 && b < 0x7F) {
        out += static_cast<char>(b);
        return;
    }
    appendGlyph(out, b);
}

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

std::string htmlGlyphs(std::span<const uint8_t> bytes) {
    std::string out;
    for (uint8_t b : bytes) appendHtmlGlyph(out, b);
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

std::string documentTextHtml(const DocumentImage& image) { return documentTextHtml(image, renderDocument(image, wholeLine)); }

std::string documentTextHtml(const DocumentImage& image, const std::vector<RenderedLine>& lines) {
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
        while (end > 0 && cp437ToUnicode(cells[end - 1].character) == U' ') --end;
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
            appendHtmlGlyph(out, cells[k].character);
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

std::string htmlPage(const WebBundle& bundle, const DocumentImage& image, std::span<const uint8_t> imageFile) {
    std::string titleHtml = htmlGlyphs(trimTitle(image.title().first(layout::titleShown)));
    if (titleHtml.empty()) titleHtml = "Document";
    // An inline script ends at the first "</script": any in the bundle is
    // written "<\/script", which reads the same inside a script's strings.
    std::string script = bundle.script;
    for (size_t at = script.find("</script"); at != std::string::npos; at = script.find("</script", at))
        script.replace(at, 2, "<\\/");
    const std::array<std::string, 2> values[] = {
        {"TITLE", titleHtml},
        {"COLOURS", textColours(image)},
        {"TEXT", documentTextHtml(image)},
        {"DOCUMENT", "data:application/octet-stream;base64," + base64(imageFile)},
        {"SCRIPT", script},
    };
    return fillTemplate(bundle.page, values);
}

std::string textColours(const DocumentImage& image) {
    return "color:" + cssColour(image.initialAttribute() & 15) + ";background:" +
           cssColour(image.initialAttribute() >> 4 & 7);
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
