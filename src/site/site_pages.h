// The files of a static site of documents: a page for each document (the
// shared viewer script loaded from the site, the document carried inline,
// its text as HTML), the index of them all, the search index the index page
// loads as a script, and the same facts as JSON for programs. Each is made
// from what one document gives on its own (SiteEntry), so that documents
// are made in parallel and the index is put together after.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/cp437_text.h"
#include "image/document_image.h"
#include "platform/code_page.h"
#include "site/site_layout.h"

namespace selfdoc {

// Where a document came from, as the index shows it: names in UTF-8 as
// they are to be shown (see nameForShowing).
struct SiteSource {
    std::string file;          // the file as found under the input given
    std::string member;        // the archive member, or empty
    std::string memberFile;    // the member's own last name part, or the file's
    std::string storedMember;  // the member's name as the archive stores it, for the --info report
};

// A document's name on the site, made of where it came from ("disk/A.ZIP"
// and its member "MANUAL.EXE" give "disk-a-manual"): the letters, digits
// and "_" of each part of the path without its extension, in lower case,
// the rest as "-", at most 80 characters; never empty.
[[nodiscard]] std::string siteStem(std::string_view source);

// What the index and the search need of one document, made with its page.
struct SiteEntry {
    std::string stem;
    SiteSource source;
    CodePage codePage;      // its text's, which the index names where it is not 437
    std::string titleHtml;  // the title, escaped for HTML; "Document" when it has none
    std::string titleText;  // the title as UTF-8, for the search's results
    int lines = 0;
    int bytes = 0;                  // the image's size
    std::vector<std::string> keys;  // "F1 (line 12)", a label's key and line
    int commands = 0;               // commands the drawing meets
    int programs = 0;               // shell commands among them that can run
    std::string infoJson;           // selfdoc --info --json's object
    // Each word of the text (letters and digits, as searchFold folds them)
    // with the first line it stands on, from 1, in the order of the text.
    std::vector<std::pair<std::string, int>> words;
};

// A document's page and the index's entry for it, its text read in the
// code page. pageTemplate is the bundle's site page (its @@NAME@@ places
// filled in; @@CODEPAGE@@ is the code page's number, for the element;
// @@INDEX@@, @@VIEWER@@ and @@FILE@@ the links to the index, the viewer's
// script and the document's file, from the page's folder).
struct SitePage {
    SiteEntry entry;
    std::string html;
};
[[nodiscard]] SitePage sitePage(const std::string& pageTemplate, const DocumentImage& image,
                                std::span<const uint8_t> imageFile, size_t fileBytes, bool bound, std::string stem,
                                SiteSource source, CodePage codePage = {});

// A file that is not a document, with the reason, for the index's list.
struct SkippedFile {
    std::string name;    // as shown (UTF-8)
    std::string reason;  // one line
};

// A character as the search compares it: a letter in lower case without
// its accent (é as e, ß as ss, æ as ae, ά as α, ё as е), a digit as itself;
// empty for what is no letter or digit (a word ends there). The letters are
// those of the Latin, Greek, Cyrillic and Hebrew scripts up to U+05FF.
[[nodiscard]] std::string searchFold(char32_t c);
// Every character from U+0080 that searchFold keeps, with what it folds to,
// as a JSON object: the page folds what is typed by it.
[[nodiscard]] const std::string& searchFoldTable();

// The site's own files are written a document at a time, in pieces, so
// that a site of any size is made in the same memory: each document's
// entry, the skipped files' entries, and the frames around them (the whole
// of them is put together by writeIndexFiles, site_index.h).

// The index lists its documents a page at a time: index.html holds the
// first page as HTML, so that it shows at once whatever the site's size;
// its script draws the pages after it as the reader scrolls, from each
// page's data (index/page-K.js), and each page stands as HTML too
// (index/page-K.html), for readers without script.
inline constexpr size_t indexPageEntries = 200;
[[nodiscard]] constexpr size_t listingPages(size_t documents) noexcept {
    return documents == 0 ? 1 : (documents + indexPageEntries - 1) / indexPageEntries;
}

// One document's item in the index (one line), and one skipped file's.
[[nodiscard]] std::string indexEntryHtml(const SiteEntry& entry);
[[nodiscard]] std::string skippedEntryHtml(const SkippedFile& skipped);
// A page of the listing (from 1) around its documents' items: before
// them, between them and the skipped files' items (only index.html lists
// those), after those. indexTemplate is the bundle's site index. Not ok
// when the template lacks a list's place (or has them the other way
// round): then all of it is in beforeDocuments.
struct SiteIndexFrame {
    bool ok = false;
    std::string beforeDocuments, beforeSkipped, end;
};
[[nodiscard]] SiteIndexFrame siteIndexFrame(const std::string& indexTemplate, size_t documents, size_t skipped,
                                            size_t page = 1);
// The listing's first page whole (index.html of a site of these entries
// when they fit on it).
[[nodiscard]] std::string siteIndexHtml(const std::string& indexTemplate, std::span<const SiteEntry> entries,
                                        std::span<const SkippedFile> skipped);
// A page's items as the script's data: a call of selfdocIndexPage with the
// page's number and its items' HTML, an item a line (from indexEntryHtml).
inline constexpr std::string_view listingDataEnd = "]);\n";
[[nodiscard]] std::string listingDataStart(size_t page);
void appendListingItem(std::string& out, std::string_view itemHtml, bool first);

// The search is in pieces too, so that a query loads only what it needs.
// search-index.js, which the index loads at once, is small whatever the
// site's size: how many documents, the fold table, and where each shard
// of the words starts. A shard (index/words-K.js) holds the words from its
// start up to the next shard's, in order, so that a word, or the words a
// prefix begins, stand in one shard or in a few side by side; all the
// words of two letters' beginning stand in one. The documents' pages and
// titles, which the results show, are in chunks of searchChunk
// (index/documents-K.js).
inline constexpr size_t searchChunk = 1000;
inline constexpr size_t searchShardBytes = 256u << 10;  // of records, about, a shard holds
[[nodiscard]] std::string searchIndexScript(size_t documents, std::span<const std::string> shardStarts);

// A document's entry in the search's list of documents: its page and
// title as a JSON array, a line.
[[nodiscard]] std::string searchDocumentJson(const SiteEntry& entry);
// A chunk of the list (from 1): a call of selfdocSearchDocuments with the
// chunk's number and its documents' entries.
[[nodiscard]] std::string searchDocumentsStart(size_t chunk);
inline constexpr std::string_view searchDocumentsEnd = "]);\n";

// Each word of the document as a line of the search's records: the word,
// the document's number and the line, between tabs.
void appendSearchRecords(std::string& records, const SiteEntry& entry, size_t document);
// The beginning by which the shards are cut: a word's first two characters.
[[nodiscard]] std::string_view searchPrefix(std::string_view word) noexcept;
// Where each shard starts, from the bytes of records of each prefix: the
// prefixes taken in order, a new shard started where the one being filled
// holds searchShardBytes; the first starts at "".
[[nodiscard]] std::vector<std::string> searchShardStarts(const std::map<std::string, uint64_t>& bytesByPrefix);
// The shard a word (or a record, by its word) stands in: the last whose
// start is not after it.
[[nodiscard]] size_t searchShardOf(std::string_view record, std::span<const std::string> starts) noexcept;
// A shard as a script: a call of selfdocSearchWords with its number and
// the "words" object.
[[nodiscard]] std::string searchWordsStart(size_t shard);
inline constexpr std::string_view searchWordsEnd = "});\n";
// One shard's words, from its records taken in the documents' order (in
// whole lines, in any number of pieces), as the words object's entries.
class SearchWords {
public:
    void take(std::string_view records);
    // The entries in the words' order, each with its places, a comma
    // before each but the first; then it holds nothing.
    void append(std::string& out);

private:
    std::map<std::string, std::string> places_;  // a word, and "document,line,..." of it
};

// The site's facts for programs: each document's --info --json object with
// its page, picture, file and source, and the skipped files.
[[nodiscard]] std::string siteMetadataJson(std::span<const SiteEntry> entries, std::span<const SkippedFile> skipped);
inline constexpr const char* metadataStart = "{\n\"generator\": \"selfdoc-export --site\",\n\"documents\": [";
[[nodiscard]] std::string metadataEntryJson(const SiteEntry& entry, size_t document);
[[nodiscard]] std::string metadataMiddle(size_t documents);
[[nodiscard]] std::string skippedEntryJson(const SkippedFile& skipped, size_t k);
[[nodiscard]] std::string metadataEnd(size_t skipped);

}  // namespace selfdoc
