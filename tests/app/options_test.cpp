// The two programs' command lines, read as main reads them.
#include "app/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace selfdoc {
namespace {

// Feeds argument lists to the two parsers and compares the options they give back. Mistakes come
// back as text in the error field, which is empty when the arguments are good, so a test can check
// a failure like any other value. Most tests are tables of cases run through one loop, with the
// arguments joined into the failure message to tell which case failed. The lists hold only the
// arguments, without the program's name.
ViewerOptions viewerWith(std::vector<const char*> args) { return parseViewerOptions(args, true); }
MakeOptions makeWith(std::vector<const char*> args) { return parseMakeOptions(args, true); }

TEST(ViewerOptions, ReadsEachSwitchAndTheFile) {
    // An empty policy means that neither command switch was given, which is different from Run and
    // from Skip. An empty file means no name was given, while "-" is kept as a name.
    struct Case {
        std::vector<const char*> args;
        ViewerJob job;
        bool mono;
        std::optional<CommandPolicy> policy;
        std::optional<std::string> file;
    };
    // Arguments are taken from left to right. After --help the unknown --bogus is no mistake, and
    // after --version two files are none either. Repeating a switch is allowed, and after "--"
    // even --mono is a file name.
    const Case cases[] = {
        {{}, ViewerJob::Show, false, std::nullopt, std::nullopt},
        {{"doc.sdoc"}, ViewerJob::Show, false, std::nullopt, "doc.sdoc"},
        {{"-"}, ViewerJob::Show, false, std::nullopt, "-"},
        {{"--mono", "doc"}, ViewerJob::Show, true, std::nullopt, "doc"},
        {{"doc", "--mono"}, ViewerJob::Show, true, std::nullopt, "doc"},
        {{"--allow-commands", "--allow-commands"}, ViewerJob::Show, false, CommandPolicy::Run, std::nullopt},
        {{"--no-commands", "doc"}, ViewerJob::Show, false, CommandPolicy::Skip, "doc"},
        {{"--info", "doc"}, ViewerJob::Info, false, std::nullopt, "doc"},
        {{"--text", "--text"}, ViewerJob::Text, false, std::nullopt, std::nullopt},
        {{"--", "--mono"}, ViewerJob::Show, false, std::nullopt, "--mono"},
        {{"--", "-"}, ViewerJob::Show, false, std::nullopt, "-"},
        {{"--mono", "--"}, ViewerJob::Show, true, std::nullopt, std::nullopt},
        {{"--help", "--bogus"}, ViewerJob::Help, false, std::nullopt, std::nullopt},
        {{"-h"}, ViewerJob::Help, false, std::nullopt, std::nullopt},
        {{"--version", "a", "b"}, ViewerJob::Version, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        ViewerOptions o = viewerWith(c.args);
        EXPECT_EQ(o.error, "") << shown;
        EXPECT_EQ(o.job, c.job) << shown;
        EXPECT_EQ(o.mono, c.mono) << shown;
        EXPECT_EQ(o.policy, c.policy) << shown;
        EXPECT_EQ(o.file, c.file) << shown;
    }
}

TEST(ViewerOptions, ReadsHowTheScreenLooks) {
    struct Case {
        std::vector<const char*> args;
        bool vga, noBlink, mouse;
        std::optional<std::string> file;
    };
    // The last --palette counts: vga followed by default leaves vgaPalette false. After "--" the
    // word --palette is a file name and needs no value.
    const Case cases[] = {
        {{"doc"}, false, false, false, "doc"},
        {{"--palette", "vga", "doc"}, true, false, false, "doc"},
        {{"--palette", "vga", "--palette", "default"}, false, false, false, std::nullopt},
        {{"--no-blink", "--mouse", "doc"}, false, true, true, "doc"},
        {{"--", "--palette", }, false, false, false, "--palette"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        ViewerOptions o = viewerWith(c.args);
        EXPECT_EQ(o.error, "") << shown;
        EXPECT_EQ(o.vgaPalette, c.vga) << shown;
        EXPECT_EQ(o.noBlink, c.noBlink) << shown;
        EXPECT_EQ(o.mouse, c.mouse) << shown;
        EXPECT_EQ(o.file, c.file) << shown;
    }
}

TEST(ViewerOptions, MistakesAreOneLine) {
    struct Case {
        std::vector<const char*> args;
        std::string error;
    };
    // The texts are compared whole, so a change of wording has to be made here too. With -x before
    // --help the mistake is met first and wins. --mon is not taken as short for --mono. Control
    // bytes in an argument come back in shell quoting, the escape byte as \033 and the bell as \a,
    // so the message holds none of them raw.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--palette"}, "--palette needs default or vga"},
        {{"--palette", "cga", "doc"}, "--palette takes default or vga, not 'cga'"},
        {{"-x", "--help"}, "unknown option '-x'"},
        {{"--mon"}, "unknown option '--mon'"},
        {{"--\x1b]0;T\a"}, "unknown option '--'$'\\033'']0;T'$'\\a'"},
        {{"a", "b"}, "only one FILE can be shown"},
        {{"--", "a", "b"}, "only one FILE can be shown"},
        {{"--info", "--text"}, "--info and --text cannot be given together"},
        {{"--allow-commands", "--no-commands"}, "--allow-commands and --no-commands cannot be given together"},
    };
    for (const Case& c : cases) EXPECT_EQ(viewerWith(c.args).error, c.error) << c.args[0];
}

TEST(MakeOptions, ReadsEachOptionAndItsValue) {
    MakeOptions o = makeWith({"in.txt", "-o", "out.sdoc", "--title", "T i", "--raw-title", "--attr", "4e", "--cp437"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.job, MakeJob::Write);
    EXPECT_EQ(o.input, "in.txt");
    EXPECT_EQ(o.output, "out.sdoc");
    // Only the output that was asked for is filled in; the others stay empty.
    EXPECT_EQ(o.exeOutput, "");
    EXPECT_EQ(o.title, "T i");
    // --raw-title is what turns centring off; the next command line, without it, has centred true.
    EXPECT_FALSE(o.centred);
    EXPECT_TRUE(o.cp437);
    EXPECT_EQ(o.attr, 0x4E);

    // The whole record is replaced, so nothing carries over from the first command line and the
    // last three checks see the defaults.
    o = makeWith({"--exe", "tour", "--viewer", "/usr/bin/selfdoc", "-"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.input, "-");
    EXPECT_EQ(o.exeOutput, "tour");
    EXPECT_EQ(o.viewer, "/usr/bin/selfdoc");
    EXPECT_TRUE(o.centred);
    EXPECT_FALSE(o.cp437);
    EXPECT_EQ(o.attr, 0x1F) << "white on blue unless told otherwise";

    // A value may look like an option; after "--" a file may too.
    o = makeWith({"-o", "-x", "--title", "--help", "--", "--cp437"});
    EXPECT_EQ(o.error, "");
    // -o takes the next argument whatever it looks like, so -x is a file name here and not an
    // unknown option. In the same way --title takes --help without asking for help.
    EXPECT_EQ(o.output, "-x");
    EXPECT_EQ(o.title, "--help");
    EXPECT_EQ(o.input, "--cp437");
    EXPECT_FALSE(o.cp437);

    EXPECT_EQ(makeWith({"in", "--html", "page.html"}).htmlOutput, "page.html");
    EXPECT_EQ(makeWith({"--help", "--bogus"}).job, MakeJob::Help);
    EXPECT_EQ(makeWith({"--version"}).job, MakeJob::Version);
    // The job is settled at --version, and the -o after it, which has no value, does not change
    // that.
    EXPECT_EQ(makeWith({"in", "--version", "-o"}).job, MakeJob::Version);
}

TEST(MakeOptions, MistakesAreOneLine) {
    struct Case {
        std::vector<const char*> args;
        std::string error;
    };
    // The cases cover options without a value, bad values, unknown options, too many or no texts,
    // and the choice of output. A last --attr with no value is reported like an empty one, as ''.
    // After "--" the -o is a text, so "in", "-o" and "x" are three texts where one is allowed.
    // Exactly one of -o, --exe and --html has to be given.
    const Case cases[] = {
        {{"in", "-o"}, "-o needs a file name"},
        {{"in", "--exe"}, "--exe needs a file name"},
        {{"in", "-o", "x", "--viewer"}, "--viewer needs the selfdoc program"},
        {{"in", "-o", "x", "--title"}, "--title needs a text"},
        {{"in", "-o", "x", "--attr"}, "--attr takes two hex digits, e.g. 1F, not ''"},
        {{"in", "-o", "x", "--attr", "1G"}, "--attr takes two hex digits, e.g. 1F, not '1G'"},
        {{"in", "-o", "x", "--attr", "123"}, "--attr takes two hex digits, e.g. 1F, not '123'"},
        {{"in", "-o", "x", "--attr", "\x1b"}, "--attr takes two hex digits, e.g. 1F, not ''$'\\033'"},
        {{"in", "-o", "x", "--bogus"}, "unknown option '--bogus'"},
        {{"in", "--", "-o", "x"}, "only one TEXT can be written"},
        {{"a", "b", "-o", "x"}, "only one TEXT can be written"},
        {{"-o", "x"}, "no TEXT given"},
        {{"in"}, "no output given (-o OUT, --exe OUT or --html OUT)"},
        {{"in", "-o", "x", "--exe", "y"}, "give one of -o, --exe and --html"},
        {{"in", "--html", "x", "--exe", "y"}, "give one of -o, --exe and --html"},
        {{"in", "--html"}, "--html needs a file name"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        EXPECT_EQ(makeWith(c.args).error, c.error) << shown;
    }
}

TEST(MakeOptions, AttributeIsTwoHexDigits) {
    struct Case {
        // The result is optional because 00 is a valid attribute: a zero could not also stand for
        // text that does not parse.
        const char* text;
        std::optional<uint8_t> attr;
    };
    // Both characters have to be hex digits, in either case, and there must be just two. "0x"
    // fails on the x and " 1" on the blank, so neither a prefix nor leading space is skipped as a
    // general number parser might do.
    const Case cases[] = {
        {"1F", 0x1F}, {"1f", 0x1F}, {"00", 0x00}, {"FF", 0xFF}, {"a9", 0xA9},
        {"", std::nullopt}, {"F", std::nullopt}, {"1FF", std::nullopt}, {"G0", std::nullopt},
        {"0x", std::nullopt}, {" 1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseAttribute(c.text), c.attr) << c.text;
}

}  // namespace
}  // namespace selfdoc
