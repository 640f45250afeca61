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
// entry, the skipped files' entries, and the frames around them. The whole
// files (siteIndexHtml, searchIndexScript, siteMetadataJson) are those
// pieces put together.

// The index page: every document with its thumbnail, title, size, labels,
// commands, source and original file, the search box, and the skipped
// files. indexTemplate is the bundle's site index.
[[nodiscard]] std::string siteIndexHtml(const std::string& indexTemplate, std::span<const SiteEntry> entries,
                                        std::span<const SkippedFile> skipped);
// One document's item in the index, and one skipped file's.
[[nodiscard]] std::string indexEntryHtml(const SiteEntry& entry);
[[nodiscard]] std::string skippedEntryHtml(const SkippedFile& skipped);
// The index page around its two lists: before the documents' items, between
// them and the skipped files' items, after those. Not ok when the template
// lacks a list's place (or has them the other way round): then all of it
// is in beforeDocuments.
struct SiteIndexFrame {
    bool ok = false;
    std::string beforeDocuments, beforeSkipped, end;
};
[[nodiscard]] SiteIndexFrame siteIndexFrame(const std::string& indexTemplate, size_t documents, size_t skipped);

// The search index as a script: a call of selfdocSearchIndex with each
// document's page and title and, for each word, the documents and lines
// it stands on.
[[nodiscard]] std::string searchIndexScript(std::span<const SiteEntry> entries);
inline constexpr std::string_view searchIndexStart = "selfdocSearchIndex({\"documents\":[";
// Between the documents and the words: the fold table, for the page to
// read what is typed as the words were read.
[[nodiscard]] std::string searchIndexMiddle();
inline constexpr std::string_view searchIndexEnd = "}});\n";
// A document's entry in the search's list of documents (document: its
// number, from 0).
[[nodiscard]] std::string searchDocumentJson(const SiteEntry& entry, size_t document);
// Each word of the document as a line of the search's records: the word,
// the document's number and the line, between tabs.
void appendSearchRecords(std::string& records, const SiteEntry& entry, size_t document);
// The words are written in shards, by a hash of each word, so that one
// shard's words at a time are held: as many as this many bytes of records
// make, one at least (a small site's words are then all in order).
inline constexpr size_t searchShardBytes = 4u << 20;
[[nodiscard]] size_t searchShards(size_t recordBytes) noexcept;
// The shard of a record's word (or of a word).
[[nodiscard]] size_t searchShardOf(std::string_view record, size_t shards) noexcept;
// One shard's words, from records taken in the documents' order (in whole
// lines, in any number of pieces), as the "words" object's entries.
class SearchWords {
public:
    SearchWords(size_t shard, size_t shards) noexcept : shard_(shard), shards_(shards) {}
    void take(std::string_view records);
    // The entries in the words' order, each with its places, a comma
    // before each but the first of all (first, which it clears); then it
    // holds nothing.
    void append(std::string& out, bool& first);

private:
    size_t shard_, shards_;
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
