// The tour (examples/tour.txt) as a reader meets it: the first page's footer
// offers what works there, and each function key's jump shows its section
// with the title naming it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "export/document_check.h"
#include "image/cp437_text.h"
#include "support/fixtures.h"

namespace selfdoc {
namespace {

using test::ScriptedViewer;
namespace keys = test::keys;

std::string tourText() {
    std::ifstream f(SELFDOC_TOUR_TEXT, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    const std::string utf8 = s.str();
    std::vector<uint8_t> out(utf8.size());
    const Cp437Conversion c = utf8ToCp437({reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()}, out);
    EXPECT_TRUE(c.ok) << "line " << c.line << ", column " << c.column;
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c.length));
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first);
}

TEST(Tour, TheMenuPageOffersOnlyTheKeysThatWorkThere) {
    const std::string text = tourText();
    ScriptedViewer v(text);
    for (KeyEvent k : {keys::pageDown, keys::down, keys::end, KeyEvent{0x21, 'f'}, KeyEvent{0x31, 'n'}})
        v.pc->pushKey(k);  // none of them is taken in menu mode
    v.run();
    EXPECT_EQ(v.viewer->state.topLine, 0);
    EXPECT_EQ(trimmed(v.row(24).substr(0, 63)), "Esc=Quit,F1-F10=Sections");
    EXPECT_EQ(trimmed(v.row(0)), "A tour of selfdoc");
}

TEST(Tour, EachSectionKeyShowsThatSectionUnderItsTitle) {
    const std::string text = tourText();
    // The sections as the text names them: "~#n ~/R~/F{...}~/H{A tour of selfdoc: NAME}".
    const std::regex header(R"(\r?\n~#(\d) ~/R(?:~/F\{[^}]*\})?~/H\{([^}]*)\})");
    int sections = 0;
    for (std::sregex_iterator m(text.begin(), text.end(), header), end; m != end; ++m, ++sections) {
        const int digit = (*m)[1].str()[0] - '0';
        const std::string title = (*m)[2];
        ScriptedViewer v(text);
        v.pc->pushKey(keys::f(digit == 0 ? 10 : digit));
        // The section on scrolling starts to scroll by itself as soon as it
        // is shown: a key without a meaning stops it.
        const bool scrolls = title.ends_with("Scrolling by itself");
        if (scrolls) v.pc->pushKey(KeyEvent{0x2D, 'x'});
        int16_t shownAt = 0;
        v.pushCppAction([&](ScriptedPc& pc) {
            std::string bar;
            for (int c = 0; c < 80; ++c) bar += static_cast<char>(pc.screen().at(0, c).character);
            EXPECT_EQ(trimmed(bar), title) << "F" << digit;
            shownAt = v.viewer->state.topLine;
        });
        v.pc->pushKey(keys::down);  // the keys the section's footer names work there
        // The section on commands keeps its command just below its page:
        // Down brings it into view, and it runs (and a key goes back to the top).
        const bool runs = title.ends_with("Running a command");
        v.viewer->commandPolicy = CommandPolicy::Run;
        v.run();
        EXPECT_GT(shownAt, 0) << "F" << digit;
        EXPECT_EQ(v.pc->executions().size(), runs ? 1u : 0u) << "F" << digit;
        if (runs) continue;
        EXPECT_EQ(v.viewer->state.topLine, shownAt + 1) << "F" << digit;
        EXPECT_NE(v.row(24).find("F=Find"), std::string::npos) << "F" << digit << ": the section's footer";
    }
    EXPECT_EQ(sections, 10);
}

// The tour is what the project tells authors to write: selfdoc-make's check
// finds nothing in it.
TEST(Tour, PassesTheMarkupCheck) {
    auto image = test::makeImage(tourText(), "A tour of selfdoc");
    for (const MarkupWarning& w : checkMarkup(*image))
        ADD_FAILURE() << "line " << w.line << ", column " << w.column << ": " << w.what;
}

}  // namespace
}  // namespace selfdoc
