// The markup an author rarely means, told with its place before a reader
// meets it; and nothing told where the markup does what it seems to.
#include "export/document_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"

namespace selfdoc {
namespace {

using test::ScriptedViewer;
namespace keys = test::keys;

// Lines of filler, so that markup lies past the first page or a label's.
std::string filler(int lines) {
    // Each filler line ends in a newline, so text added after `lines` of them starts at column 1
    // of line `lines` + 1.
    std::string s;
    for (int k = 0; k < lines; ++k) s += "text\n";
    return s;
}

// One expected warning, with line and column counted from 1. A case that lists none demands that
// the check stays silent.
struct Told {
    int line, column;
    std::string begins;  // the start of what is said
};

TEST(MarkupCheck, TellsWhatAnAuthorRarelyMeansWithItsPlace) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Told> told;
    };
    const std::string later = filler(30);
    const Case cases[] = {
        {"a footer the status row cuts",
         later + "~/F{" + std::string(64, 'f') + "}\n",
         {{31, 1, "the footer set here is longer than the 63"}}},
        {"a footer that fits", later + "~/F{" + std::string(63, 'f') + "}\n", {}},
        {"a title the bar cuts",
         later + "x~/H{" + std::string(81, 't') + "}\n",
         {{31, 2, "the title set here is longer than the 80"}}},
        {"a title that fits", later + "~/H{" + std::string(80, 't') + "}\n", {}},
        {"menu mode set and cleared on one page",
         later + "~/P menu\n" + filler(21) + "~/R\n",
         {{31, 1, "menu mode set here is cleared by the ~/R on line 53"}}},
        {"menu mode cleared on the next page", later + "~/P menu\n" + filler(22) + "~/R\n", {}},
        {"menu mode cleared before it is set", later + "~/R ~/P\n", {}},
        {"a command on the first page", "intro\n~/X{ls}\n", {{2, 1, "this command runs as soon as it is drawn"}}},
        {"a command on a label's page",
         later + "~#3 section\n" + filler(5) + "  ~/X{ls}\n",
         {{37, 3, "this command runs as soon as it is drawn"}}},
        {"a command a reader scrolls to", later + "~/X{ls}\n", {}},
        {"a command past the first view of its line",
         "~#4\n" + later + std::string(85, '.') + "~/X{ls}\n",
         {{32, 86, "markup past the line's 80th character"}}},
        {"markup past the 80th character",
         later + std::string(85, 'a') + "~4Eb ~1F\n",
         {{31, 86, "markup past the line's 80th character"}}},
        {"a label past the 80th character (a jump finds it)", later + std::string(85, 'a') + "~#2\n", {}},
        {"markup after markup that shows nothing", later + std::string(70, 'a') + "~4E~1F~4E~1F~4E~1F~4E~1F\n", {}},
        {"a jump to no label",
         later + "~/5 and ~/6\n~#6\n",
         {{31, 1, "~/5 jumps to label 5, which the document does not have"}}},
        {"a command that never runs",
         later + "~/X{" + std::string(124, 'c') + "}\n",
         {{31, 1, "this command never runs: "}}},
    };
    for (const Case& c : cases) {
        auto image = test::makeImage(c.text);
        const std::vector<MarkupWarning> got = checkMarkup(*image);
        // The sizes must match before the loop indexes both lists, so a mismatch ends the test
        // here and prints the first warning, if there is one.
        ASSERT_EQ(got.size(), c.told.size()) << c.name << (got.empty() ? "" : ": " + got[0].what);
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].line, c.told[k].line) << c.name;
            EXPECT_EQ(got[k].column, c.told[k].column) << c.name;
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test and the rest of the message may vary.
            EXPECT_EQ(got[k].what.rfind(c.told[k].begins, 0), 0u) << c.name << ": " << got[k].what;
        }
    }
}

// Markup whose bytes the viewer reads and shows nothing for: each told at its
// tilde with what is lost, and each drawn by the viewer just so (the row the
// scripted PC shows, the 8086 viewer's beside it). Markup that shows what it
// seems to is told nothing.
TEST(MarkupCheck, TellsOfMarkupThatEatsText) {
    struct Case {
        std::string line;   // the document's first line
        std::string shows;  // the row the viewer draws for it (empty: not on the screen)
        int column;         // of the warning; 0 for none
        std::string begins;
    };
    const Case cases[] = {
        {"a ~/Hno brace", "a o brace ", 3, "~/H without { blanks the title, and the n after it is lost"},
        {"a ~/Fno", "a o ", 3, "~/F without { blanks the footer, and the n after it is lost"},
        {"a ~/Xno", "a o ", 3, "~/X without { runs no command and goes to the top, and the n after it is lost"},
        {"a ~/H", "a  ", 3, "~/H without { blanks the title"},
        {"a ~/Y b", "a  b ", 3, "~/Y is no command"},
        {"a ~/q b", "a  b ", 3, "~/q is no command"},
        {"a ~/~b", "a b ", 3, "~/~ is no command"},
        {"a ~/", "a  ", 3, "~/ at the line's end is no command"},
        {"a ~/H{unclosed title", "a  ", 3,
         "~/H{ has no } on its line: the rest of the line, \"unclosed title\", becomes the title and is not shown"},
        {"a ~/F{no end", "a  ", 3, "~/F{ has no } on its line: the rest of the line, \"no end\", becomes the footer"},
        // Drawn from another line: the search moves the view (below).
        {"a ~/{ d", "", 3, "~/{ has no } on its line: the rest of the line, \" d\", is searched for"},
        {"a ~/F{", "a  ", 3, "~/F{ has no } on its line"},
        {"~{x", "{x ", 1, "~{ shows only the {: the tilde is lost"},
        {"a ~4x", "a 4x ", 3, "~4 before x, which is no hex digit, shows only 4x: the tilde is lost"},
        {"a ~4", "a 4 ", 3, "~4 at the line's end shows only the 4: the tilde is lost"},
        {"a ~#", "a  ", 3, "~# at the line's end names no label: it shows nothing"},
        {"a ~#hb", "a b ", 3, "~#h is a label no key or command jumps to"},
        {"a ~#~b", "a b ", 3, "~#~ is a label no key or command jumps to"},
        // What shows as written, or does what it says.
        {"a ~~ b ~x ~", "a ~ b ~x ~ ", 0, ""},
        {"a ~4Eb ~#1c", "a b c ", 0, ""},
        {"a ~/H{t} ~/F{} ~/N~/Rb", "a   b ", 0, ""},
    };
    for (const Case& c : cases) {
        const std::string text = c.line + "\nlast\n";
        ScriptedViewer v(text);
        v.run();
        if (!c.shows.empty()) {
            EXPECT_EQ(v.row(1).substr(0, c.shows.size()), c.shows) << c.line;
        }
        const std::vector<MarkupWarning> got = checkMarkup(*test::makeImage(text));
        ASSERT_EQ(got.size(), c.column == 0 ? 0u : 1u) << c.line << (got.empty() ? "" : ": " + got[0].what);
        if (got.empty()) continue;
        EXPECT_EQ(got[0].line, 1) << c.line;
        EXPECT_EQ(got[0].column, c.column) << c.line;
        EXPECT_EQ(got[0].what.rfind(c.begins, 0), 0u) << c.line << ": " << got[0].what;
    }
    ScriptedViewer search("a ~/{ d\nlast\n");
    search.run();
    const InputField& field = search.viewer->searchText;
    EXPECT_EQ(std::string(field.text.begin(), field.text.begin() + field.length()), " D")
        << "the rest of the line, in capitals as the search keeps it";
}

// A "~~" shows a tilde; a view that begins at its second tilde (a multiple
// of 20 columns in, or a label's column) reads markup there, which is told
// with what it does. Each view is the viewer's own.
TEST(MarkupCheck, TellsOfADoubledTildeAViewSplits) {
    const std::string dots(59, '.');
    // Three Rights: a view from column 61.
    ScriptedViewer colour(dots + "~~4Eb\n");
    colour.pc->pushKeys({keys::right, keys::right, keys::right});
    colour.run();
    EXPECT_EQ(colour.row(1).substr(0, 2), "b ");
    EXPECT_EQ(colour.attrs(1, 0, 1), "4E");
    std::vector<MarkupWarning> got = checkMarkup(*colour.image);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].column, 61);
    EXPECT_EQ(got[0].what,
              "a view from column 61 begins at the second tilde of this ~~ and reads ~4E: the colour from there on");

    // F1: the label's column, 5, is the view's.
    const std::string labelled = "abcd~#1\n" + std::string(3, '.') + "~~/Q\n";
    ScriptedViewer quit(labelled);
    quit.pc->pushKey(keys::f(1));
    quit.runToEnd();
    EXPECT_TRUE(quit.pc->terminated());
    got = checkMarkup(*quit.image);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].line, 2);
    EXPECT_EQ(got[0].column, 5);
    EXPECT_EQ(got[0].what, "a view from column 5 begins at the second tilde of this ~~ and reads ~/Q: quit");

    // No view begins at column 60 or 62.
    EXPECT_TRUE(
        checkMarkup(*test::makeImage(std::string(58, '.') + "~~/Q\n" + std::string(60, '.') + "~~/Q\n")).empty());
}

}  // namespace
}  // namespace selfdoc
