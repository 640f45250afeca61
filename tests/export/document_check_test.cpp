// The markup an author rarely means, told with its place before a reader
// meets it; and nothing told where the markup does what it seems to.
#include "export/document_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"

namespace selfdoc {
namespace {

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

}  // namespace
}  // namespace selfdoc
