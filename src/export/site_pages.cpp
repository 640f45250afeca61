// The pages, index, search index and facts of a static site of documents.
#include "export/site_pages.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "export/document_info.h"
#include "export/export_text.h"
#include "export/html_page.h"
#include "platform/cp437.h"

namespace selfdoc {

namespace {

// UTF-8 text escaped for HTML text and attributes.
std::string htmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Working byte by byte splits no character: the bytes of a multi-byte UTF-8 sequence are all
    // 0x80 or above, so they match no case and are copied as they are.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// UTF-8 text as a JSON string; control characters escaped.
void appendJsonText(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test below
        // 0x20; the cast keeps UTF-8 sequences out of the control character branch.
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

// Whether text is UTF-8 (shortest forms, no surrogates) with no control
// character in it.
bool showableUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) return false;
        if (b < 0x80) {
            ++i;
            continue;
        }
        const int more = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
        // i + more is the place of the last continuation byte, so a sequence cut off by the end of
        // the text is refused before the loop below reads past it.
        if (more < 0 || i + static_cast<size_t>(more) >= text.size()) return false;
        // The shifted mask keeps the lead byte's own bits, and each continuation byte then adds
        // six. For E2 82 AC, more is 2 and the mask 0x0F, so c goes 0x2, 0x82, 0x20AC.
        char32_t c = b & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            const auto n = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((n & 0xC0) != 0x80) return false;
            c = c << 6 | (n & 0x3F);
        }
        // Two-byte forms need no length check here, because leads C0 and C1 were refused above.
        // The last range is the control characters 0x80 to 0x9F, which are valid UTF-8 (C2 85, for
        // one) but have nothing to show.
        if ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF) ||
            (c >= 0x80 && c < 0xA0))
            return false;
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

// The result is plain text, not markup: titles and label keys made with it pass through htmlText
// or appendJsonText before they enter a page or script.
std::string glyphText(std::span<const uint8_t> bytes) {
    std::string out;
    for (uint8_t b : bytes) appendGlyph(out, b);
    return out;
}

// A number with thousands separated: "12,345".
std::string grouped(long long n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t k = 0; k < digits.size(); ++k) {
        // A comma goes in where the digits still to come are a multiple of three: for 12345 that
        // is at k = 2, with three left, giving "12,345". The test of k keeps "123" from starting
        // with a comma.
        if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
        out += digits[k];
    }
    return out;
}

// A letter or digit of a word, in lower case, or 0: ASCII, and the Latin
// and Greek letters the PC's character set has (as the index page's search
// reads what is typed).
char32_t wordCharacter(char32_t c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) return c;
    if (c >= 'A' && c <= 'Z') return c + 32;
    // In Latin-1 the capitals stand 32 below their small letters, as in ASCII. 0xD7 (the
    // multiplication sign) and 0xF7 (the division sign, next line) lie inside the letter ranges
    // but are no letters, so they end a word.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0xDF && c <= 0xFF && c != 0xF7) return c;
    if (c >= 0x391 && c <= 0x3A9) return c + 32;  // the Greek letters of the chart
    if (c >= 0x3B1 && c <= 0x3C9) return c;
    return 0;
}

// The words of each line, with the first line each stands on.
std::vector<std::pair<std::string, int>> wordsOf(const std::vector<RenderedLine>& lines) {
    constexpr size_t longestWord = 40;  // longer runs are no word anyone types
    std::vector<std::pair<std::string, int>> words;
    std::unordered_map<std::string, int> seen;
    for (size_t line = 0; line < lines.size(); ++line) {
        std::string word;
        // Counted in characters, since word is UTF-8 and a letter such as é takes two bytes there;
        // the limits of 2 and 40 apply to what a reader would type.
        size_t length = 0;
        auto finish = [&] {
            // The length tests come first, so a run that is too short or too long is not entered
            // in seen. The emplace succeeds the first time a word is met, which keeps its earliest
            // line and gives one entry per word.
            if (length >= 2 && length <= longestWord && seen.emplace(word, static_cast<int>(line) + 1).second)
                words.emplace_back(word, static_cast<int>(line) + 1);
            word.clear();
            length = 0;
        };
        for (const Cell& cell : lines[line].cells) {
            const char32_t c = wordCharacter(cp437ToUnicode(cell.character));
            if (c == 0) {
                finish();
                continue;
            }
            appendUtf8(word, c);
            ++length;
        }
        // Ends a word that runs up to the last cell; a word is not joined to the start of the next
        // line.
        finish();
    }
    return words;
}

}  // namespace

std::string nameForShowing(std::string_view name) {
    // The choice is made for the whole name: one byte that fails the test, such as a lone 0x81,
    // has all of it shown as code page 437 glyphs. An empty name passes and stays empty.
    if (showableUtf8(name)) return std::string(name);
    return glyphText({reinterpret_cast<const uint8_t*>(name.data()), name.size()});
}

std::string siteStem(std::string_view source) {
    constexpr size_t longest = 80;
    std::string name;
    auto separate = [&] {
        // Adds no "-" at the start or after another, so a leading slash or a run of spaces and
        // signs gives at most one.
        if (!name.empty() && name.back() != '-') name += '-';
    };
    while (!source.empty()) {
        const size_t slash = source.find_first_of("/\\");
        std::string_view part = source.substr(0, slash);
        source = slash == std::string_view::npos ? std::string_view() : source.substr(slash + 1);
        // Folder and archive names lose their extension too, as the cut is made for each part. The
        // test dot > 0 keeps a part such as ".profile" from becoming empty.
        if (const size_t dot = part.rfind('.'); dot != std::string_view::npos && dot > 0) part = part.substr(0, dot);
        for (char c : part) {
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
                name += c;
            else if (c >= 'A' && c <= 'Z')
                name += static_cast<char>(c + 32);
            else
                separate();
        }
        separate();
    }
    // The cut comes before the trimming because it can itself leave a "-" at the end. The name is
    // ASCII by now, so no character is split.
    if (name.size() > longest) name.resize(longest);
    while (!name.empty() && name.back() == '-') name.pop_back();
    return name.empty() ? "document" : name;
}

SitePage sitePage(const std::string& pageTemplate, const DocumentImage& image, std::span<const uint8_t> imageFile,
                  size_t fileBytes, bool bound, std::string stem, SiteSource source) {
    SitePage page;
    SiteEntry& e = page.entry;
    // Used as given, with no check for duplicates: two sources such as "A.ZIP" and "a.exe" have
    // the same siteStem, and the links for page, picture and file are all built from it.
    e.stem = std::move(stem);
    const std::span<const uint8_t> title = trimTitle(image.title().first(layout::titleShown));
    e.titleText = title.empty() ? source.memberFile : glyphText(title);
    // With neither a title nor a file name, titleText stays empty and just the HTML form gets
    // "Document"; searchIndexScript makes the same substitution for its results.
    e.titleHtml = htmlText(e.titleText.empty() ? "Document" : e.titleText);
    e.lines = image.lineCount();
    // The size of the image, not of the file it came in; fileBytes goes only into the report
    // below.
    e.bytes = static_cast<int>(imageFile.size());
    const std::vector<LabelPlace> labels = findLabels(image);
    const std::vector<CommandPlace> commands = findCommands(image);
    for (const LabelPlace& l : labels) {
        std::string shown = glyphText({&l.name, 1});
        if (const std::optional<std::string> key = labelKeyName(l.name)) shown += " (" + *key + ")";
        e.keys.push_back(shown + " line " + std::to_string(l.line));
    }
    e.commands = static_cast<int>(commands.size());
    e.programs = static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                                [](const CommandPlace& c) { return c.runsAProgram(); }));
    e.infoJson = describeDocumentJson(image, labels, commands, fileBytes, bound, source.storedMember);
    // Rendered once for both the search words and the page's text, so the two agree on line
    // numbers.
    const std::vector<RenderedLine> lines = renderDocument(image, wholeLine);
    e.words = wordsOf(lines);

    std::string from = "from <b>" + htmlText(source.file) + "</b>";
    if (!source.member.empty()) from += ", member <b>" + htmlText(source.member) + "</b>";
    const std::string fileName = e.stem + ".exe";
    // Values go in as they are, so plain names are escaped here first. A document whose text
    // contains "@@TITLE@@" keeps it, since fillTemplate does not search what it has put in.
    const std::array<std::string, 2> values[] = {
        {"TITLE", e.titleHtml},
        {"COLOURS", textColours(image)},
        {"SOURCE", from},
        {"FILE", std::string(site_files::files) + "/" + fileName},
        {"DOWNLOAD", htmlText(source.memberFile)},
        {"TEXT", documentTextHtml(image, lines)},
        {"DOCUMENT", "data:application/octet-stream;base64," + base64(imageFile)},
    };
    page.html = fillTemplate(pageTemplate, values);
    // Moved last, because the file, member and memberFile names are still read above.
    e.source = std::move(source);
    return page;
}

std::string siteIndexHtml(const std::string& indexTemplate, std::span<const SiteEntry> entries,
                          std::span<const SkippedFile> skipped) {
    std::string list;
    for (const SiteEntry& e : entries) {
        // The stem enters ids, links and paths without escaping, which relies on it having only
        // the characters siteStem produces: a-z, 0-9, "_" and "-".
        const std::string page = std::string(site_files::pages) + "/" + e.stem + ".html";
        // titleHtml was escaped in sitePage and must not be escaped again; the keys and source
        // names below are plain text and go through htmlText.
        list += "<li id=\"" + e.stem + "\"><a href=\"" + page + "\"><img src=\"" + site_files::pictures + "/" + e.stem +
                ".png\" width=\"320\" height=\"200\" alt=\"\" loading=\"lazy\"></a>\n<div><h2><a href=\"" + page +
                "\">" + e.titleHtml + "</a></h2>\n<p>" + grouped(e.lines) + (e.lines == 1 ? " line, " : " lines, ") +
                grouped(e.bytes) + " bytes";
        if (!e.keys.empty()) {
            list += "; labels ";
            for (size_t k = 0; k < e.keys.size(); ++k) list += (k ? ", " : "") + htmlText(e.keys[k]);
        }
        if (e.commands > 0) {
            list += "; " + grouped(e.commands) + (e.commands == 1 ? " command" : " commands");
            if (e.programs > 0)
                list += ", " + grouped(e.programs) +
                        (e.programs == 1 ? " of them runs a program" : " of them run programs");
        }
        list += "</p>\n<p>from <b>" + htmlText(e.source.file) + "</b>";
        if (!e.source.member.empty()) list += ", member <b>" + htmlText(e.source.member) + "</b>";
        list += "; <a href=\"" + std::string(site_files::files) + "/" + e.stem + ".exe\" download=\"" +
                htmlText(e.source.memberFile) + "\">the document file</a></p></div></li>\n";
    }
    // Stays empty when nothing was skipped, so the template's place for it vanishes, heading
    // included.
    std::string skippedHtml;
    if (!skipped.empty()) {
        skippedHtml = "<h2>Skipped</h2>\n<p>" + grouped(static_cast<long long>(skipped.size())) +
                      (skipped.size() == 1 ? " file is" : " files are") +
                      " not a document:</p>\n<ul class=\"skipped\">\n";
        for (const SkippedFile& s : skipped)
            skippedHtml += "<li><b>" + htmlText(s.name) + "</b>: " + htmlText(s.reason) + "</li>\n";
        skippedHtml += "</ul>\n";
    }
    const std::array<std::string, 2> values[] = {
        {"COUNT", grouped(static_cast<long long>(entries.size())) + (entries.size() == 1 ? " document" : " documents")},
        {"DOCUMENTS", list},
        {"SKIPPED", skippedHtml},
    };
    return fillTemplate(indexTemplate, values);
}

std::string searchIndexScript(std::span<const SiteEntry> entries) {
    std::string out = "selfdocSearchIndex({\"documents\":[";
    // A sorted map, so the same entries give the same script on each run, which an unordered one
    // would not promise.
    std::map<std::string, std::vector<std::pair<int, int>>> words;
    for (size_t d = 0; d < entries.size(); ++d) {
        const SiteEntry& e = entries[d];
        out += d ? ",\n[" : "\n[";
        appendJsonText(out, std::string(site_files::pages) + "/" + e.stem + ".html");
        out += ',';
        appendJsonText(out, e.titleText.empty() ? "Document" : e.titleText);
        out += ']';
        // A document is known by its position in the "documents" list, from 0, while lines count
        // from 1. Entries are taken in order and hold a word once, so a word's pairs rise by
        // document.
        for (const auto& [word, line] : e.words) words[word].emplace_back(static_cast<int>(d), line);
    }
    // Each word's documents and lines, as pairs in one flat list.
    out += "],\n\"words\":{";
    bool first = true;
    for (const auto& [word, places] : words) {
        out += first ? "\n" : ",\n";
        first = false;
        appendJsonText(out, word);
        out += ":[";
        for (size_t k = 0; k < places.size(); ++k) {
            if (k > 0) out += ',';
            out += std::to_string(places[k].first);
            out += ',';
            out += std::to_string(places[k].second);
        }
        out += ']';
    }
    out += "}});\n";
    return out;
}

std::string siteMetadataJson(std::span<const SiteEntry> entries, std::span<const SkippedFile> skipped) {
    std::string out = "{\n\"generator\": \"selfdoc-export --site\",\n\"documents\": [";
    for (size_t d = 0; d < entries.size(); ++d) {
        const SiteEntry& e = entries[d];
        out += d ? ",\n{" : "\n{";
        out += "\"page\": ";
        appendJsonText(out, std::string(site_files::pages) + "/" + e.stem + ".html");
        out += ", \"picture\": ";
        appendJsonText(out, std::string(site_files::pictures) + "/" + e.stem + ".png");
        out += ", \"file\": ";
        appendJsonText(out, std::string(site_files::files) + "/" + e.stem + ".exe");
        out += ", \"source\": ";
        appendJsonText(out, e.source.file);
        out += ", \"member\": ";
        // A document that was not in an archive has null here, not an empty string.
        if (e.source.member.empty())
            out += "null";
        else
            appendJsonText(out, e.source.member);
        // infoJson is already a JSON object and is put in unquoted; appendJsonText would turn it
        // into a string.
        out += ",\n\"info\": " + e.infoJson + "}";
    }
    // The line break before the bracket follows the last entry; with no entries the list is closed
    // at once as "[]".
    out += entries.empty() ? "],\n\"skipped\": [" : "\n],\n\"skipped\": [";
    for (size_t k = 0; k < skipped.size(); ++k) {
        out += k ? ",\n{\"name\": " : "\n{\"name\": ";
        appendJsonText(out, skipped[k].name);
        out += ", \"reason\": ";
        appendJsonText(out, skipped[k].reason);
        out += "}";
    }
    out += skipped.empty() ? "]\n}\n" : "\n]\n}\n";
    return out;
}

}  // namespace selfdoc
