// Self-displaying HTML: the document's text as HTML, the viewer's first
// screen as HTML, and the page the template makes of them. The text is a
// stranger's: nothing in it may become markup of the page.
#include "export/html_page.h"
#include "export/html_text.h"
#include "export/viewer_screen.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/fixtures.h"

namespace selfdoc {
namespace {

// Puts the text through documentTextHtml and takes off the pre element around it, so that a case
// lists just what stands inside. The default attribute 1F is the starting colour against which the
// cases' colour changes are measured.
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
    // Both halves of ~4E differ from the starting 1F: the low one, E, gives the yellow text and
    // the high one, 4, the red background, so the span names the two. With ~1E just the text
    // colour would be written, with ~4F just the background.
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

// A screen in the document's colours (1F), with a title bar and a status
// row in 70 as the viewer draws them.
TextScreen barredScreen() {
    TextScreen screen;
    // The fill comes first because it writes whole cells: after the bars it would put them back to
    // 1F.
    screen.fill(Cell{' ', 0x1F});
    for (int c = 0; c < screenColumns; ++c) {
        screen.at(0, c).attribute = 0x70;
        screen.at(24, c).attribute = 0x70;
    }
    return screen;
}

// Writes one cell for each byte from col rightwards and neither wraps nor clips, so the text must
// fit the row: three characters at column 77 fill 77 to 79. The cast keeps bytes above 7F from
// turning negative where char is signed.
void put(TextScreen& screen, int row, int col, std::string_view text, uint8_t attr) {
    for (char ch : text) screen.at(row, col++) = Cell{static_cast<uint8_t>(ch), attr};
}

// The rows of the first screen's HTML, each as written inside its <div>.
std::vector<std::string> rowsOf(const ScreenHtml& screen) {
    const std::string open = "<div slot=\"screen\" class=\"selfdoc-screen\">";
    EXPECT_EQ(screen.html.substr(0, open.size()), open);
    std::vector<std::string> rows;
    // The shortest match ends at the first closing div, which works because a row holds spans and
    // i elements but no div. The whole match is kept, so that a case can check the class on the
    // row's own tag as well.
    const std::regex row("<div( class=\"[^\"]*\")?>(.*?)</div>");
    // Held in a variable since the regex iterators point into this string for the whole loop; a
    // temporary would be gone by the first step.
    const std::string inside = screen.html.substr(open.size());
    for (auto it = std::sregex_iterator(inside.begin(), inside.end(), row); it != std::sregex_iterator(); ++it)
        rows.push_back(it->str());
    EXPECT_EQ(rows.size(), static_cast<size_t>(screenRows)) << screen.html;
    return rows;
}

// Every page escapes text the one way: the five characters that mean
// something to HTML as references, any other byte of UTF-8 as it is.
TEST(HtmlText, EscapesTheFiveAndKeepsTheRest) {
    const std::array<std::array<std::string, 2>, 3> cases = {{
        {"plain", "plain"},
        {"<a href='x' title=\"&\">", "&lt;a href=&#39;x&#39; title=&quot;&amp;&quot;&gt;"},
        {"caf\u00E9 \u2554\u2550", "caf\u00E9 \u2554\u2550"},
    }};
    for (const auto& [text, html] : cases) EXPECT_EQ(htmlText(text), html) << text;
    std::string out;
    for (const char32_t c : {U'\'', U'<', U'\u2554', U'"', U'&', U'>'}) appendHtml(out, c);
    EXPECT_EQ(out, "&#39;&lt;\u2554&quot;&amp;&gt;");
    // Raw bytes take one step more: they become code page 437's glyphs, 01 giving U+263A and C9
    // giving U+2554, and the markup characters among them are still escaped.
    const uint8_t bytes[] = {'<', 0x01, '\'', 0xC9};
    EXPECT_EQ(htmlGlyphs(bytes), "&lt;\u263A&#39;\u2554");
}

// Each case writes its text on a fresh barred screen and compares that row's HTML. Colours count
// relative to the screen's 1F: CF has text colour 15 like the screen, so its span gets b4 for the
// background and k for the blink bit, but no f15. Blanks that end a row in the row's own colours
// are dropped except in the last row, where "Esc=Quit" is followed by 72 of them to make 80
// columns.
TEST(HtmlPage, TheFirstScreenAsTheElementDrawsIt) {
    struct Case {
        const char* name;
        int row;
        std::string text;
        uint8_t attr;
        int col = 0;
        std::string html;
    };
    const Case cases[] = {
        {"the page's markup characters are text", 2, "<b>&amp;'\"", 0x1F, 0,
         "<div>&lt;b&gt;&amp;amp;&#39;&quot;</div>"},
        {"a span where the colour differs, none when it comes back", 3, "x~", 0x1E, 2,
         "<div>  <span class=\"f14\">x~</span></div>"},
        {"only the colours that differ, and k for blinking", 4, "ab", 0xCF, 1,
         "<div> <span class=\"b4 k\">ab</span></div>"},
        {"blanks in another colour stay", 5, "  ", 0x4F, 10,
         "<div>" + std::string(10, ' ') + "<span class=\"b4\">  </span></div>"},
        {"a row whose last cell is in other colours takes them", 6, "end", 0x70, 77,
         "<div class=\"f0 b7\"><span class=\"f15 b1\">" + std::string(77, ' ') + "</span>end</div>"},
        {"glyphs beyond ASCII hold a cell each, emoji in text form", 7, "\xC9\xCD\x01\x00", 0x1F, 0,
         "<div><i>\u2554</i><i>\u2550</i><i>\u263A\uFE0E</i></div>"},
        {"the title bar's blanks at its end are left out", 0, "Title", 0x70, 0, "<div class=\"f0 b7\">Title</div>"},
        {"the last row keeps its whole width", 24, "Esc=Quit", 0x70, 0,
         "<div class=\"f0 b7\">Esc=Quit" + std::string(72, ' ') + "</div>"},
    };
    for (const Case& c : cases) {
        TextScreen screen = barredScreen();
        put(screen, c.row, c.col, c.text, c.attr);
        const ScreenHtml html = firstScreenHtml(screen);
        const std::vector<std::string> rows = rowsOf(html);
        // ASSERT, since the next lines index into rows and a wrong count could put the index past
        // the end.
        ASSERT_EQ(rows.size(), static_cast<size_t>(screenRows)) << c.name;
        EXPECT_EQ(rows[static_cast<size_t>(c.row)], c.html) << c.name;
        EXPECT_EQ(rows[1], "<div></div>") << c.name << ": a row of blanks in the screen's colours";
    }
}

TEST(HtmlPage, TheFirstScreensColoursAreThoseItUses) {
    TextScreen screen = barredScreen();
    put(screen, 3, 0, "yellow", 0x1E);
    // The first rule stands for 1F, and classes follow for what departs from it: f0 and b7 from
    // the two bars, f14 from the yellow word. The word's background is the screen's own and gets
    // no class.
    EXPECT_EQ(firstScreenHtml(screen).style,
              ".selfdoc-screen>div{color:#fff;background:#00a} .selfdoc-screen .f0{color:#000} "
              ".selfdoc-screen .f14{color:#ff5} .selfdoc-screen .b7{background:#aaa}");
    // The screen's colours are those most rows end in: here the bars'.
    for (int r = 1; r < 13; ++r) put(screen, r, 79, " ", 0x70);
    // Twelve rows now end in 70, and with the two bars that makes 14 of 25 against 11 ending in
    // 1F. So 70 becomes the screen's colour, and the title bar, blank and in that colour, needs
    // neither class nor content.
    EXPECT_EQ(rowsOf(firstScreenHtml(screen))[0], "<div></div>");
    EXPECT_EQ(firstScreenHtml(screen).style.substr(0, 47), ".selfdoc-screen>div{color:#000;background:#aaa}");
}

TEST(HtmlPage, ThePageCarriesItsViewersFirstScreenUnlessLeftOut) {
    const WebBundle bundle{"", "@@SCREEN_STYLE@@|@@SCREEN@@"};
    const std::string text = "one ~/X{echo hi}\ntwo\n";
    auto image = test::makeImage(text);
    const std::vector<uint8_t> file = test::imageFile(text);
    // The expected screen comes from the exporter's own functions, so the next check is about the
    // two places being filled, not about the HTML itself.
    const ScreenHtml first = firstScreenHtml(*pageFirstScreen(*image));
    EXPECT_EQ(htmlPage(bundle, *image, file), first.style + "|" + first.html);
    EXPECT_NE(first.html.find("Commands do not run here"), std::string::npos) << "as the page's viewer shows it";
    EXPECT_EQ(htmlPage(bundle, *image, file, HtmlPageOptions{.firstScreen = false, .codePage = {}}), "|");
    // A document that ends before its viewer waits: the page as without.
    auto quitting = test::makeImage("bye ~/Q\n");
    EXPECT_EQ(htmlPage(bundle, *quitting, test::imageFile("bye ~/Q\n")), "|");
}

// A document written for code page 866: its page's title, text, first
// screen and the element's codepage attribute are in Cyrillic letters;
// the same bytes in code page 437 are its box drawing and Latin letters.
TEST(HtmlPage, ThePageIsInItsCodePagesLetters) {
    const WebBundle bundle{"", "@@TITLE@@|@@CODEPAGE@@|@@TEXT@@|@@SCREEN@@"};
    // "Привет, мир" and the title "Русский", in code page 866's bytes.
    const std::string text = "\x8f\xe0\xa8\xa2\xa5\xe2, \xac\xa8\xe0\n";
    const std::string title = "\x90\xe3\xe1\xe1\xaa\xa8\xa9";
    auto image = test::makeImage(text, title);
    const std::vector<uint8_t> file = test::imageFile(text, title);
    // The image is the same in both halves of this test; the code page in the options decides the
    // letters. Byte 8F is П in 866 and Å in 437, which is used when no options are given.
    const std::string cyrillic =
        htmlPage(bundle, *image, file, {.firstScreen = true, .codePage = *CodePage::numbered(866)});
    EXPECT_EQ(cyrillic.substr(0, cyrillic.find("|<pre")), "Русский|866") << cyrillic;
    EXPECT_NE(cyrillic.find("<pre class=\"selfdoc-text\">Привет, мир\n</pre>"), std::string::npos) << cyrillic;
    EXPECT_NE(cyrillic.find("<i>П</i><i>р</i><i>и</i><i>в</i><i>е</i><i>т</i>, <i>м</i><i>и</i><i>р</i>"),
              std::string::npos)
        << "each letter beyond ASCII a cell of its own on the first screen: " << cyrillic;
    const std::string pc = htmlPage(bundle, *image, file);
    EXPECT_EQ(pc.substr(0, pc.find("|<pre")), "Éπßß¬¿⌐|437") << pc;
    EXPECT_NE(pc.find(">Åα¿óÑΓ, ¼¿α\n</pre>"), std::string::npos) << pc;
}

TEST(HtmlPage, TheTemplateTakesEachValueOnce) {
    WebBundle bundle;
    bundle.script = "let s = '</script>'; /* @@TITLE@@ */";
    bundle.page = "<title>@@TITLE@@</title>@@UNKNOWN@@<x src=\"@@DOCUMENT@@\"><script>@@SCRIPT@@</script>@@";
    // The title and the script hold names of places themselves, and the page ends in a lone @@, so
    // the test shows that names inside a value are not filled and that marks which form no name
    // stay.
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
    // Base64 writes 4 characters for each group of up to 3 bytes: 4 bytes give (4 + 2) / 3 * 4 =
    // 8, padding included.
    EXPECT_EQ(b64.size(), (file.size() + 2) / 3 * 4);
    // Decoded back, the image file's bytes.
    std::vector<uint8_t> back;
    uint32_t acc = 0;
    int bits = 0;
    for (char ch : b64) {
        if (ch == '=') break;
        const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // A digit's place in the alphabet is its value. Old bits run out at the top of acc, which
        // is unsigned, so this does no harm: at most 12 bits are waiting at a time.
        acc = acc << 6 | static_cast<uint32_t>(digits.find(ch));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // For "YW" acc is 24 << 6 | 22 = 1558 with 12 bits; 1558 >> 4 = 97, the letter a, and
            // 4 bits wait for the next digit. The cast drops the bits of bytes already taken.
            back.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    EXPECT_EQ(back, file);
}

}  // namespace
}  // namespace selfdoc
