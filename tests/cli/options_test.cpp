// The three programs' command lines, read as main reads them.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace selfdoc {
namespace {

// The lists hold only what follows the program's name, so an empty list stands for a bare command.
// These three wrappers fix the parsers' second argument at true, which leaves the argument list as
// the one thing a case can vary.
ViewerOptions viewerWith(std::vector<const char*> args) { return parseViewerOptions(args, true); }
MakeOptions makeWith(std::vector<const char*> args) { return parseMakeOptions(args, true); }
ExportOptions exportWith(std::vector<const char*> args) { return parseExportOptions(args, true); }

// Joins the arguments into one line for a failure message, with a space after each and an empty
// string for an empty list. The viewer and make tests build the same text in a local variable of
// this name, which hides this function inside their loops.
std::string shown(const std::vector<const char*>& args) {
    std::string s;
    for (const char* a : args) s += std::string(a) + " ";
    return s;
}

// Each row gives a command line that must parse without an error, and the loop compares the whole
// result, so a switch that disturbed another field would show up as well.
TEST(ViewerOptions, ReadsEachSwitchAndTheFile) {
    // The two optionals keep "not given" apart from a real value. With no policy asked for, the
    // choice is left open for commandPolicyFor; with no file, nothing was named, which differs
    // from an empty name.
    struct Case {
        std::vector<const char*> args;
        ViewerJob job;
        bool mono;
        std::optional<CommandPolicy> policy;
        std::optional<std::string> file;
    };
    // Switches may stand before or after the file, and repeating one is harmless. After "--" even
    // "--mono" is a file name, while "--mono" before it still counts. Help and version end the
    // reading: "--bogus" after "--help" raises no error, and the names after "--version" are not
    // kept as a file.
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
        // The error is compared first, so a refused command line shows its message ahead of the
        // field mismatches that follow from it. EXPECT lets the loop go on, and one run reports
        // all the failing rows.
        EXPECT_EQ(o.error, "") << shown;
        EXPECT_EQ(o.job, c.job) << shown;
        EXPECT_EQ(o.mono, c.mono) << shown;
        EXPECT_EQ(o.policy, c.policy) << shown;
        EXPECT_EQ(o.file, c.file) << shown;
    }
}

// These display switches have a table of their own, so the rows above need no extra columns for
// them.
TEST(ViewerOptions, ReadsHowTheScreenLooks) {
    struct Case {
        std::vector<const char*> args;
        bool vga, noBlink, mouse;
        std::optional<std::string> file;
    };
    // A later --palette replaces an earlier one: "vga" followed by "default" ends with the flag
    // off. In the last row "--" comes first, so "--palette" is the file and its missing value is
    // no mistake.
    const Case cases[] = {
        {{"doc"}, false, false, false, "doc"},
        {{"--palette", "vga", "doc"}, true, false, false, "doc"},
        {{"--palette", "vga", "--palette", "default"}, false, false, false, std::nullopt},
        {{"--no-blink", "--mouse", "doc"}, false, true, true, "doc"},
        {{
             "--",
             "--palette",
         },
         false,
         false,
         false,
         "--palette"},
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

// A refused command line is judged by its message alone; the other fields are not looked at.
TEST(ViewerOptions, MistakesAreOneLine) {
    struct Case {
        std::vector<const char*> args;
        std::string error;
    };
    // The first mistake met is the one reported, so "--help" after "-x" does not rescue the line.
    // An abbreviation such as "--mon" is unknown, not short for "--mono". Control bytes come back
    // in shell quoting, escape as $'\033' and bell as $'\a', which keeps the message on one line
    // and stops it from driving the terminal. Two names are accepted as FILE and MEMBER, so it
    // takes a third to fail.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--palette"}, "--palette needs default or vga"},
        {{"--palette", "cga", "doc"}, "--palette takes default or vga, not 'cga'"},
        {{"-x", "--help"}, "unknown option '-x'"},
        {{"--mon"}, "unknown option '--mon'"},
        {{"--\x1b]0;T\a"}, "unknown option '--'$'\\033'']0;T'$'\\a'"},
        {{"a", "b", "c"}, "only one FILE, and one MEMBER of it, can be shown"},
        {{"--", "a", "b", "c"}, "only one FILE, and one MEMBER of it, can be shown"},
        {{"--info", "--text"}, "--info and --text cannot be given together"},
        {{"--allow-commands", "--no-commands"}, "--allow-commands and --no-commands cannot be given together"},
        {{"--json", "doc"}, "--json goes with --info"},
        {{"--text", "--json", "doc"}, "--json goes with --info"},
        {{"--utf8", "doc"}, "--utf8 goes with --text"},
        {{"--info", "--utf8", "doc"}, "--utf8 goes with --text"},
    };
    // The first argument serves as the label, so a row in this table must not have an empty list:
    // args[0] would then read past the end.
    for (const Case& c : cases) EXPECT_EQ(viewerWith(c.args).error, c.error) << c.args[0];
    // The dependent switch comes first here, and must still be accepted. The check that --json has
    // its --info, or --utf8 its --text, can therefore be made only once the whole line has been
    // read.
    EXPECT_EQ(viewerWith({"--json", "--info", "doc"}).error, "");
    EXPECT_EQ(viewerWith({"--utf8", "--text", "doc"}).error, "");
}

// A program's own document runs its commands and one from a file asks,
// unless told otherwise; with rights its caller lacks (a secure execution)
// none runs, whatever was asked.
TEST(ViewerOptions, TheCommandPolicyNeverRunsInASecureExecution) {
    // asked is what the command line gave, with nullopt for neither switch; fromFile tells a
    // document read from a file from the program's own.
    struct Case {
        std::optional<CommandPolicy> asked;
        bool fromFile, secure;
        CommandPolicy policy;
    };
    // The inputs rank in this order: secure decides first, then an explicit request, then where
    // the document came from. Thus Run with secure set gives Skip, Run for a file without secure
    // gives Run, and no request for that same file gives Ask.
    const Case cases[] = {
        {std::nullopt, true, false, CommandPolicy::Ask},
        {std::nullopt, false, false, CommandPolicy::Run},
        {CommandPolicy::Run, true, false, CommandPolicy::Run},
        {CommandPolicy::Skip, false, false, CommandPolicy::Skip},
        {std::nullopt, false, true, CommandPolicy::Skip},
        {std::nullopt, true, true, CommandPolicy::Skip},
        {CommandPolicy::Run, false, true, CommandPolicy::Skip},
        {CommandPolicy::Ask, true, true, CommandPolicy::Skip},
    };
    // An optional enum has no printed form of its own, so the label shows its number, or -1 when
    // nothing was asked.
    for (const Case& c : cases)
        EXPECT_EQ(commandPolicyFor(c.asked, c.fromFile, c.secure), c.policy)
            << (c.asked ? static_cast<int>(*c.asked) : -1) << " " << c.fromFile << " " << c.secure;
}

TEST(MakeOptions, ReadsEachOptionAndItsValue) {
    // One line sets nearly every option at once, to show that none swallows its neighbour.
    // --raw-title takes no value and turns centring off; the attribute is given in lower case and
    // must still read as 0x4E.
    MakeOptions o = makeWith({"in.txt", "-o", "out.sdoc", "--title", "T i", "--raw-title", "--attr", "4e", "--cp437"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.job, MakeJob::Write);
    EXPECT_EQ(o.input, "in.txt");
    EXPECT_EQ(o.output, "out.sdoc");
    // The kinds of output have separate fields, and an empty string marks one that was not asked
    // for.
    EXPECT_EQ(o.exeOutput, "");
    EXPECT_EQ(o.title, "T i");
    EXPECT_FALSE(o.centred);
    EXPECT_TRUE(o.cp437);
    EXPECT_EQ(o.attr, 0x4E);

    // A lone "-" is an input name, not an option. This line leaves out the title, attribute and
    // code page switches, so the checks below pin their defaults.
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
    // -o takes "-x" and --title takes "--help" as they stand, so neither is looked up as an
    // option. The last "--cp437" follows "--" and becomes the input, which is why the flag of that
    // name must stay off.
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.output, "-x");
    EXPECT_EQ(o.title, "--help");
    EXPECT_EQ(o.input, "--cp437");
    EXPECT_FALSE(o.cp437);

    EXPECT_EQ(makeWith({"in", "--html", "page.html"}).htmlOutput, "page.html");
    // Tabs default to 8, and both ends of the range, 0 and 80, are accepted. Zero is a real
    // setting and must not be mistaken for "not given".
    EXPECT_EQ(makeWith({"in", "-o", "x"}).tabs, 8);
    EXPECT_EQ(makeWith({"in", "-o", "x", "--tabs", "0"}).tabs, 0);
    EXPECT_EQ(makeWith({"in", "-o", "x", "--tabs", "80"}).tabs, 80);
    EXPECT_TRUE(makeWith({"in", "-o", "x", "--translit"}).transliterate);
    // "-1" is taken as the option's value and refused for its range, not reported as an unknown
    // option. A value missing at the end of the line gives the same message with empty quotes.
    EXPECT_EQ(makeWith({"in", "-o", "x", "--tabs", "-1"}).error,
              "--tabs takes a number of columns from 0 to 80, not '-1'");
    EXPECT_EQ(makeWith({"in", "-o", "x", "--tabs"}).error, "--tabs takes a number of columns from 0 to 80, not ''");
    EXPECT_EQ(makeWith({"--help", "--bogus"}).job, MakeJob::Help);
    EXPECT_EQ(makeWith({"--version"}).job, MakeJob::Version);
    // Reading stops at --version, so the -o after it is never found to lack its file name.
    EXPECT_EQ(makeWith({"in", "--version", "-o"}).job, MakeJob::Version);
}

TEST(MakeOptions, MistakesAreOneLine) {
    struct Case {
        std::vector<const char*> args;
        std::string error;
    };
    // After "--", the words "-o" and "x" are two more texts, so that line fails for having too
    // many inputs, and the message points to the right use of -o. Some options name a missing
    // value outright ("needs a file name"), while --attr and --codepage quote it as ''. Giving one
    // output twice is refused even when both names are equal, as with --exe a --exe a.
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
        {{"in", "--", "-o", "x"}, "only one TEXT can be written; to name the output, use -o OUT"},
        {{"a", "b", "-o", "x"}, "only one TEXT can be written; to name the output, use -o OUT"},
        {{"-o", "x"}, "no TEXT given"},
        {{"in"}, "no output given (-o OUT, --exe OUT or --html OUT)"},
        {{"in", "-o", "x", "--exe", "y"}, "give one of -o, --exe and --html"},
        {{"in", "--html", "x", "--exe", "y"}, "give one of -o, --exe and --html"},
        {{"in", "--html"}, "--html needs a file name"},
        // An output named twice is a mistake, not the last one winning.
        {{"in", "-o", "a", "-o", "b"}, "-o is given twice"},
        {{"in", "--exe", "a", "--exe", "a"}, "--exe is given twice"},
        {{"--html", "a", "in", "--html", "b"}, "--html is given twice"},
        // Writing names a code page: auto is for reading.
        {{"in", "-o", "x", "--codepage", "1252"},
         "--codepage takes one of 437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869, not '1252'"},
        {{"in", "-o", "x", "--codepage"},
         "--codepage takes one of 437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869, not ''"},
    };
    for (const Case& c : cases) {
        // Most rows begin with the same word, "in", so the label has to be the whole command line
        // to tell which one failed.
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        EXPECT_EQ(makeWith(c.args).error, c.error) << shown;
    }
}

// The first part checks the jobs that read one document; --site, which gathers a list of inputs,
// is checked after the loop.
TEST(ExportOptions, ReadsEachJobAndItsOptions) {
    // The members with defaults come last so that a row can stop after output. A row that sets
    // line has to spell out the four flags before it.
    struct Case {
        std::vector<const char*> args;
        ExportJob job;
        std::string file, output;
        bool vga = false, noBlink = false, all = false, nineDots = false;
        std::optional<int> line = std::nullopt;
    };
    // A value may follow its option or be joined to it by "=". Line numbers are decimal, so "007"
    // is 7; 0 is accepted, and 99999999999 is held to 1,000,000 instead of overflowing or failing.
    // In the -o row with "--", -o takes "--text" as its file, so the job stays the default Text
    // and the second "-o" is the document. With "doc --version --png" the file is expected empty
    // although "doc" came first: a version or help request carries nothing read before it.
    const Case cases[] = {
        {{"doc"}, ExportJob::Text, "doc", ""},
        {{"--text", "-"}, ExportJob::Text, "-", ""},
        {{"doc", "--ansi", "--ansi"}, ExportJob::Ansi, "doc", ""},
        {{"doc", "--ansi", "--palette", "vga", "--no-blink"}, ExportJob::Ansi, "doc", "", true, true},
        {{"--palette=ansi", "--ansi", "doc"}, ExportJob::Ansi, "doc", ""},
        {{"doc", "--png", "shot.png"}, ExportJob::Png, "doc", "shot.png"},
        {{"doc", "--png=-"}, ExportJob::Png, "doc", "-"},
        // A value may look like an option.
        {{"doc", "--png", "--all"}, ExportJob::Png, "doc", "--all"},
        {{"--png", "p", "--all", "--9", "doc"}, ExportJob::Png, "doc", "p", false, false, true, true},
        {{"doc", "--png", "p", "--line", "40"}, ExportJob::Png, "doc", "p", false, false, false, false, 40},
        {{"doc", "--png", "p", "--line=007"}, ExportJob::Png, "doc", "p", false, false, false, false, 7},
        {{"doc", "--png", "p", "--line", "0"}, ExportJob::Png, "doc", "p", false, false, false, false, 0},
        {{"doc", "--png", "p", "--line", "99999999999"},
         ExportJob::Png,
         "doc",
         "p",
         false,
         false,
         false,
         false,
         1'000'000},
        {{"doc", "--html", "page.html"}, ExportJob::Html, "doc", "page.html"},
        {{"--html=page.html", "doc"}, ExportJob::Html, "doc", "page.html"},
        {{"--", "--text"}, ExportJob::Text, "--text", ""},
        {{"--ansi", "--", "-"}, ExportJob::Ansi, "-", ""},
        {{"doc", "-o", "out.txt"}, ExportJob::Text, "doc", "out.txt"},
        {{"-o", "-", "--ansi", "doc"}, ExportJob::Ansi, "doc", "-"},
        {{"-o", "--text", "--", "-o"}, ExportJob::Text, "-o", "--text"},
        {{"--help", "--bogus"}, ExportJob::Help, "", ""},
        {{"-h"}, ExportJob::Help, "", ""},
        {{"doc", "--version", "--png"}, ExportJob::Version, "", ""},
    };
    for (const Case& c : cases) {
        ExportOptions o = exportWith(c.args);
        EXPECT_EQ(o.error, "") << shown(c.args);
        EXPECT_EQ(o.job, c.job) << shown(c.args);
        EXPECT_EQ(o.file, c.file) << shown(c.args);
        EXPECT_EQ(o.output, c.output) << shown(c.args);
        EXPECT_EQ(o.vgaPalette, c.vga) << shown(c.args);
        EXPECT_EQ(o.noBlink, c.noBlink) << shown(c.args);
        EXPECT_EQ(o.all, c.all) << shown(c.args);
        EXPECT_EQ(o.nineDots, c.nineDots) << shown(c.args);
        EXPECT_EQ(o.line, c.line) << shown(c.args);
    }
    // The number alone could not give back the leading zeros, so the typed text is kept beside it.
    EXPECT_EQ(exportWith({"doc", "--png", "p", "--line=007"}).lineText, "007") << "as typed, for the message";
    // --site takes any number of inputs, options among them.
    const ExportOptions site = exportWith({"a", "--site", "out", "b", "--", "--c"});
    // Inputs keep their order on both sides of --site and its folder. The "--" is dropped from the
    // list, and "--c" after it is an input like the others.
    EXPECT_EQ(site.error, "");
    EXPECT_EQ(site.job, ExportJob::Site);
    EXPECT_EQ(site.output, "out");
    EXPECT_EQ(site.inputs, (std::vector<std::string>{"a", "b", "--c"}));
}

TEST(ExportOptions, MistakesAreOneLine) {
    struct Case {
        std::vector<const char*> args;
        std::string error;
    };
    // An empty value counts as missing for --png= and for -o "", but --line= is reported as a bad
    // number while a bare --line is told it needs one. Options that need another are judged
    // against the chosen job: --palette with --png fails just as it does with no job named. Jobs
    // exclude one another, yet the same job given twice gets its own message, even when both
    // spellings name one file, as in --html=a --html a.
    const Case cases[] = {
        {{}, "no FILE given"},
        {{"--text"}, "no FILE given"},
        {{"a", "b", "c"}, "only one FILE, and one MEMBER of it, can be exported"},
        {{"a", "--", "b", "c"}, "only one FILE, and one MEMBER of it, can be exported"},
        {{"doc", "--pdf"}, "unknown option '--pdf'"},
        {{"doc", "--pdf=x", "--help"}, "unknown option '--pdf=x'"},
        {{"doc", "-\x1b[2J"}, "unknown option '-'$'\\033''[2J'"},
        {{"doc", "--text=x"}, "--text takes no value"},
        {{"doc", "--help=x"}, "--help takes no value"},
        {{"doc", "--text", "--png", "p"}, "--text, --ansi, --ans, --png, --html and --site cannot be given together"},
        {{"doc", "--png", "p", "--html", "h"},
         "--text, --ansi, --ans, --png, --html and --site cannot be given together"},
        {{"doc", "--png"}, "--png needs the file to write"},
        {{"doc", "--png="}, "--png needs the file to write"},
        {{"doc", "--html"}, "--html needs the file to write"},
        {{"doc", "--ansi", "--palette"}, "--palette takes ansi or vga"},
        {{"doc", "--ansi", "--palette", "cga"}, "--palette takes ansi or vga, not 'cga'"},
        {{"doc", "--palette", "vga"}, "--palette goes with --ansi"},
        {{"doc", "--png", "p", "--palette", "vga"}, "--palette goes with --ansi"},
        {{"doc", "--png", "p", "--line"}, "--line needs a line number"},
        {{"doc", "--png", "p", "--line", "x"}, "--line takes a line number, not 'x'"},
        {{"doc", "--png", "p", "--line", "-1"}, "--line takes a line number, not '-1'"},
        {{"doc", "--png", "p", "--line="}, "--line takes a line number, not ''"},
        {{"doc", "--all"}, "--line, --all and --9 go with --png"},
        {{"doc", "--9", "--html", "h"}, "--line, --all and --9 go with --png"},
        {{"doc", "--line", "3"}, "--line, --all and --9 go with --png"},
        {{"doc", "--png", "p", "--all", "--line", "1"}, "--line and --all cannot be given together"},
        {{"doc", "--png", "a", "--png", "b"}, "--png is given twice"},
        {{"doc", "--html=a", "--html", "a"}, "--html is given twice"},
        {{"doc", "-o", "a", "--text", "-o", "b"}, "-o is given twice"},
        {{"doc", "-o"}, "-o needs the file to write"},
        {{"doc", "-o", ""}, "-o needs the file to write"},
        {{"doc", "--png", "p", "-o", "x"}, "-o goes with --text, --ansi and --ans"},
        {{"-o", "x", "--html", "h", "doc"}, "-o goes with --text, --ansi and --ans"},
        {{"--site"}, "--site needs the folder to write the site in"},
        {{"--site", "out"}, "--site needs the files, folders or archives to publish"},
        {{"--site", "out", "a", "--html", "h"},
         "--text, --ansi, --ans, --png, --html and --site cannot be given together"},
        {{"--site", "out", "a", "--site", "b"}, "--site is given twice"},
        {{"--site", "out", "a", "--all"}, "--line, --all and --9 go with --png"},
        {{"--site", "out", "a", "-"}, "--site reads files, folders and archives, not standard input"},
    };
    // The first row has no arguments at all, so the label must come from shown, which copes with
    // an empty list, and not from args[0].
    for (const Case& c : cases) EXPECT_EQ(exportWith(c.args).error, c.error) << shown(c.args);
}

// Tests the parser behind --attr directly, where a refusal is nullopt and not a message.
TEST(MakeOptions, AttributeIsTwoHexDigits) {
    struct Case {
        const char* text;
        std::optional<uint8_t> attr;
    };
    // Exactly two hex digits are wanted, in either case. "0x" and " 1" have the right length but
    // are refused for the "x" and the space, so neither a prefix nor leading blanks are skipped as
    // a general number reader might do. 00 is a valid attribute and must stay distinct from
    // nullopt.
    const Case cases[] = {
        {"1F", 0x1F},         {"1f", 0x1F},         {"00", 0x00},         {"FF", 0xFF},
        {"a9", 0xA9},         {"", std::nullopt},   {"F", std::nullopt},  {"1FF", std::nullopt},
        {"G0", std::nullopt}, {"0x", std::nullopt}, {" 1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseAttribute(c.text), c.attr) << c.text;
}

// What an archive may unpack: a number with K, M, G or T after it (powers
// of 1024) or bytes, at least a mebibyte; the same for both programs.
TEST(UnpackLimit, IsASizeOfAtLeastAMebibyte) {
    struct Case {
        const char* text;
        std::optional<uint64_t> limit;
    };
    // The limit is exact: 1024K is 1,048,576 bytes and passes, 1023K is 1,047,552 and fails.
    // 99999999999999T would be about 1.1e26 bytes, beyond the 1.8e19 that 64 bits hold, and must
    // be refused, not wrapped to some smaller size. The expected values are shifted as uint64_t
    // because 8G and 2T do not fit in 32 bits.
    const Case cases[] = {
        {"1G", uint64_t{1} << 30},
        {"512m", uint64_t{512} << 20},
        {"8G", uint64_t{8} << 30},
        {"2T", uint64_t{2} << 40},
        {"1048576", uint64_t{1} << 20},
        {"1024K", uint64_t{1} << 20},
        {"1023K", std::nullopt},
        {"8", std::nullopt},
        {"", std::nullopt},
        {"G", std::nullopt},
        {"-1G", std::nullopt},
        {"1.5G", std::nullopt},
        {"99999999999999T", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseUnpackLimit(c.text), c.limit) << c.text;
    // From here on the option is read through the full command lines: with its value apart or
    // joined by "=", and left out, which must give the default limit and not zero.
    EXPECT_EQ(viewerWith({"--unpack-limit", "4G", "disk.zip"}).unpackLimit, uint64_t{4} << 30);
    EXPECT_EQ(viewerWith({"disk.zip"}).unpackLimit, defaultUnpackLimit);
    EXPECT_EQ(exportWith({"--unpack-limit=2G", "--site", "out", "in"}).unpackLimit, uint64_t{2} << 30);
    // A size below the minimum and a missing one share one message in both programs; only the
    // quoted text differs.
    EXPECT_EQ(viewerWith({"--unpack-limit", "8", "disk.zip"}).error,
              "--unpack-limit takes a size of at least 1M, e.g. 4G or 512M, not '8'");
    EXPECT_EQ(exportWith({"disk.zip", "--unpack-limit"}).error,
              "--unpack-limit takes a size of at least 1M, e.g. 4G or 512M, not ''");
}

}  // namespace
}  // namespace selfdoc

namespace selfdoc {
namespace {

TEST(CodePageOption, IsOneOfTheFourteenOrAutoForReading) {
    // The flag is true for "auto" and false for a named page. numbered returns an optional that is
    // dereferenced unchecked here, so the number used must be one of the known pages.
    const CodePageChoice cyrillic{false, *CodePage::numbered(866)};
    EXPECT_EQ(viewerWith({"--codepage", "866", "f"}).codePage, cyrillic);
    EXPECT_EQ(viewerWith({"--codepage", "auto", "f"}).codePage, (CodePageChoice{true, CodePage()}));
    // When reading, no option gives nullopt, which is different from asking for "auto".
    EXPECT_EQ(viewerWith({"f"}).codePage, std::nullopt);
    EXPECT_EQ(exportWith({"--text", "--codepage=866", "f"}).codePage, cyrillic);
    EXPECT_EQ(exportWith({"--site", "out", "--codepage", "auto", "f"}).codePage, (CodePageChoice{true, CodePage()}));
    // The maker holds a plain page, not a choice, since it has to write in one: without the option
    // it is the default CodePage.
    EXPECT_EQ(makeWith({"--codepage", "866", "t", "-o", "o"}).codePage, *CodePage::numbered(866));
    EXPECT_EQ(makeWith({"t", "-o", "o"}).codePage, CodePage());

    // The start shared by the reading programs' messages. It offers "auto" after the fourteen
    // numbers, which the maker's list leaves out.
    const std::string known =
        "--codepage takes 437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869, or auto, not ";
    // The whole value has to match: "8660" begins with a known number, and the last digit of "86６"
    // is a full-width six, several bytes in UTF-8. That digit is expected back unchanged in the
    // message, unlike the control bytes in the tests above.
    for (const char* wrong : {"1252", "8660", "", "86６", "-1"}) {
        EXPECT_EQ(viewerWith({"--codepage", wrong, "f"}).error, known + "'" + wrong + "'") << wrong;
        EXPECT_EQ(exportWith({"--text", "--codepage", wrong, "f"}).error, known + "'" + wrong + "'") << wrong;
    }
    // With no value at all the message is the same as for an empty one.
    EXPECT_EQ(viewerWith({"--codepage"}).error, known + "''");
    // "auto" is a word the maker knows but cannot use, so it gets a message of its own instead of
    // the list of pages.
    EXPECT_EQ(makeWith({"--codepage", "auto", "t", "-o", "o"}).error,
              "--codepage auto reads a document's code page; to write one, name it, e.g. --codepage 866");
}

}  // namespace
}  // namespace selfdoc
