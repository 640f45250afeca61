// What --info finds in a document: labels as the function keys find them,
// and every command as drawing meets it.
#include "export/document_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "export/export_text.h"
#include "platform/still_pc.h"
#include "screen/screen.h"
#include "support/fixtures.h"

namespace selfdoc {
namespace {

const std::string fixture =
    "~/H{Title ~1F}intro ~~/X not a command, ~~#1 not a label\n"  // line 1
    "~#1 first ~#2 second\n"                                      // line 2
    "~#~#3 one label, ~/5 and ~/{find me}\n"                      // line 3
    + std::string(100, '.') +
    "~/X{echo far \x1B[2J}\n"       // line 4: beyond column 80
    "~/X without braces ~/Q ~/z\n"  // line 5
    "~/F{unterminated footer\n"     // line 6
    "last ~#0\n";                   // line 7

TEST(DocumentInfo, FindsLabelsWhereTheFunctionKeysDo) {
    auto image = test::makeImage(fixture);
    std::vector<LabelPlace> labels = findLabels(*image);
    std::vector<std::tuple<char, int, int>> got;
    for (const LabelPlace& l : labels) got.emplace_back(static_cast<char>(l.name), l.line, l.column);
    EXPECT_EQ(got, (std::vector<std::tuple<char, int, int>>{{'1', 2, 1}, {'2', 2, 11}, {'3', 3, 3}, {'0', 7, 6}}));
}

// Label 0 is F10's, 1-9 are F1-F9's, any other a jump's alone.
TEST(DocumentInfo, NamesTheFunctionKeyOfEachLabel) {
    // Each label takes three characters and a space, which gives columns 1, 5, 9 and 13.
    auto image = test::makeImage("~#0 ~#1 ~#9 ~#a\n");
    const std::string report = describeDocument(*image, true);
    // Each expected string ends in a newline, so the one for ~#a also proves that no key is named
    // after its column.
    for (const char* line : {"~#0  line 1, column 1  (F10)\n", "~#1  line 1, column 5  (F1)\n",
                             "~#9  line 1, column 9  (F9)\n", "~#a  line 1, column 13\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line << report;
    const std::string json = describeDocumentJson(*image, 0, false);
    // A label without a function key still carries the "key" field, as null, so a program reading
    // the JSON finds the same fields for each label.
    for (const char* label : {"{\"label\": \"0\", \"key\": \"F10\"", "{\"label\": \"1\", \"key\": \"F1\"",
                              "{\"label\": \"9\", \"key\": \"F9\"", "{\"label\": \"a\", \"key\": null"})
        EXPECT_NE(json.find(label), std::string::npos) << label << json;
}

TEST(DocumentInfo, FindsEveryCommandWithItsLine) {
    auto image = test::makeImage(fixture);
    std::vector<std::tuple<char, int, std::string>> got;
    for (const CommandPlace& c : findCommands(*image))
        got.emplace_back(static_cast<char>(c.letter), c.line, std::string(c.text.begin(), c.text.end()));
    // Text in braces is kept as its raw bytes: the title still holds ~1F, and the escape byte
    // stays in the X command. A command without braces has empty text, and the unclosed footer
    // takes the rest of its line.
    EXPECT_EQ(got, (std::vector<std::tuple<char, int, std::string>>{{'H', 1, "Title ~1F"},
                                                                    {'5', 3, ""},
                                                                    {'{', 3, "find me"},
                                                                    {'X', 4, "echo far \x1B[2J"},
                                                                    {'X', 5, ""},
                                                                    {'Q', 5, ""},
                                                                    {'F', 6, "unterminated footer"}}));
}

TEST(DocumentInfo, ReportShowsControlCodesAsGlyphs) {
    // The title and colour given here come back in the report's first checks; the colour is
    // printed as two hex digits.
    auto image = test::makeImage(fixture, "My title", 0x4E);
    std::string report = describeDocument(*image);
    EXPECT_NE(report.find("title: My title\n"), std::string::npos) << report;
    EXPECT_NE(report.find("starting colour: 4E\n"), std::string::npos);
    EXPECT_NE(report.find("lines\n"), std::string::npos);
    EXPECT_NE(report.find("  ~#3  line 3, column 3  (F3)\n"), std::string::npos) << report;
    // The escape byte is expected as its code page 437 glyph, a left arrow. The bracket and the
    // letters after it stay as plain text.
    EXPECT_NE(report.find("  line 4, column 101: ~/X{echo far \u2190[2J}  never runs: it holds a control character\n"),
              std::string::npos)
        << "the escape byte cannot reach the terminal: " << report;
    // This looks through the whole report, so a raw escape byte from any part of it would fail
    // here, not just one from the command's own line.
    EXPECT_EQ(report.find('\x1B'), std::string::npos);
    EXPECT_NE(report.find("  line 5, column 1: ~/X  go to the top (no command given)\n"), std::string::npos);
    EXPECT_NE(report.find("programs it runs: 0\n"), std::string::npos) << "the one command never runs";
}

TEST(DocumentInfo, OffsetsAReaderCanReach) {
    // Labels at columns 35 and 1500 (offsets 34 and 1499).
    auto image = test::makeImage(std::string(34, '.') + "~#1\n" + std::string(1499, '.') + "~#2\n");
    // Offsets count from 0 and columns from 1, so a label at column 35 opens a view at offset 34.
    std::vector<int> offsets = reachableOffsets(*image);
    std::vector<int> expected;
    // From the left edge, Right moves 20 columns at a time and stops at 1020.
    for (int h = 0; h <= 1020; h += 20) expected.push_back(h);
    // Left from 34 gives 14, and Left again stops at 0 instead of going below it.
    for (int h : {14, 34, 54}) expected.push_back(h);  // Left and Right from label 1
    // Right from 54 goes on through 74 and 94 to 1014; the next step would be 1034 and is held to
    // 1020, which the first run already has.
    for (int h = 74; h < 1020; h += 20) expected.push_back(h);
    // A label's own column may lie past 1020, since that limit holds for Right alone. Right from
    // 1499 therefore comes back to 1020, while Left walks down by 20 to 19 and then to 0.
    for (int h = 1499; h > 0; h -= 20) expected.push_back(h);  // Left from label 2: 1479 ... 19
    // The runs interleave (0, 14, 19, 20, 34 and so on), and the result is compared in rising
    // order.
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(offsets, expected);
}

TEST(DocumentInfo, ListsCommandsOnlyAViewFromAnOffsetMeets) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::tuple<char, int, int, std::string>> commands;  // letter, line, column, text
    };
    const Case cases[] = {
        {"a jump to a label shows a line from the label's column, inside an escaped tilde",
         "Welcome. ~/1\n" + std::string(19, ' ') + "~#1\n" + std::string(18, 'x') + "~~/X{touch HIDDEN}\n",
         {{'1', 1, 10, ""}, {'X', 3, 20, "touch HIDDEN"}}},
        {"Right steps of 20 from 0 meet the second tilde at column 21",
         std::string(19, 'x') + "~~/Q\n",
         {{'Q', 1, 21, ""}}},
        {"no offset reaches column 12: nothing but an escaped tilde", std::string(10, 'x') + "~~/X{date}\n", {}},
        {"past the screen's width from every offset", std::string(1100, 'x') + "~/X{date}\n", {}},
        {"within the last view's 80 columns", std::string(1099, 'x') + "~/X{date}\n", {{'X', 1, 1100, "date"}}},
        {"a line end among the skipped bytes blanks the row",
         "ab\n" + std::string(20, 'y') + "~/Q\n",
         {{'Q', 2, 21, ""}}},
    };
    for (const Case& c : cases) {
        auto image = test::makeImage(c.text);
        std::vector<std::tuple<char, int, int, std::string>> got;
        for (const CommandPlace& p : findCommands(*image))
            got.emplace_back(static_cast<char>(p.letter), p.line, p.column, std::string(p.text.begin(), p.text.end()));
        EXPECT_EQ(got, c.commands) << c.name;
    }
    // The report must show the hidden command too, at its second tilde, since it runs when a
    // reader jumps to the label.
    auto image = test::makeImage(cases[0].text);
    EXPECT_NE(describeDocument(*image).find("  line 3, column 20: ~/X{touch HIDDEN}  run a command\n"),
              std::string::npos);
}

// --info --json: the same findings for programs, every string UTF-8 with
// the PC's glyphs (a control byte is its glyph, a quote and a backslash
// escaped), and the title's column when it is not centred.
TEST(DocumentInfo, TheReportAsJson) {
    // The text holds what JSON must escape, a quote and a backslash, and a control byte that
    // becomes a glyph. It also has a jump to a label the document lacks, which is still listed as
    // a jump. A command without braces has null for its text, which keeps it apart from one with
    // empty braces.
    auto image = test::makeImage("~#1 ~/X{echo \"a\\b\" \x01}\n~/5 ~#x ~/X\n", "Title", 0x4E);
    EXPECT_EQ(
        describeDocumentJson(*image, 1234, true),
        "{\n"
        "  \"title\": \"Title\",\n"
        "  \"titleColumn\": 0,\n"
        "  \"startingColour\": \"4E\",\n"
        "  \"textBytes\": 36,\n"
        "  \"lines\": 2,\n"
        "  \"codePage\": 437,\n"
        "  \"looksLike\": 437,\n"
        "  \"fileBytes\": 1234,\n"
        "  \"bound\": true,\n"
        "  \"archiveMember\": null,\n"
        "  \"labels\": [\n"
        "    {\"label\": \"1\", \"key\": \"F1\", \"line\": 1, \"column\": 1},\n"
        "    {\"label\": \"x\", \"key\": null, \"line\": 2, \"column\": 5}\n"
        "  ],\n"
        "  \"commands\": [\n"
        "    {\"letter\": \"X\", \"line\": 1, \"column\": 5, \"text\": \"echo \\\"a\\\\b\\\" \u263A\", \"does\": "
        "\"never runs: it holds a control character\", \"runsAProgram\": false},\n"
        "    {\"letter\": \"5\", \"line\": 2, \"column\": 1, \"text\": null, \"does\": \"jump to label ~#5\", "
        "\"runsAProgram\": false},\n"
        "    {\"letter\": \"X\", \"line\": 2, \"column\": 9, \"text\": null, \"does\": \"go to the top (no command "
        "given)\", \"runsAProgram\": false}\n"
        "  ],\n"
        "  \"programsItRuns\": 0\n"
        "}\n");
    // The opposite case: a command that does run is marked and counted, and a document without
    // labels gives an empty array on one line.
    auto raw = test::makeImage("~/X{ls}\n", "", 0x1F);
    const std::string json = describeDocumentJson(*raw, 0, false);
    EXPECT_NE(json.find("\"runsAProgram\": true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"programsItRuns\": 1"), std::string::npos) << json;
    EXPECT_NE(json.find("\"labels\": []"), std::string::npos) << json;
}

// Text in a code page's bytes, as a document written for it holds it.
std::string inCodePage(std::u32string_view text, int number) {
    // The page is dereferenced unchecked, so the number must be one that CodePage knows.
    const CodePage page = *CodePage::numbered(number);
    std::string bytes;
    // Characters below 0x80 keep their value; others are looked up in the page's upper half. That
    // result is dereferenced unchecked as well, so the text may use only characters the page has.
    // In 866, the first letter of the title becomes byte 0x90.
    for (char32_t c : text) bytes += static_cast<char>(c < 0x80 ? static_cast<uint8_t>(c) : *page.upperByteFor(c));
    return bytes;
}

// The report reads the bytes in the code page given, names it when it is
// not 437, and names the one the text looks like when that is neither 437
// nor the one read in, with the option that reads it so; --json carries both.
TEST(DocumentInfo, TheReportsNameTheCodePageReadInAndTheOneTheTextLooksLike) {
    const std::string russian = inCodePage(
        U"Это документ на русс"
        U"ком языке. ~#1 ~/X{echo Мир}\n",
        866);
    const std::string title = inCodePage(U"Русский", 866);
    // Shared by the two cases that read the Russian text in a page other than its own.
    const std::string looks866 = "text looks like code page 866 (Cyrillic); read it with --codepage 866\n";
    struct Case {
        const char* what;
        std::string text;
        int page;
        bool utf8;
        std::vector<std::string> present, absent;
    };
    // Read in 437, the title's bytes are the same but show other glyphs: 0x90 is É there. English
    // text brings no "looks like" line even when read in 866, and the "read in" line appears for
    // each page but 437.
    const Case cases[] = {
        {"Russian read in 437",
         russian,
         437,
         true,
         {"title: \u00c9\u03c0\u00df\u00df\u00ac\u00bf\u2310\n", looks866},
         {"read in:"}},
        {"Russian read in 866",
         russian,
         866,
         true,
         {"title: \u0420\u0443\u0441\u0441\u043a\u0438\u0439\n", "read in: code page 866 (Cyrillic)\n",
          "~/X{echo \u041c\u0438\u0440}  run a command\n"},
         {"looks like"}},
        {"the same without UTF-8",
         russian,
         866,
         false,
         {"title: Russkii\n", "~/X{echo Mir}  run a command\n"},
         {"looks like"}},
        {"Russian read in the other Cyrillic",
         russian,
         855,
         true,
         {"read in: code page 855 (Cyrillic)\n", looks866},
         {}},
        {"English read in 866",
         "Plain English, nothing more.\n",
         866,
         true,
         {"read in: code page 866 (Cyrillic)\n"},
         {"looks like"}},
        {"English read in 437", "Plain English, nothing more.\n", 437, true, {}, {"read in:", "looks like"}},
    };
    for (const Case& c : cases) {
        auto image = test::makeImage(c.text, title);
        const std::string report = describeDocument(*image, c.utf8, *CodePage::numbered(c.page));
        for (const std::string& line : c.present)
            EXPECT_NE(report.find(line), std::string::npos) << c.what << "\n" << report;
        for (const std::string& part : c.absent)
            EXPECT_EQ(report.find(part), std::string::npos) << c.what << "\n" << report;
        if (!c.utf8) {
            // The bytes are taken as unsigned, because a signed char of 0x80 or more would be
            // negative and pass the comparison. Without UTF-8, the Cyrillic must come out as Latin
            // letters.
            for (unsigned char b : report) ASSERT_LT(b, 0x80) << c.what << "\n" << report;
        }
    }

    auto image = test::makeImage(russian, title);
    const std::string json = describeDocumentJson(*image, 0, false, {}, *CodePage::numbered(866));
    for (const char* part : {"\"title\": \"\u0420\u0443\u0441\u0441\u043a\u0438\u0439\"", "\"codePage\": 866,",
                             "\"looksLike\": 866,", "\"text\": \"echo \u041c\u0438\u0440\""})
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
    // With no page given, the JSON reads the text in 437 but still says that it looks like 866.
    const std::string unasked = describeDocumentJson(*image, 0, false);
    EXPECT_NE(unasked.find("\"codePage\": 437,\n  \"looksLike\": 866,"), std::string::npos) << unasked;
}

// What a reader can meet, found the slow way: the offsets by pressing the
// keys (from the left edge and from each label's column, Left and Right
// until nothing new comes), and each line drawn whole from every one of them.
struct MetCommand {
    int line, column;
    char letter;
    bool braced;
    // The defaulted comparison gives std::set its order (line, then column, letter and braces) and
    // also the equality that comparing two sets needs.
    auto operator<=>(const MetCommand&) const = default;
};

// This is the yardstick for findCommands: it draws each line from each offset and gathers what the
// drawing reports. It takes the labels from findLabels, so an error there would reach both sides
// of the comparison.
std::set<MetCommand> commandsByEveryView(const DocumentImage& image) {
    std::set<int> offsets;
    std::vector<int> todo{0};
    for (const LabelPlace& l : findLabels(image)) todo.push_back(std::min(l.column - 1, 0x7FFF));
    while (!todo.empty()) {
        const int h = todo.back();
        todo.pop_back();
        // An offset seen before is not followed again. Since the steps stay between 0 and the
        // largest starting offset or 1020, the list runs dry and the loop ends.
        if (!offsets.insert(h).second) continue;
        todo.push_back(std::max(0, h - 20));
        todo.push_back(std::min(1020, h + 20));
    }
    // Only the commands matter here, so columns and glyphs are dropped. Constructs pile up over
    // all the lines and offsets, with many met more than once.
    class Met final : public LineSink {
    public:
        std::vector<Construct> met;
        void column(int) noexcept override {}
        void glyph(uint8_t, uint8_t, bool) noexcept override {}
        void commandMet(const Construct& c) noexcept override { met.push_back(c); }
    } sink;
    StillPc pc;
    ViewerContext viewer(pc, image);
    for (int line = 0; line < image.lineCount(); ++line) {
        const uint32_t start = image.lineStart(line);
        uint32_t end = start;
        while (image.byteAt(end) != '\r' && image.byteAt(end) != '\n') ++end;
        // An offset past the line's end is skipped, as drawing from it would start among the next
        // line's bytes. One that falls exactly on the end is still drawn.
        for (int h : offsets)
            if (start + static_cast<uint32_t>(h) <= end)
                (void)drawLine(viewer, start + static_cast<uint32_t>(h), sink, LineRules{80, CommandRule::PassOver});
    }
    std::set<MetCommand> commands;
    for (const Construct& c : sink.met) {
        // Drawing also reports constructs whose letter is no command, such as ~/z; these are left
        // out, as findCommands leaves them out.
        if (std::string_view("UDTZSBQONWXHFPR{0123456789").find(static_cast<char>(c.value)) == std::string_view::npos)
            continue;
        // letterAt is the place of the letter, and the tilde and the slash come just before it.
        const uint32_t tilde = c.letterAt - 2;
        // The line is looked up from the tilde, not taken from the line being drawn, because a
        // brace text can run over a lone CR and the drawing then meets commands of the next line.
        int line = 0;
        while (line + 1 < image.lineCount() && image.lineStart(line + 1) <= tilde) ++line;
        // The set keeps one entry for a command, however many offsets showed it.
        commands.insert(
            {line + 1, static_cast<int>(tilde - image.lineStart(line)) + 1, static_cast<char>(c.value), c.braced});
    }
    return commands;
}

TEST(DocumentInfo, CommandsAreThoseEveryViewMeets) {
    // Documents of the markup's bytes in every order: escaped tildes that
    // turn into commands from the next column, labels that open far views,
    // brace texts and commands that run over a lone CR into the next line,
    // lines longer than the views reach, label names that are line ends.
    const std::vector<std::string> pieces = {"~", "/",       "X",     "{",   "}",   "#",  "1",    "3",  "Q",  "D", "x",
                                             " ", "~/X{ls}", "~~/X{", "~#1", "~#3", "~/", "~#\r", "\r", "\n", "\n"};
    // The seed is fixed and the generator's raw numbers are used, so each run builds the same 300
    // documents and a failure can be repeated by its number.
    std::mt19937 random(20261224);
    for (int document = 0; document < 300; ++document) {
        std::string text;
        const int count = 20 + static_cast<int>(random() % 200);
        for (int k = 0; k < count; ++k) {
            // About one piece in sixteen is a run of up to 1199 dots, enough to push markup past
            // offset 1099, the last that scrolling from the left edge can show.
            if (random() % 16 == 0)
                text += std::string(random() % 1200, '.');
            else
                text += pieces[random() % pieces.size()];
        }
        auto image = test::makeImage(text);
        std::set<MetCommand> got;
        for (const CommandPlace& c : findCommands(*image))
            got.insert({c.line, c.column, static_cast<char>(c.letter), c.braced});
        const std::set<MetCommand> expected = commandsByEveryView(*image);
        ASSERT_EQ(got, expected) << "document " << document << ": " << text;
        // The shell count must equal the number of places with a braced X: a command met from
        // several offsets counts once, and a bare ~/X does not count.
        const int shell = static_cast<int>(std::count_if(
            expected.begin(), expected.end(), [](const MetCommand& c) { return c.letter == 'X' && c.braced; }));
        ASSERT_EQ(shellCommandCount(*image), shell) << "document " << document << ": " << text;
    }
}

}  // namespace
}  // namespace selfdoc
