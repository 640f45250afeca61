// The index of a site larger than one page of its listing, as
// selfdoc-export --site writes it: index.html holds the first page, the
// index's folder the rest (as HTML and as data), and a site that shrinks
// takes the pages it no longer has with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "site/site_pages.h"
#include "support/fixtures.h"
#include "support/processes.h"
#include "support/scratch_folder.h"

namespace selfdoc {
namespace {

const std::string exporter = test::programOf("selfdoc-export", SELFDOC_EXPORT_BINARY);
const std::string make = test::programOf("selfdoc-make", SELFDOC_MAKE_BINARY);

using test::Ran;

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class SiteIndex : public test::ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        if (HasFatalFailure()) return;
        writeWebBundle();
    }
    Ran run(const std::string& command) const { return runHere(command); }
    Ran site(const std::string& args) const { return run("SELFDOC_WEB_DIR=web " + exporter + " " + args); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir + "/" + name); }
    // count copies of one small document, in/NNNN.EXE.
    void documents(size_t n) {
        write("doc.txt", "A small document\n");
        ASSERT_EQ(run(make + " doc.txt -o one.exe --title Small && mkdir -p in && for n in $(seq -w 1 " +
                      std::to_string(n) + "); do cp one.exe in/$n.EXE; done")
                      .status,
                  0);
    }
};

TEST_F(SiteIndex, TheListingIsWrittenAPageAtATimeAndAShrinkingSiteTakesItsPagesAway) {
    const size_t n = indexPageEntries * 2 + 50;  // three pages, the last of 50
    documents(n);
    Ran r = site("--site site in");
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string index = read("site/index.html"), second = read("site/index/page-2.html"),
                      third = read("site/index/page-3.html");
    EXPECT_EQ(count(index, "<li id="), indexPageEntries);
    EXPECT_EQ(count(second, "<li id="), indexPageEntries);
    EXPECT_EQ(count(third, "<li id="), 50u);
    EXPECT_NE(index.find("<li id=\"in-001\">"), std::string::npos);
    EXPECT_NE(second.find("<li id=\"in-201\">"), std::string::npos) << "page 2 goes on where index.html ends";
    EXPECT_NE(third.find("<li id=\"in-450\">"), std::string::npos);
    EXPECT_NE(index.find("data-page=\"1\" data-pages=\"3\""), std::string::npos);
    EXPECT_NE(index.find("<a href=\"index/page-2.html\" rel=\"next\">"), std::string::npos)
        << "the way on, without script";
    EXPECT_EQ(index.find("<base"), std::string::npos);
    EXPECT_NE(second.find("<base href=\"../\">"), std::string::npos) << "its links go from the site's top";
    EXPECT_NE(second.find("<a href=\"index.html\">1</a>"), std::string::npos);

    // The same pages as the script's data, item for item.
    const std::string data = read("site/index/page-3.js");
    EXPECT_TRUE(data.starts_with("selfdocIndexPage(3,[\n\"<li id=\\\"in-401\\\">")) << data.substr(0, 80);
    EXPECT_TRUE(data.ends_with("</li>\"]);\n"));
    EXPECT_EQ(count(data, "\n\"<li id="), 50u);
    EXPECT_FALSE(exists("site/index/page-1.js")) << "index.html holds page 1 itself";
    const std::string table = read("site/search-index.js");
    EXPECT_TRUE(table.starts_with("selfdocSearchIndex({\"documents\":450,\n\"chunk\":1000,")) << table.substr(0, 80);
    EXPECT_NE(read("site/index/documents-1.js").find("[\"pages/in-450.html\",\"Small\"]]);"), std::string::npos);
    EXPECT_NE(read("site/.selfdoc-site").find("\nfile index/page-3.js\n"), std::string::npos)
        << "listed as the site's own";

    // A file of the reader's own in the index's folder stays; the pages the
    // site no longer has go.
    write("site/index/mine.html", "the reader's own");
    ASSERT_EQ(run("rm in/3*.EXE in/4*.EXE in/2*.EXE").status, 0);
    r = site("--site site in");
    ASSERT_EQ(r.status, 0) << r.err;
    // 251 documents' three files each, and four pages.
    EXPECT_NE(r.out.find(", 757 removed"), std::string::npos) << r.out;
    for (const char* gone : {"page-2.html", "page-3.html", "page-2.js", "page-3.js"})
        EXPECT_FALSE(exists(std::string("site/index/") + gone)) << gone;
    EXPECT_TRUE(exists("site/index/mine.html"));
    EXPECT_EQ(read("site/.selfdoc-site").find("page-2"), std::string::npos);
    EXPECT_EQ(count(read("site/index.html"), "<li id="), 199u);
    EXPECT_EQ(read("site/index.html").find("id=\"pages\""), std::string::npos) << "one page needs no way on";
}

}  // namespace
}  // namespace selfdoc
