// What --info finds in a document: labels as the function keys find them,
// and every command as drawing meets it.
#include "app/document_info.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace selfdoc {
namespace {

// Checks the label list, the command list and the written report that are made from a document.
// The tests share this one string, and their expected numbers count its line breaks and bytes, so
// an edit here shifts them. Lines and columns are counted from 1.
const std::string fixture =
    "~/H{Title ~1F}intro ~~/X not a command, ~~#1 not a label\n"  // line 1
    "~#1 first ~#2 second\n"                                      // line 2
    "~#~#3 one label, ~/5 and ~/{find me}\n"                      // line 3
    + std::string(100, '.') + "~/X{echo far \x1B[2J}\n"           // line 4: beyond column 80
    "~/X without braces ~/Q ~/z\n"                                // line 5
    "~/F{unterminated footer\n"                                   // line 6
    "last ~#0\n";                                                 // line 7

TEST(DocumentInfo, FindsLabelsWhereTheFunctionKeysDo) {
    auto image = test::makeImage(fixture);
    std::vector<LabelPlace> labels = findLabels(*image);
    std::vector<std::tuple<char, int, int>> got;
    for (const LabelPlace& l : labels) got.emplace_back(static_cast<char>(l.name), l.line, l.column);
    EXPECT_EQ(got, (std::vector<std::tuple<char, int, int>>{{'1', 2, 1}, {'2', 2, 11}, {'3', 3, 3}, {'0', 7, 6}}));
}

TEST(DocumentInfo, FindsEveryCommandWithItsLine) {
    auto image = test::makeImage(fixture);
    std::vector<std::tuple<char, int, std::string>> got;
    for (const CommandPlace& c : findCommands(*image))
        got.emplace_back(static_cast<char>(c.letter), c.line, std::string(c.text.begin(), c.text.end()));
    // A command without braces has an empty text, and one without a closing brace takes the rest
    // of its line. The ~1F inside the title stays as written, and ~/z is not listed.
    EXPECT_EQ(got, (std::vector<std::tuple<char, int, std::string>>{{'H', 1, "Title ~1F"},
                                                                    {'5', 3, ""},
                                                                    {'{', 3, "find me"},
                                                                    {'X', 4, "echo far \x1B[2J"},
                                                                    {'X', 5, ""},
                                                                    {'Q', 5, ""},
                                                                    {'F', 6, "unterminated footer"}}));
}

TEST(DocumentInfo, ReportShowsControlCodesAsGlyphs) {
    auto image = test::makeImage(fixture, "My title", 0x4E);
    std::string report = describeDocument(*image);
    EXPECT_NE(report.find("title: My title\n"), std::string::npos) << report;
    EXPECT_NE(report.find("starting colour: 4E\n"), std::string::npos);
    EXPECT_NE(report.find("lines\n"), std::string::npos);
    EXPECT_NE(report.find("  ~#3  line 3, column 3  (F3)\n"), std::string::npos) << report;
    // A hundred dots come before the tilde, hence column 101. The escape byte 0x1B is shown as a
    // left arrow.
    EXPECT_NE(report.find("  line 4, column 101: ~/X{echo far \u2190[2J}  run a command\n"), std::string::npos)
        << "the escape byte cannot reach the terminal: " << report;
    EXPECT_EQ(report.find('\x1B'), std::string::npos);
    EXPECT_NE(report.find("  line 5, column 1: ~/X  go to the top (no command given)\n"), std::string::npos);
    EXPECT_NE(report.find("programs it runs: 1\n"), std::string::npos);
}

}  // namespace
}  // namespace selfdoc
