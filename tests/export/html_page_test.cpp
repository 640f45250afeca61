// Self-displaying HTML: the document's text as HTML, and the page the
// template makes of it. The text is a stranger's: nothing in it may become
// markup of the page.
#include "export/html_page.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace selfdoc {
namespace {

std::string textHtml(const std::string& text, uint8_t attr = 0x1F) {
    auto image = test::makeImage(text, "Test document", attr);
    std::string html = documentTextHtml(*image);
    const std::string open = "<pre class=\"selfdoc-text\">", close = "</pre>";
    EXPECT_EQ(html.substr(0, open.size()), open);
    EXPECT_EQ(html.substr(html.size() - close.size()), close);
    return html.substr(open.size(), html.size() - open.size() - close.size());
}

TEST(HtmlPage, TextAsDrawnFromEachLinesStart) {
    struct Case {
        const char* name;
        std::string text;
        std::string html;
    };
    const std::string yellowOnRed = "<span style=\"color:#ffff55;background:#aa0000\">";
    const Case cases[] = {
        {"plain lines, in the page's own colour", "one\ntwo\n", "one\ntwo\n"},
        {"an escaped tilde and a lone one", "a~~b ~G\n", "a~b ~G\n"},
        {"a colour change, carried to the next line", "x~4Ey\nz\n", "x" + yellowOnRed + "y\nz</span>\n"},
        {"back to the starting colour", "a~4Eb~1Fc\nd\n", "a" + yellowOnRed + "b</span>c\nd\n"},
        {"only the colour that differs", "a~1Eb~4Fc\n",
         "a<span style=\"color:#ffff55\">b</span><span style=\"background:#aa0000\">c</span>\n"},
        {"blinking is no other colour here", "a~9Fb~1Fc\n", "abc\n"},
        {"a colour that ends with its line's text", "~4Ex\n~1Fy\n", yellowOnRed + "x</span>\ny\n"},
        {"an empty line between ends the span", "~4Ex\n\ny\n",
         yellowOnRed + "x</span>\n\n" + yellowOnRed + "y</span>\n"},
        {"a label's anchor, once for each name", "~#1a ~#1b\n", "<a id=\"label-1\"></a>a b\n"},
        {"a label named by a byte that is no letter", "~#!x\n", "<a id=\"label-x21\"></a>x\n"},
        {"commands show nothing, their brace texts neither", "a~/X{rm -rf /}b~/H{Title}c~/Qd~/{find}e\n", "abcde\n"},
        {"hidden text keeps its columns", "a~/Osecret~/Nb\n", "a      b\n"},
        {"the page's markup characters are text", "<script>&\"x\"</script>\n",
         "&lt;script&gt;&amp;&quot;x&quot;&lt;/script&gt;\n"},
        {"CP437 glyphs in UTF-8", "\xDA\xC4\xBF \x01\n", "\u250C\u2500\u2510 \u263A\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(textHtml(c.text), c.html) << c.name;
}

TEST(HtmlPage, TheTemplateTakesEachValueOnce) {
    WebBundle bundle;
    bundle.script = "let s = '</script>'; /* @@TITLE@@ */";
    bundle.page = "<title>@@TITLE@@</title>@@UNKNOWN@@<x src=\"@@DOCUMENT@@\"><script>@@SCRIPT@@</script>@@";
    auto image = test::makeImage("@@SCRIPT@@ <b>\n", "A <b>bold</b> @@TEXT@@ title");
    const std::vector<uint8_t> file = test::imageFile("@@SCRIPT@@ <b>\n");
    const std::string page = htmlPage(bundle, *image, file);
    EXPECT_NE(page.find("<title>A &lt;b&gt;bold&lt;/b&gt; @@TEXT@@ title</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("@@UNKNOWN@@"), std::string::npos) << "an unknown name stays as it was";
    EXPECT_NE(page.find("<x src=\"data:application/octet-stream;base64,"), std::string::npos);
    // The script's own "</script" cannot end the element early, and what was
    // put in is not searched again for names.
    EXPECT_NE(page.find("<script>let s = '<\\/script>'; /* @@TITLE@@ */</script>@@"), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>"), std::string::npos) << page;
}

TEST(HtmlPage, TheDocumentTravelsWhole) {
    WebBundle bundle{"", "@@DOCUMENT@@"};
    const std::vector<uint8_t> file = test::imageFile("abc\n");
    auto image = test::makeImage("abc\n");
    const std::string page = htmlPage(bundle, *image, file);
    const std::string prefix = "data:application/octet-stream;base64,";
    ASSERT_EQ(page.substr(0, prefix.size()), prefix);
    const std::string b64 = page.substr(prefix.size());
    EXPECT_EQ(b64.size(), (file.size() + 2) / 3 * 4);
    // Decoded back, the image file's bytes.
    std::vector<uint8_t> back;
    uint32_t acc = 0;
    int bits = 0;
    for (char ch : b64) {
        if (ch == '=') break;
        const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        acc = acc << 6 | static_cast<uint32_t>(digits.find(ch));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            back.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    EXPECT_EQ(back, file);
}

}  // namespace
}  // namespace selfdoc
