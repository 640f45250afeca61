// The pages' own scripts and their Content-Security-Policy: SHA-256, the
// inline scripts a page holds, and the hashes by which each template's
// policy lets those run and nothing else (no 'unsafe-inline').
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "export/html_page.h"
#include "export/sha256.h"
#include "site/site_pages.h"
#include "support/fixtures.h"
#include "support/processes.h"

namespace selfdoc {
namespace {

// Two lowercase digits for each byte, the high half first (BA gives "ba"): the form sha256sum
// prints, with which a later test compares as text.
std::string hex(const Sha256Digest& digest) {
    std::string out;
    for (uint8_t b : digest) {
        static constexpr char digits[] = "0123456789abcdef";
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(PageScripts, Sha256GivesTheKnownDigests) {
    struct Case {
        std::string message, digest;
    };
    const Case cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        // 56 bytes: the length no longer fits the block, and a second one follows.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(sha256(c.message)), c.digest) << c.message.substr(0, 60);
}

TEST(PageScripts, Sha256AgreesWithSha256sumAroundTheBlockEdges) {
    // Every length from 0 to 130 bytes, across two block edges and the
    // padding's, one file each.
    const std::string dir = test::makeTempDir();
    // With an empty dir the names below would start at the root, as in /0, so the test stops here.
    ASSERT_FALSE(dir.empty());
    std::string expected;
    std::string files;
    // Padding adds at least one byte and an 8-byte length, so 55 bytes still fit one block of 64
    // and 56 need a second; the same edge comes again between 119 and 120.
    for (int length = 0; length <= 130; ++length) {
        std::string bytes;
        // The content depends on position and length, so that bytes lost or swapped would show in
        // the digest: length 3 gives 3, 100 and 197.
        for (int k = 0; k < length; ++k) bytes += static_cast<char>((k * 97 + length) & 0xFF);
        const std::string name = dir + "/" + std::to_string(length);
        test::writeFile(name, bytes);
        // This is sha256sum's own line: digest, two blanks, name. It prints the files in the order
        // of its arguments, so expected and files must grow in the same order.
        expected += hex(sha256(bytes)) + "  " + name + "\n";
        files += ' ';
        files += test::shellWord(name);
    }
    EXPECT_EQ(test::outputOf("sha256sum" + files), expected);
    std::filesystem::remove_all(dir);
}

TEST(PageScripts, TheInlineScriptsAreEachScriptWithoutSrc) {
    struct Case {
        const char* name;
        std::string page;
        std::vector<std::string> scripts;
    };
    const Case cases[] = {
        {"each inline script, whatever its type",
         "<script>a()</script><p><script type=\"text/plain\" id=x>b</script>",
         {"a()", "b"}},
        {"not one with a src, in any case or quoting",
         "<script src=x.js></script><SCRIPT SRC='y.js'></SCRIPT><script data-src=z>c</script>",
         {"c"}},
        {"a tag's name and its end in any case", "<ScRiPt\n>d</sCrIpT >", {"d"}},
        {"an attribute's value may hold a > or a src", "<script title=\"a>b src=\">e</script>", {"e"}},
        {"text to the first end tag, other tags inside",
         "<script>if (a<b) f('<p>', '</scripts>')</script>",
         {"if (a<b) f('<p>', '</scripts>')"}},
        {"nothing in a comment, nor elements of other names", "<!-- <script>no</script> --><scripts>x</scripts>", {}},
        {"a script the page does not end runs to its end", "<script>f()\n", {"f()\n"}},
    };
    for (const Case& c : cases) {
        // The views point to text they do not own, so the page must stay alive while they are
        // used; they are copied to strings for the comparison.
        const std::vector<std::string_view> found = inlineScripts(c.page);
        EXPECT_EQ(std::vector<std::string>(found.begin(), found.end()), c.scripts) << c.name;
    }
}

// The sources of the script-src directive of the page's policy.
std::vector<std::string> scriptSources(const std::string& page) {
    const std::regex policy("<meta http-equiv=\"Content-Security-Policy\" content=\"([^\"]*)\">");
    std::smatch m;
    // When no policy is found the test fails here but the function goes on: the unmatched group
    // reads as an empty string, and the list returned is empty.
    EXPECT_TRUE(std::regex_search(page, m, policy)) << page.substr(0, 300);
    std::istringstream directives(m[1].str());
    std::vector<std::string> sources;
    // Cuts the policy at its semicolons, then each directive at its blanks; reading by word also
    // skips the blank after a semicolon. The name must be exactly script-src, so a directive such
    // as script-src-elem is not taken for it.
    for (std::string directive; std::getline(directives, directive, ';');) {
        std::istringstream words(directive);
        std::string name;
        words >> name;
        if (name != "script-src") continue;
        for (std::string source; words >> source;) sources.push_back(source);
    }
    return sources;
}

// What the policy must allow of a script: the SHA-256 of its text as the
// browser reads it (CR LF a LF).
std::string expectedSource(std::string_view script) {
    // The pattern takes CR LF as one and a lone CR too, so "run();\r\nend();" is hashed with a
    // single LF. A hash over the CR LF would give a source that the browser does not match.
    std::string read = std::regex_replace(std::string(script), std::regex("\r\n?"), "\n");
    return "'sha256-" + base64(sha256(read)) + "'";
}

TEST(PageScripts, TheHashesAreThoseOfTheTemplatesScriptsAsFilled) {
    const std::string page =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src @@SCRIPT_HASHES@@\">"
        "<title>@@TITLE@@</title><script>go(\"@@TITLE@@\")</script>"
        "<script type=\"text/plain\">@@SCRIPT@@</script><script>go(\"@@TITLE@@\")</script>@@TEXT@@";
    std::vector<std::array<std::string, 2>> values = {
        {"TITLE", "A \"title\""},
        {"SCRIPT", "run();\r\nend();"},
        // Markup that came in with a value is never among the page's own.
        {"TEXT", "<script>injected()</script>"},
    };
    // The hashes are added last because they depend on the other values: a script is hashed as it
    // reads after filling. This works since no script of the template holds the SCRIPT_HASHES
    // place itself.
    values.push_back({"SCRIPT_HASHES", scriptHashSources(page, values)});
    const std::string filled = fillTemplate(page, values);
    // Three scripts give two sources, as the first and the third read alike after filling. Vectors
    // are compared, so the order of first appearance counts too.
    EXPECT_EQ(scriptSources(filled),
              (std::vector<std::string>{expectedSource("go(\"A \"title\"\")"), expectedSource("run();\nend();")}))
        << "each script of the template once, filled, and not the injected one";
}

// The templates of the web bundle as the programs read them.
std::string webTemplate(const char* name) { return test::readFile(std::string(SELFDOC_SOURCE_DIR) + "/web/" + name); }

TEST(PageScripts, EveryPagesPolicyLetsItsOwnScriptsRunAndNoOthers) {
    const std::string text = "Hello <script>no()</script>\n~#1label\n";
    auto image = test::makeImage(text, "<script>title()</script>");
    const std::vector<uint8_t> file = test::imageFile(text);
    // A viewer script with what the page must write otherwise, and a CR LF.
    const WebBundle bundle{"let s = '</script>';\r\nstart();\n", webTemplate("page.html")};
    const std::optional<std::string> pageTemplate = withScriptHashes(webTemplate("site-page.html"));
    const std::optional<std::string> indexTemplate = withScriptHashes(webTemplate("site-index.html"));
    ASSERT_TRUE(pageTemplate && indexTemplate);
    const SitePage onSite =
        sitePage(*pageTemplate, *image, file, file.size(), false, "0001-doc", {"doc.exe", "", "doc.exe", ""});
    struct Case {
        const char* name;
        std::string page;
        // How many inline scripts the page must hold; without this count, a page in which none
        // were found would agree with an empty set of hashes.
        size_t scripts;
        std::vector<std::string> others;  // the policy's sources but the hashes, in order
    };
    const Case cases[] = {
        {"the self-displaying page", htmlPage(bundle, *image, file), 2, {"'wasm-unsafe-eval'"}},
        {"a site's page", onSite.html, 1, {"'self'", "'wasm-unsafe-eval'"}},
        {"the site's index", siteIndexHtml(*indexTemplate, std::span(&onSite.entry, 1), {}), 2, {"'self'"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string_view> scripts = inlineScripts(c.page);
        ASSERT_EQ(scripts.size(), c.scripts) << c.name;
        // Sets, because two equal scripts share one source and the order of the hashes does not
        // matter here. The other sources go into a vector, so their order and any repeat are
        // checked.
        std::set<std::string> expected;
        for (std::string_view s : scripts) expected.insert(expectedSource(s));
        std::set<std::string> hashes;
        std::vector<std::string> others;
        for (const std::string& source : scriptSources(c.page)) {
            if (source.starts_with("'sha256-"))
                hashes.insert(source);
            else
                others.push_back(source);
        }
        EXPECT_EQ(hashes, expected) << c.name;
        EXPECT_EQ(others, c.others) << c.name << ": no 'unsafe-inline'";
    }
    // Index 1 exists, as the loop asserted two scripts for this page. The script keeps its CR LF
    // in the page while its hash is made over LF, and its closing tag is written with a backslash.
    EXPECT_NE(inlineScripts(cases[0].page)[1].find("let s = '<\\/script>';\r\nstart();"), std::string_view::npos)
        << "the viewer's script as the page starts it";
}

TEST(PageScripts, NoTemplateHoldsScriptThatThePolicyRefuses) {
    // Inline handlers, javascript: URLs and code made of strings: the
    // policy lets none run, in the pages or in what the element writes.
    const std::regex refused(
        "<[^>]*\\son[a-z]+\\s*=|javascript:|setAttribute\\(\\s*['\"`]on|\\beval\\(|\\bFunction\\(|"
        "set(Timeout|Interval)\\(\\s*['\"`]",
        std::regex::icase);
    // Letter case is ignored in the pattern, so an anonymous function( is refused just as
    // Function( is; a template passes with arrow functions or with a blank before the bracket.
    for (const char* name : {"page.html", "site-page.html", "site-index.html", "selfdoc-viewer-element.js"})
        EXPECT_FALSE(std::regex_search(webTemplate(name), refused)) << name;
}

TEST(PageScripts, ASiteTemplatesScriptsAreHashedOnceAndMayHoldNoPlace) {
    const std::string page =
        "<meta content=\"script-src @@SCRIPT_HASHES@@\">@@TITLE@@<script>go()</script><script "
        "src=\"@@FILE@@\"></script>";
    EXPECT_EQ(withScriptHashes(page), "<meta content=\"script-src " + expectedSource("go()") +
                                          "\">@@TITLE@@<script>go()</script><script src=\"@@FILE@@\"></script>")
        << "the other places left for each page";
    // A place inside an inline script would be filled after the hashing, and the hash would no
    // longer fit, so the whole template is turned down with nullopt. A bare @@ is enough for that,
    // even without a name.
    for (const char* refused : {"<script>go('@@TITLE@@')</script>", "<script type=\"text/plain\">@@SCRIPT@@</script>",
                                "<script>a='@@'</script>"})
        EXPECT_EQ(withScriptHashes(std::string("@@SCRIPT_HASHES@@") + refused), std::nullopt) << refused;
}

}  // namespace
}  // namespace selfdoc
