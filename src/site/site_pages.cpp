// The pages, index, search index and facts of a static site of documents.
#include "site/site_pages.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "export/document_info.h"
#include "export/export_text.h"
#include "export/html_page.h"
#include "export/html_text.h"
#include "platform/cp437.h"

namespace selfdoc {

namespace {

// The result is plain text, not yet escaped for HTML or JSON: whoever puts a title or a label's
// name into a page or script escapes it there.
std::string glyphText(std::span<const uint8_t> bytes, CodePage page) {
    std::string out;
    for (uint8_t b : bytes) appendGlyph(out, b, page);
    return out;
}

// A number with thousands separated: "12,345".
std::string grouped(long long n) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // in 12345 that holds at k = 2, where 5 - 2 is 3. Testing k > 0 keeps 123 from becoming
    // ",123". The number must not be negative, as its sign would be counted as a digit.
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
        out += digits[k];
    }
    return out;
}

// The base letters of Latin-1's letters from U+00C0 and of Latin
// Extended-A's (U+0100 to U+017F), as the search folds them; "*" where the
// letter folds to two ("ae", "ss", "th", "ij", "oe"), "-" for no letter.
constexpr std::string_view latinOne = "aaaaaa*ceeeeiiiidnooooo-ouuuuy**aaaaaa*ceeeeiiiidnooooo-ouuuuy*y";
// Read by position, as c - 0x100, so it must keep exactly 128 characters: one added or lost shifts
// the fold of each letter after it.
constexpr std::string_view latinExtendedA =
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiii**jjkkklllllll"
    "lllnnnnnnnnnoooooo**rrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";

// Called just for letters marked "*" in the two tables above, which is why the default can stand
// for the last pair left. Another "*" in a table needs its own case here, or it would fold to
// "oe".
std::string_view twoLetters(char32_t c) {
    switch (c) {
    case 0xC6:
    case 0xE6:
        return "ae";
    case 0xDE:
    case 0xFE:
        return "th";
    case 0xDF:
        return "ss";
    case 0x132:
    case 0x133:
        return "ij";
    default:
        return "oe";  // U+0152, U+0153
    }
}

// A Greek letter without its accent (tonos, dialytika), in lower case;
// final sigma as sigma.
char32_t greekBase(char32_t c) {
    // The accented letters and final sigma are settled before the ranges below: 0x3C2 lies within
    // the small letters and would otherwise come back unchanged.
    switch (c) {
    case 0x386:
    case 0x3AC:
        return 0x3B1;
    case 0x388:
    case 0x3AD:
        return 0x3B5;
    case 0x389:
    case 0x3AE:
        return 0x3B7;
    case 0x38A:
    case 0x3AA:
    case 0x3AF:
    case 0x390:
    case 0x3CA:
        return 0x3B9;
    case 0x38C:
    case 0x3CC:
        return 0x3BF;
    case 0x38E:
    case 0x3AB:
    case 0x3B0:
    case 0x3CB:
    case 0x3CD:
        return 0x3C5;
    case 0x38F:
    case 0x3CE:
        return 0x3C9;
    case 0x3C2:
        return 0x3C3;
    default:
        break;
    }
    // Greek capitals stand 32 below their small letters, so 0x391 gives 0x3B1. U+03A2 is a gap
    // with no letter. The 0 at the end means no letter, which searchFold turns into an empty
    // string.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x3B1 && c <= 0x3C9) return c;
    return 0;
}

// A Cyrillic letter in lower case (ё as е), or 0.
char32_t cyrillicBase(char32_t c) {
    // Must come before the range tests: 0x401 would otherwise become 0x451 by the + 80 below, and
    // 0x451 would stay as it is, so neither would match 0x435.
    if (c == 0x401 || c == 0x451) return 0x435;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    // This block's capitals stand 80 below their small letters, not 32: 0x402 gives 0x452.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if ((c >= 0x430 && c <= 0x45F) || c == 0x491) return c;
    if (c == 0x490) return 0x491;
    return 0;
}

}  // namespace

// Gives a character as the search compares it: lower case, without the accents the tables know, in
// one letter or two. An empty result means the character belongs to no word, and wordsOf ends the
// word there. The words in the index and the fold table given to the script both come from here,
// so a change reaches both.
std::string searchFold(char32_t c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) return std::string(1, static_cast<char>(c));
    if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c + 32));
    char base = 0;
    if (c >= 0xC0 && c <= 0xFF) base = latinOne[c - 0xC0];
    if (c >= 0x100 && c <= 0x17F) base = latinExtendedA[c - 0x100];
    if (base == '*') return std::string(twoLetters(c));
    // A base of 0 means the character lies outside both Latin tables. A "-" is a sign among the
    // letters, such as U+00D7, and folds to nothing.
    if (base != 0) return base == '-' ? "" : std::string(1, base);
    char32_t letter = c >= 0x370 && c <= 0x3FF ? greekBase(c) : c >= 0x400 && c <= 0x4FF ? cyrillicBase(c) : 0;
    if (c >= 0x5D0 && c <= 0x5EA) letter = c;  // Hebrew has no case
    std::string out;
    if (letter != 0) appendUtf8(out, letter);
    return out;
}

// Builds a JSON object from each character to its fold, once, on the first call; later calls
// return the same string. ASCII is left out.
const std::string& searchFoldTable() {
    static const std::string table = [] {
        std::string out = "{";
        // The upper bound lies past the last letter searchFold knows, U+05EA. Should searchFold
        // learn letters from 0x600 on, this bound must rise too, or the table will lack them.
        for (char32_t c = 0x80; c < 0x600; ++c) {
            const std::string folded = searchFold(c);
            if (folded.empty()) continue;
            std::string key;
            appendUtf8(key, c);
            // The opening brace is one byte, so a longer text already holds an entry and needs a
            // comma.
            out += out.size() > 1 ? "," : "";
            appendJsonUtf8(out, key);
            out += ':';
            appendJsonUtf8(out, folded);
        }
        return out + "}";
    }();
    return table;
}

namespace {

// The words of each line as the code page shows them, with the first line
// each stands on.
std::vector<std::pair<std::string, int>> wordsOf(const std::vector<RenderedLine>& lines, CodePage page) {
    constexpr size_t longestWord = 40;  // longer runs are no word anyone types
    std::vector<std::pair<std::string, int>> words;
    // Decides whether a word is new to the document, while the vector keeps the words in the order
    // they first appear.
    std::unordered_map<std::string, int> seen;
    for (size_t line = 0; line < lines.size(); ++line) {
        std::string word;
        size_t length = 0;
        auto finish = [&] {
            // The length counts cells, not bytes or folded letters, so a lone "æ" is one character
            // and is dropped although it folds to "ae". The length is tested before the emplace,
            // so rejected words never enter the set. Lines are numbered from 1.
            if (length >= 2 && length <= longestWord && seen.emplace(word, static_cast<int>(line) + 1).second)
                words.emplace_back(word, static_cast<int>(line) + 1);
            word.clear();
            length = 0;
        };
        for (const Cell& cell : lines[line].cells) {
            const std::string folded = searchFold(page.glyph(cell.character));
            if (folded.empty()) {
                finish();
                continue;
            }
            word += folded;
            ++length;
        }
        // A word can run up to the line's last cell with no separator after it; without this call
        // it would be lost. It also means that no word spans two lines.
        finish();
    }
    return words;
}

}  // namespace

// Turns a source's path into a name made of a-z, 0-9, "_" and "-": "Games/READ ME.EXE" becomes
// "games-read-me". Different sources can give the same stem, as "a.exe" and "a.com" do, and
// nothing here tells them apart.
std::string siteStem(std::string_view source) {
    constexpr size_t longest = 80;
    std::string name;
    // Runs of other characters become one dash, and a name never begins with one.
    auto separate = [&] {
        if (!name.empty() && name.back() != '-') name += '-';
    };
    while (!source.empty()) {
        const size_t slash = source.find_first_of("/\\");
        std::string_view part = source.substr(0, slash);
        source = slash == std::string_view::npos ? std::string_view() : source.substr(slash + 1);
        // The ending is cut from each part of the path, folders too: "v1.2/x.exe" gives "v1-x". A
        // dot at the very start is not taken for an ending, so ".profile" keeps its letters.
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
    // The cut comes before the dashes are trimmed, so a dash left at the 80th place goes as well.
    // The name is plain ASCII by now, so no character can be split.
    if (name.size() > longest) name.resize(longest);
    while (!name.empty() && name.back() == '-') name.pop_back();
    // Reached with nothing left when the source had no letter, digit or underscore outside its
    // endings, as with "...".
    return name.empty() ? "document" : name;
}

// Fills the entry first and the page from it after: the labels and commands are found once for
// both the entry and the JSON facts, and the lines are rendered once for both the search's words
// and the page's text. The page carries the whole image in base64, so it grows by about four bytes
// for each three of the image.
SitePage sitePage(const std::string& pageTemplate, const DocumentImage& image, std::span<const uint8_t> imageFile,
                  size_t fileBytes, bool bound, std::string stem, SiteSource source, CodePage codePage) {
    SitePage page;
    SiteEntry& e = page.entry;
    e.stem = std::move(stem);
    e.codePage = codePage;
    const std::span<const uint8_t> title = trimTitle(image.title().first(layout::titleShown));
    // Without a title the member file's name stands in. Should that be empty too, titleText stays
    // empty, and "Document" is put in where it is shown: in titleHtml here and in
    // searchDocumentJson.
    e.titleText = title.empty() ? source.memberFile : glyphText(title, codePage);
    e.titleHtml = htmlText(e.titleText.empty() ? "Document" : e.titleText);
    e.lines = image.lineCount();
    e.bytes = static_cast<int>(imageFile.size());
    const std::vector<LabelPlace> labels = findLabels(image);
    const std::vector<CommandPlace> commands = findCommands(image);
    for (const LabelPlace& l : labels) {
        std::string shown = glyphText({&l.name, 1}, codePage);
        if (const std::optional<std::string> key = labelKeyName(l.name)) shown += " (" + *key + ")";
        e.keys.push_back(shown + " line " + std::to_string(l.line));
    }
    e.commands = static_cast<int>(commands.size());
    // The programs are counted among the commands, which is why the index can say "of them".
    e.programs = static_cast<int>(
        std::count_if(commands.begin(), commands.end(), [](const CommandPlace& c) { return c.runsAProgram(); }));
    e.infoJson = describeDocumentJson(image, labels, commands, fileBytes, bound, source.storedMember);
    const std::vector<RenderedLine> lines = renderDocument(image, wholeLine);
    e.words = wordsOf(lines, codePage);

    std::string from = "from <b>" + htmlText(source.file) + "</b>";
    if (!source.member.empty()) from += ", member <b>" + htmlText(source.member) + "</b>";
    const std::array<std::string, 2> values[] = {
        {"TITLE", e.titleHtml},
        {"COLOURS", textColours(image)},
        {"SOURCE", from},
        {"INDEX", site_layout::fromPage(site_layout::index)},
        {"VIEWER", site_layout::fromPage(site_layout::viewer)},
        {"FILE", site_layout::fromPage(site_layout::path(SitePart::Files, e.stem))},
        {"DOWNLOAD", htmlText(source.memberFile)},
        {"TEXT", documentTextHtml(image, lines, codePage)},
        {"CODEPAGE", std::to_string(codePage.number())},
        {"DOCUMENT", "data:application/octet-stream;base64," + base64(imageFile)},
    };
    page.html = fillTemplate(pageTemplate, values);
    // Moved last: the values above and the JSON facts read the source's names, which would be gone
    // after the move.
    e.source = std::move(source);
    return page;
}

// Gives the listing's item for one document, with links from the site's top. The stem goes in
// unescaped, so it must hold just characters that are plain in HTML, as siteStem's do; titleHtml
// is escaped already and must not be escaped again.
std::string indexEntryHtml(const SiteEntry& e) {
    // One line: the listing's pages are cut between lines.
    const std::string page = site_layout::path(SitePart::Pages, e.stem);
    std::string item = "<li id=\"" + e.stem + "\"><a href=\"" + page + "\"><img src=\"" +
                       site_layout::path(SitePart::Pictures, e.stem) +
                       "\" width=\"320\" height=\"200\" alt=\"\" loading=\"lazy\"></a> <div><h2><a href=\"" + page +
                       "\">" + e.titleHtml + "</a></h2> <p>" + grouped(e.lines) +
                       (e.lines == 1 ? " line, " : " lines, ") + grouped(e.bytes) + " bytes";
    // The code page is named just where it differs from the default one.
    if (e.codePage != CodePage()) item += "; " + htmlText(codePageName(e.codePage));
    if (!e.keys.empty()) {
        item += "; labels ";
        for (size_t k = 0; k < e.keys.size(); ++k) item += (k ? ", " : "") + htmlText(e.keys[k]);
    }
    if (e.commands > 0) {
        item += "; " + grouped(e.commands) + (e.commands == 1 ? " command" : " commands");
        if (e.programs > 0)
            item +=
                ", " + grouped(e.programs) + (e.programs == 1 ? " of them runs a program" : " of them run programs");
    }
    item += "</p> <p>from <b>" + htmlText(e.source.file) + "</b>";
    if (!e.source.member.empty()) item += ", member <b>" + htmlText(e.source.member) + "</b>";
    item += "; <a href=\"" + site_layout::path(SitePart::Files, e.stem) + "\" download=\"" +
            htmlText(e.source.memberFile) + "\">the document file</a></p></div></li>\n";
    return item;
}

std::string skippedEntryHtml(const SkippedFile& s) {
    return "<li><b>" + htmlText(s.name) + "</b>: " + htmlText(s.reason) + "</li>\n";
}

namespace {

// A page of the listing as a link from the site's top.
std::string listingLink(size_t page) {
    // Links are given from the top even for pages in the index's folder; the BASE value in
    // siteIndexFrame makes them work there.
    return page == 1 ? std::string(site_layout::index) : site_layout::indexPath(site_layout::listingPage(page));
}

// Where a page stands among the rest, and the way to the others: for
// readers without script, who go from page to page.
std::string listingNav(size_t page, size_t pages, size_t documents) {
    if (pages <= 1) return "";
    // Were a page to hold 100 entries, page 3 of 250 documents would say 201 to 250: the minimum
    // keeps the last page from counting past the end.
    const size_t first = (page - 1) * indexPageEntries + 1, last = std::min(documents, page * indexPageEntries);
    std::string out = "<nav id=\"pages\"><p>Documents " + grouped(static_cast<long long>(first)) + " to " +
                      grouped(static_cast<long long>(last)) + " of " + grouped(static_cast<long long>(documents)) +
                      ". Pages:";
    // The first and last, and those near this one.
    size_t shown = 0;
    for (size_t k = 1; k <= pages; ++k) {
        // Page 10 of 20 shows 1, 7 to 13, and 20. The test is written k + 3 < page because page -
        // 3 would wrap around for the first pages, the numbers being unsigned.
        if (k != 1 && k != pages && (k + 3 < page || k > page + 3)) continue;
        // A jump from the last number shown means pages were left out, so the dots go in before
        // this one.
        if (k > shown + 1) out += " &hellip;";
        out += k == page ? " <b>" + std::to_string(k) + "</b>"
                         : " <a href=\"" + listingLink(k) + "\">" + std::to_string(k) + "</a>";
        shown = k;
    }
    if (page < pages) out += "; <a href=\"" + listingLink(page + 1) + "\" rel=\"next\">the next page</a>";
    return out + ".</p></nav>\n";
}

}  // namespace

// Gives the index page in three pieces, so that a caller can write the documents between the first
// two and the skipped files between the last two without holding them in memory.
SiteIndexFrame siteIndexFrame(const std::string& indexTemplate, size_t documents, size_t skipped, size_t page) {
    // The lists' places marked with bytes no template holds, then cut there.
    const std::string documentsMark =
                          "\x01"
                          "DOCUMENTS\x01",
                      skippedMark =
                          "\x01"
                          "SKIPPED\x01";
    const size_t pages = listingPages(documents);
    const std::array<std::string, 2> values[] = {
        {"COUNT", grouped(static_cast<long long>(documents)) + (documents == 1 ? " document" : " documents")},
        {"DOCUMENTS", documentsMark},
        {"SKIPPED", skippedMark},
        {"SEARCH", site_layout::search},
        // A page in the index's folder links as index.html does, from the top.
        {"BASE", page == 1 ? "" : "<base href=\"../\">"},
        {"PAGE", std::to_string(page)},
        {"PAGES", std::to_string(pages)},
        {"NAV", listingNav(page, pages, documents)},
    };
    const std::string filled = fillTemplate(indexTemplate, values);
    SiteIndexFrame frame;
    const size_t d = filled.find(documentsMark), s = filled.find(skippedMark);
    // A template that lacks either place, or has them in the wrong order, cannot be cut. The
    // filled page is then returned in one piece without ok, on which writeListing stops with an
    // error.
    if (d == std::string::npos || s == std::string::npos || s < d) {
        frame.beforeDocuments = filled;
        return frame;
    }
    frame.ok = true;
    frame.beforeDocuments = filled.substr(0, d);
    frame.beforeSkipped = filled.substr(d + documentsMark.size(), s - d - documentsMark.size());
    frame.end = filled.substr(s + skippedMark.size());
    // The list of skipped files is opened at the end of one piece and closed at the start of the
    // next, so the items written between them fall inside it. Further pages of the listing do not
    // repeat it.
    if (skipped > 0 && page == 1) {
        frame.beforeSkipped += "<h2>Skipped</h2>\n<p>" + grouped(static_cast<long long>(skipped)) +
                               (skipped == 1 ? " file is" : " files are") +
                               " not a document:</p>\n<ul class=\"skipped\">\n";
        frame.end = "</ul>\n" + frame.end;
    }
    return frame;
}

// Builds the first page in memory, in the same order of pieces as writeListing streams it; entries
// past the first page are counted but not listed.
std::string siteIndexHtml(const std::string& indexTemplate, std::span<const SiteEntry> entries,
                          std::span<const SkippedFile> skipped) {
    const SiteIndexFrame frame = siteIndexFrame(indexTemplate, entries.size(), skipped.size());
    std::string out = frame.beforeDocuments;
    for (const SiteEntry& e : entries.first(std::min(entries.size(), indexPageEntries))) out += indexEntryHtml(e);
    out += frame.beforeSkipped;
    for (const SkippedFile& s : skipped) out += skippedEntryHtml(s);
    return out + frame.end;
}

// Opens a script call and its list, as in "selfdocIndexPage(2,["; the items follow, and the file's
// tail, listingDataEnd, must close both.
std::string listingDataStart(size_t page) { return "selfdocIndexPage(" + std::to_string(page) + ",["; }

// Puts one item into the list as a JSON string. The line end goes, as it just parted the items in
// the scratch file; first must be true for the first item of each file, or its list would begin
// with a comma.
void appendListingItem(std::string& out, std::string_view itemHtml, bool first) {
    if (itemHtml.ends_with('\n')) itemHtml.remove_suffix(1);
    out += first ? "\n" : ",\n";
    appendJsonUtf8(out, itemHtml);
}

// Tells the script how the search's files are cut: the documents by a fixed count, the words by
// where each shard begins. The start at place k belongs to words file k + 1, as writeSearch
// numbers them.
std::string searchIndexScript(size_t documents, std::span<const std::string> shardStarts) {
    std::string out = "selfdocSearchIndex({\"documents\":" + std::to_string(documents) +
                      ",\n\"chunk\":" + std::to_string(searchChunk) + ",\n\"fold\":" + searchFoldTable() +
                      ",\n\"shards\":[";
    for (size_t k = 0; k < shardStarts.size(); ++k) {
        out += k ? "," : "";
        appendJsonUtf8(out, shardStarts[k]);
    }
    return out + "]});\n";
}

// One line for each document, as the chunks are cut between lines. The entry holds no number of
// its own: its place in the list is what the numbers in the word records refer to, so the order
// must be the same.
std::string searchDocumentJson(const SiteEntry& e) {
    std::string out = "[";
    appendJsonUtf8(out, site_layout::path(SitePart::Pages, e.stem));
    out += ',';
    appendJsonUtf8(out, e.titleText.empty() ? "Document" : e.titleText);
    return out + "]\n";
}

std::string searchDocumentsStart(size_t chunk) { return "selfdocSearchDocuments(" + std::to_string(chunk) + ",["; }

// Writes a line of word, document and line parted by tabs, such as "disk", 4, 12. Folded words
// hold no tab or line end, so searchPrefix, searchShardOf and SearchWords::take can cut at the
// first tab.
void appendSearchRecords(std::string& records, const SiteEntry& e, size_t document) {
    for (const auto& [word, line] : e.words)
        records += word + '\t' + std::to_string(document) + '\t' + std::to_string(line) + '\n';
}

// Gives the word's first two characters, not bytes: "disk" gives "di", while two Greek letters
// give four bytes. The result points into the argument and lives no longer than it.
std::string_view searchPrefix(std::string_view word) noexcept {
    word = word.substr(0, word.find('\t'));
    size_t at = 0;
    for (int characters = 0; characters < 2 && at < word.size(); ++characters) {
        // Steps over a character's first byte, then over its continuation bytes, which in UTF-8
        // have 10 as their top two bits.
        ++at;
        while (at < word.size() && (static_cast<unsigned char>(word[at]) & 0xC0) == 0x80) ++at;
    }
    return word.substr(0, at);
}

// Were the limit 100 bytes, "ab" with 60, "ba" with 50 and "ca" with 30 would give the starts ""
// and "ca": the first two reach 110, so the third opens a new shard. A beginning is never split,
// so a shard can pass the limit. The empty first start lies before any word, and gives one shard
// even when there are no records.
std::vector<std::string> searchShardStarts(const std::map<std::string, uint64_t>& bytesByPrefix) {
    std::vector<std::string> starts = {""};
    uint64_t held = 0;
    for (const auto& [prefix, bytes] : bytesByPrefix) {
        if (held >= searchShardBytes) {
            starts.push_back(prefix);
            held = 0;
        }
        held += bytes;
    }
    return starts;
}

// Finds the last start that is not after the word: with the starts "" and "ca", "bat" goes to
// shard 0 and "cab" to 1. The starts must be in ascending byte order, as searchShardStarts gives
// them from its sorted map. The result counts from 0, the files' names from 1.
size_t searchShardOf(std::string_view record, std::span<const std::string> starts) noexcept {
    const std::string_view word = record.substr(0, record.find('\t'));
    const auto after = std::upper_bound(starts.begin(), starts.end(), word,
                                        [](std::string_view w, const std::string& start) { return w < start; });
    return after == starts.begin() ? 0 : static_cast<size_t>(after - starts.begin()) - 1;
}

std::string searchWordsStart(size_t shard) { return "selfdocSearchWords(" + std::to_string(shard) + ",{"; }

// Gathers each word's places as one flat list of document and line in turn: records of "disk" at
// 4, 12 and at 7, 3 become "4,12,7,3". It can be called block after block, but each block must end
// at a line's end, as a record cut in two would be taken for two.
void SearchWords::take(std::string_view records) {
    while (!records.empty()) {
        const size_t end = records.find('\n');
        const std::string_view line = records.substr(0, end);
        records = end == std::string_view::npos ? std::string_view() : records.substr(end + 1);
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        std::string& places = places_[std::string(line.substr(0, tab))];
        places += places.empty() ? "" : ",";
        // The tab between document and line becomes a comma, so the text is already the inside of
        // a JSON list.
        for (char c : line.substr(tab + 1)) places += c == '\t' ? ',' : c;
    }
}

// Writes the members of the object that searchWordsStart opened, leaving its end to the caller.
// The words are cleared after, so a second call adds nothing until more records are taken.
void SearchWords::append(std::string& out) {
    bool first = true;
    for (const auto& [word, places] : places_) {
        out += first ? "\n" : ",\n";
        first = false;
        appendJsonUtf8(out, word);
        out += ":[" + places + ']';
    }
    places_.clear();
}

// The comma leads the entry instead of ending it, so entries can be written as they come without
// knowing which is the last. The number given must be 0 for the first one.
std::string metadataEntryJson(const SiteEntry& e, size_t document) {
    std::string out = document > 0 ? ",\n{" : "\n{";
    out += "\"page\": ";
    appendJsonUtf8(out, site_layout::path(SitePart::Pages, e.stem));
    out += ", \"picture\": ";
    appendJsonUtf8(out, site_layout::path(SitePart::Pictures, e.stem));
    out += ", \"file\": ";
    appendJsonUtf8(out, site_layout::path(SitePart::Files, e.stem));
    out += ", \"source\": ";
    appendJsonUtf8(out, e.source.file);
    out += ", \"member\": ";
    if (e.source.member.empty())
        out += "null";
    else
        appendJsonUtf8(out, e.source.member);
    out += ", \"codepage\": " + std::to_string(e.codePage.number());
    // Goes in as it is, so it must already be a complete JSON value.
    out += ",\n\"info\": " + e.infoJson + "}";
    return out;
}

std::string skippedEntryJson(const SkippedFile& s, size_t k) {
    std::string out = k > 0 ? ",\n{\"name\": " : "\n{\"name\": ";
    appendJsonUtf8(out, s.name);
    out += ", \"reason\": ";
    appendJsonUtf8(out, s.reason);
    return out + "}";
}

// With no documents the list closes right after its opening bracket, giving "[]"; otherwise the
// bracket goes on a line of its own. metadataEnd does the same for the skipped files.
std::string metadataMiddle(size_t documents) { return documents == 0 ? "],\n\"skipped\": [" : "\n],\n\"skipped\": ["; }
std::string metadataEnd(size_t skipped) { return skipped == 0 ? "]\n}\n" : "\n]\n}\n"; }

std::string siteMetadataJson(std::span<const SiteEntry> entries, std::span<const SkippedFile> skipped) {
    std::string out = metadataStart;
    for (size_t d = 0; d < entries.size(); ++d) out += metadataEntryJson(entries[d], d);
    out += metadataMiddle(entries.size());
    for (size_t k = 0; k < skipped.size(); ++k) out += skippedEntryJson(skipped[k], k);
    return out + metadataEnd(skipped.size());
}

}  // namespace selfdoc
