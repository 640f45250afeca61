// The static site's pieces: the names it makes of a stranger's file names,
// the names it shows, and the words its search finds, as the index page's
// script reads what is typed.
#include "site/site_pages.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace selfdoc {
namespace {

TEST(SitePages, NamesMadeOfWhereDocumentsCameFromAreNeverPaths) {
    struct Case {
        std::string source, stem;
    };
    const Case cases[] = {
        {"disk/MANUAL.EXE", "disk-manual"},
        {"disks/DISK12.ZIP/NEWS.EXE", "disks-disk12-news"},
        {"in/escape.zip/../../etc/passwd", "in-escape-etc-passwd"},
        {"C:\\DOCS\\READ ME.DOC", "c-docs-read-me"},
        {"issue 12 (final).exe", "issue-12-final"},
        {"..", "document"},
        {".hidden/a.b.c", "hidden-a-b"},
        {"\xc3\xa9t\xc3\xa9.exe", "t"},
        {"\xff\xfe", "document"},
        {std::string(90, 'a') + ".exe", std::string(80, 'a')},
        {std::string(79, 'a') + "/b", std::string(79, 'a')},
        {"JAZZ/Zz zZ.EXE", "jazz-zz-zz"},  // Z and z are letters like the rest
    };
    for (const Case& c : cases) EXPECT_EQ(siteStem(c.source), c.stem) << c.source;
}

TEST(SitePages, NamesAreShownAsUtf8OrAsThePcsGlyphs) {
    struct Case {
        std::string name, shown;
    };
    const Case cases[] = {
        {"disk/MANUAL.EXE", "disk/MANUAL.EXE"},       {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},  // UTF-8 as it is
        {"\x82t\x82", "\xc3\xa9t\xc3\xa9"},            // code page 437, as DOS wrote it
        {"a\x1b[2Jb", "a\xe2\x86\x90[2Jb"},            // an escape is a glyph, never sent
        {"\xc0\xaf", "\xe2\x94\x94\xc2\xbb"},          // an overlong "/" is no UTF-8
        {"\xed\xa0\x80", "\xcf\x86\xc3\xa1\xc3\x87"},  // nor a surrogate
        {"cut \xe2\x82", "cut \xce\x93\xc3\xa9"},      // nor a cut-off character
    };
    for (const Case& c : cases) EXPECT_EQ(nameForShowing(c.name), c.shown) << c.name;
}

// A stranger's file and member names are text on every page that shows
// them: where the document came from and the name it downloads as, on its
// page, in the index, and in the list of files skipped.
TEST(SitePages, NamesFromAnArchiveAreEscapedWhereverTheyAreShown) {
    const std::string file = "in/<b>&\"x\".zip", member = "<i>'&amp;'.EXE";
    const std::string escapedFile = "in/&lt;b&gt;&amp;&quot;x&quot;.zip",
                      escapedMember = "&lt;i&gt;&#39;&amp;amp;&#39;.EXE";
    auto image = test::makeImage("text\n", "Title");
    const SitePage page =
        sitePage("@@SOURCE@@|@@DOWNLOAD@@", *image, {}, 0, false, "in-b-x-i-amp", {file, member, member, member});
    const std::string index = indexEntryHtml(page.entry), skipped = skippedEntryHtml({file, member});
    struct Case {
        const char* where;
        std::string html, shown;
    };
    const Case cases[] = {
        {"the page's source", page.html, "from <b>" + escapedFile + "</b>, member <b>" + escapedMember + "</b>|"},
        {"the page's download name", page.html, "|" + escapedMember},
        {"the index's source", index, "from <b>" + escapedFile + "</b>, member <b>" + escapedMember + "</b>"},
        {"the index's download name", index, "download=\"" + escapedMember + "\""},
        {"a skipped file", skipped, "<b>" + escapedFile + "</b>: " + escapedMember},
    };
    for (const Case& c : cases) {
        EXPECT_NE(c.html.find(c.shown), std::string::npos) << c.where << ": " << c.html;
        EXPECT_EQ(c.html.find(file), std::string::npos) << c.where << ": " << c.html;
        EXPECT_EQ(c.html.find(member), std::string::npos) << c.where << ": " << c.html;
    }
}

// Words in lower case with the line they first stand on, in the order of
// the text; the index holds each word's documents and lines.
TEST(SitePages, TheSearchIndexHoldsEachWordsFirstLine) {
    auto one = test::makeImage(
        "Zebra and \x90"
        "COLE ~4Ezebra~1F\nx y\nthe \xe0"
        "lpha\n",
        "One");
    auto two = test::makeImage("zebras\n" + std::string(50, 'q') + "\n", "Two \"2\"");
    std::vector<SiteEntry> entries;
    entries.push_back(sitePage("", *one, {}, 0, false, "0001-one", {}).entry);
    entries.push_back(sitePage("", *two, {}, 0, false, "0002-two", {}).entry);
    const std::vector<std::pair<std::string, int>> words = {{"zebra", 1},
                                                            {"and", 1},
                                                            {"ecole", 1},
                                                            {"the", 3},
                                                            {"\xce\xb1"
                                                             "lpha",
                                                             3}};
    EXPECT_EQ(entries[0].words, words) << "one-letter words and the colour escapes are no words";
    EXPECT_EQ(entries[1].words, (std::vector<std::pair<std::string, int>>{{"zebras", 1}}))
        << "a run of more than 40 letters is no word";
    std::string records;
    for (size_t d = 0; d < entries.size(); ++d) appendSearchRecords(records, entries[d], d);
    SearchWords shard;
    const size_t firstLine = records.find('\n') + 1;
    shard.take(records.substr(0, firstLine));  // in pieces of whole lines
    shard.take(records.substr(firstLine));
    std::string out;
    shard.append(out);
    EXPECT_EQ(out,
              "\n\"and\":[0,1],\n\"ecole\":[0,1],\n\"the\":[0,3],\n\"zebra\":[0,1],\n\"zebras\":[1,1],\n\"\xce\xb1"
              "lpha\":[0,3]");
    EXPECT_EQ(searchDocumentJson(entries[1]), "[\"pages/0002-two.html\",\"Two \\\"2\\\"\"]\n");
}

// The words are cut into shards by their first two characters, in order,
// each of about searchShardBytes of records: a word is looked for in one
// shard, as the page looks (the last shard whose start is not after it).
TEST(SitePages, SearchShardsAreRunsOfTheWordsInOrder) {
    EXPECT_EQ(searchPrefix("zebra\t1\t2\n"), "ze");
    EXPECT_EQ(searchPrefix("\xce\xb1\xce\xb2\xce\xb3"), "\xce\xb1\xce\xb2") << "characters, not bytes";
    EXPECT_EQ(searchPrefix("q"), "q");

    EXPECT_EQ(searchShardStarts({{"ab", 10}, {"zz", 10}}), std::vector<std::string>{""}) << "a small site: one shard";
    const uint64_t full = searchShardBytes;
    const std::map<std::string, uint64_t> bytes = {{"ab", full}, {"ac", 1}, {"ba", full - 2},
                                                   {"bb", 1},    {"bc", 1}, {"ca", 5}};
    const std::vector<std::string> starts = searchShardStarts(bytes);
    EXPECT_EQ(starts, (std::vector<std::string>{"", "ac", "bc"}));
    struct Case {
        std::string word;
        size_t shard;
    };
    const Case cases[] = {
        {"aa", 0},
        {"ab", 0},
        {"abzzz", 0},
        {"ac", 1},
        {"acid\t3\t4\n", 1},
        {"bb", 1},
        {"bc", 2},
        {"zzz", 2},
        {"", 0},
        {"\xd0\xb5\xd0\xb6", 2},  // Cyrillic after Latin, as the page compares
    };
    for (const Case& c : cases) EXPECT_EQ(searchShardOf(c.word, starts), c.shard) << c.word;
}

// index.html holds the first page of the listing; each page after it stands
// in the index's folder, linking as index.html does (from the site's top),
// with the way from page to page for readers without script.
TEST(SitePages, TheListingIsPaged) {
    const std::string tmpl = "@@BASE@@|@@PAGE@@/@@PAGES@@|@@DOCUMENTS@@|@@NAV@@|@@SKIPPED@@";
    const size_t documents = indexPageEntries * 9 + 1;  // ten pages, the last of one
    EXPECT_EQ(listingPages(documents), 10u);
    EXPECT_EQ(listingPages(indexPageEntries), 1u);
    const SiteIndexFrame first = siteIndexFrame(tmpl, documents, 2, 1);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.beforeDocuments, "|1/10|");
    EXPECT_NE(first.beforeSkipped.find("Documents 1 to 200 of 1,801."), std::string::npos) << first.beforeSkipped;
    EXPECT_NE(first.beforeSkipped.find("<b>1</b> <a href=\"index/page-2.html\">2</a>"), std::string::npos);
    EXPECT_NE(first.beforeSkipped.find("&hellip; <a href=\"index/page-10.html\">10</a>; <a href=\"index/page-2.html\""),
              std::string::npos)
        << first.beforeSkipped;
    EXPECT_NE(first.beforeSkipped.find("2 files are not a document"), std::string::npos);

    const SiteIndexFrame fifth = siteIndexFrame(tmpl, documents, 2, 5);
    EXPECT_EQ(fifth.beforeDocuments, "<base href=\"../\">|5/10|");
    const std::string nav = fifth.beforeSkipped;
    EXPECT_NE(nav.find("Documents 801 to 1,000 of 1,801."), std::string::npos) << nav;
    EXPECT_NE(nav.find("<a href=\"index.html\">1</a> <a href=\"index/page-2.html\">2</a>"), std::string::npos) << nav;
    EXPECT_NE(nav.find("<b>5</b>"), std::string::npos) << nav;
    EXPECT_EQ(nav.find("not a document"), std::string::npos) << "skipped files are listed on index.html only";
    EXPECT_EQ(siteIndexFrame(tmpl, documents, 0, 10).beforeSkipped.find("the next page"), std::string::npos);
    EXPECT_EQ(siteIndexFrame(tmpl, indexPageEntries, 0, 1).beforeSkipped, "||") << "one page needs no way on";

    auto image = test::makeImage("text\n", "Title");
    const SitePage page = sitePage("", *image, {}, 0, false, "one", {"one.exe", "", "one.exe", ""});
    const std::string item = indexEntryHtml(page.entry);
    EXPECT_EQ(item.find('\n'), item.size() - 1) << "an item is a line: " << item;
    std::string data = listingDataStart(3);
    appendListingItem(data, item, true);
    appendListingItem(data, "<li>\"two\"</li>", false);
    EXPECT_TRUE(data.starts_with("selfdocIndexPage(3,[\n\"<li id=\\\"one\\\"><a href=\\\"pages/one.html\\\">")) << data;
    EXPECT_TRUE(data.ends_with("</li>\",\n\"<li>\\\"two\\\"</li>\"")) << data;
}

// The search finds a word without regard to case or accents: é as e, ß
// as ss, ά as α, ё as е; what is no letter or digit ends a word.
TEST(SitePages, TheSearchFoldsCaseAndAccents) {
    struct Case {
        char32_t c;
        std::string folded;
    };
    const Case cases[] = {
        {U'A', "a"},           {U'z', "z"},           {U'7', "7"},           {U'\u00c9', "e"},
        {U'\u00e7', "c"},      {U'\u00df', "ss"},     {U'\u00c6', "ae"},     {U'\u00fe', "th"},
        {U'\u0141', "l"},      {U'\u0150', "o"},      {U'\u0153', "oe"},     {U'\u0388', "\u03b5"},
        {U'\u03a3', "\u03c3"}, {U'\u03c2', "\u03c3"}, {U'\u0401', "\u0435"}, {U'\u042f', "\u044f"},
        {U'\u05d0', "\u05d0"}, {U'\u00d7', ""},       {U'\u2500', ""},       {U'~', ""},
        {U'\u00b5', ""},
    };
    for (const Case& c : cases) EXPECT_EQ(searchFold(c.c), c.folded) << std::hex << static_cast<uint32_t>(c.c);
    auto caf = test::makeImage(
        "Le CAF\x90 de la Stra\xe1"
        "e\n",
        "Fold");
    EXPECT_EQ(sitePage("", *caf, {}, 0, false, "fold", {}).entry.words,
              (std::vector<std::pair<std::string, int>>{{"le", 1}, {"cafe", 1}, {"de", 1}, {"la", 1}, {"strasse", 1}}));
}

// A document written for code page 866 is read in it: its words (folded,
// ё as е), its title and text on its page, the element's codepage
// attribute; the index names its code page, and the facts hold it. A
// document in 437 says nothing of it.
TEST(SitePages, ADocumentIsReadInItsCodePage) {
    // "Здесь живёт ёж" and "Привет", titled "Русский", in code page 866's bytes.
    auto russian = test::makeImage("\x87\xa4\xa5\xe1\xec \xa6\xa8\xa2\xf1\xe2 \xf1\xa6\n\x8f\xe0\xa8\xa2\xa5\xe2\n",
                                   "\x90\xe3\xe1\xe1\xaa\xa8\xa9");
    const SitePage page = sitePage("@@CODEPAGE@@|@@TITLE@@|@@TEXT@@", *russian, {}, 0, false, "russian",
                                   {"russian.exe", "", "russian.exe", ""}, *CodePage::numbered(866));
    EXPECT_EQ(page.entry.words,
              (std::vector<std::pair<std::string, int>>{{"здесь", 1}, {"живет", 1}, {"еж", 1}, {"привет", 2}}));
    EXPECT_EQ(page.entry.titleText, "Русский");
    EXPECT_EQ(page.html, "866|Русский|<pre class=\"selfdoc-text\">Здесь живёт ёж\nПривет\n</pre>");
    EXPECT_NE(indexEntryHtml(page.entry).find("<p>2 lines, 0 bytes; code page 866 (Cyrillic)</p>"), std::string::npos)
        << indexEntryHtml(page.entry);
    EXPECT_NE(metadataEntryJson(page.entry, 0).find("\"member\": null, \"codepage\": 866,"), std::string::npos)
        << metadataEntryJson(page.entry, 0);

    auto english = test::makeImage("Plain words\n", "English");
    const SitePage plain =
        sitePage("@@CODEPAGE@@", *english, {}, 0, false, "english", {"english.exe", "", "english.exe", ""});
    EXPECT_EQ(plain.html, "437");
    EXPECT_EQ(indexEntryHtml(plain.entry).find("code page"), std::string::npos) << indexEntryHtml(plain.entry);
    EXPECT_NE(metadataEntryJson(plain.entry, 0).find("\"codepage\": 437,"), std::string::npos);
}

}  // namespace
}  // namespace selfdoc
