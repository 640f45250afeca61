// selfdoc-make and selfdoc's document tools as a user runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "image/bound_image.h"
#include "image/code_page_samples.h"
#include "image/image_layout.h"
#include "support/fixtures.h"
#include "support/processes.h"
#include "support/stored_zip.h"

namespace selfdoc {
namespace {

using test::tempPath;

using test::Ran;
using test::readFile;
using test::writeFile;

// One shell line in, its exit status and its standard output and error, kept apart, out. The
// commands below therefore use pipes, redirections and environment prefixes freely, and quote the
// paths they hold by hand.
Ran run(const std::string& command) { return test::runCommand(command); }

// The three programs as the build names them. They go into the commands without quotes, so each
// path has to be a single word to the shell.
const std::string make = SELFDOC_MAKE_BINARY;
const std::string viewer = SELFDOC_BINARY;
const std::string exporter = SELFDOC_EXPORT_BINARY;

// One text through both forms selfdoc-make writes: the image, read by the viewer, and the
// executable, read as a file by the viewer and then run to tell its own document. All three
// readings are held against the same expected bytes.
TEST(Tools, TextRoundTripsThroughImageAndExecutable) {
    std::string text = tempPath("in.txt"), image = tempPath("in.sdoc"), exe = tempPath("in.exe");
    // Box drawing and accents in UTF-8; LF line ends and a last line without one.
    writeFile(text, "\u250C\u2500\u2510 caf\u00e9 \u00FC\n~1F markup ~/X{kept}\nno end");
    // Without --utf8, --text writes the bytes as the image stores them: the corner, rule and
    // corner become DA C4 BF, é becomes 82 and ü 81. Each LF becomes CR LF, the last line gets the
    // line end it lacked, and the markup stays as typed.
    const std::string expected = "\xDA\xC4\xBF caf\x82 \x81\r\n~1F markup ~/X{kept}\r\nno end\r\n";
    ASSERT_EQ(run(make + " '" + text + "' -o '" + image + "'").status, 0);
    Ran fromImage = run(viewer + " --text '" + image + "'");
    EXPECT_EQ(fromImage.status, 0);
    EXPECT_EQ(fromImage.out, expected);
    // --viewer names the program the document is bound to. The executable that results is that
    // viewer with the document behind it, which is why it takes the viewer's own --text below with
    // no FILE.
    Ran bound = run(make + " '" + text + "' --exe '" + exe + "' --viewer " + viewer);
    ASSERT_EQ(bound.status, 0) << bound.err;
    EXPECT_EQ(run(viewer + " --text '" + exe + "'").out, expected);
    EXPECT_EQ(run("'" + exe + "' --text").out, expected) << "the executable tells its own text";
    // Bound again from the executable as the viewer: the old document goes.
    std::string again = tempPath("again.exe");
    // Another text for the second binding, so that anything left of the first document in
    // again.exe would show in what it tells.
    writeFile(text, "second\n");
    ASSERT_EQ(run(make + " '" + text + "' --exe '" + again + "' --viewer '" + exe + "'").status, 0);
    EXPECT_EQ(run("'" + again + "' --text").out, "second\r\n");
    // Reached when no ASSERT has failed: a failed ASSERT returns from the test at once and leaves
    // its files in the temporary directory.
    for (const std::string& f : {text, image, exe, again}) unlink(f.c_str());
}

// Text in each code page's own letters, written in it, comes back as it
// was from the image read in that code page, and from the executable, whose
// trailer records it, read with no --codepage given. An image cannot record
// it: read as code page 437 its letters are others.
TEST(Tools, TextInEachCodePageComesBackFromItsImageAndExecutable) {
    const std::string dir = tempPath("codepages");
    // The folder has to be new: mkdir fails on one that is already there, and the test stops
    // before it can mix its files with older ones.
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const std::string text = dir + "/text.txt", image = dir + "/text.sdoc", exe = dir + "/text";
    // The same three paths serve each code page in turn, so every round reads what it has just
    // written; both writes are asserted because a failed one would leave the round before's file
    // to be read.
    for (const test::CodePageSample& sample : test::codePageSamples) {
        const std::string n = std::to_string(sample.number);
        writeFile(text, std::string(sample.text));
        Ran made = run(make + " " + text + " --codepage " + n + " -o " + image);
        ASSERT_EQ(made.status, 0) << n << ": " << made.err;
        made = run(make + " " + text + " --codepage " + n + " --exe " + exe + " --viewer " + viewer);
        ASSERT_EQ(made.status, 0) << n << ": " << made.err;
        // The image is told its code page here and the executable below is not. With --utf8 the
        // text comes back as UTF-8 with LF line ends, so it can be compared with the sample as it
        // stands.
        EXPECT_EQ(run(viewer + " --text --utf8 --codepage " + n + " " + image).out, sample.text) << n;
        EXPECT_EQ(run(viewer + " --text --utf8 " + exe).out, sample.text) << n;
        EXPECT_EQ(run(exe + " --text --utf8").out, sample.text) << n << ": the executable's own";
        // Code page 437 is left out because it is what an image is read as when nothing is asked
        // for: its sample would come back unchanged.
        if (sample.number != 437) {
            EXPECT_NE(run(viewer + " --text --utf8 " + image).out, sample.text) << n;
        }
    }
    // Bytes already in code page 866 (as iconv writes them), given with
    // --cp437, are taken as its.
    const std::string_view russian = test::codePageSamples[12].text;
    // The sample is picked by its place in the table. Should the table be reordered, this stops
    // the test before iconv is asked to write another alphabet as cp866.
    ASSERT_EQ(test::codePageSamples[12].number, 866);
    writeFile(text + ".utf8", std::string(russian));
    // From here on the text file holds single bytes of code page 866 and no longer UTF-8; the
    // UTF-8 copy beside it was just iconv's input.
    ASSERT_EQ(run("iconv -f utf-8 -t cp866 " + text + ".utf8 > " + text).status, 0);
    ASSERT_EQ(run(make + " " + text + " --cp437 --codepage 866 --exe " + exe + " --viewer " + viewer).status, 0);
    EXPECT_EQ(run(viewer + " --text --utf8 " + exe).out, russian);
    std::string stored = readFile(text);
    // The expected bytes are the file's own with a CR put before its last byte, the LF: --text
    // without --utf8 shows the CR LF that the image stores. One insertion is enough because the
    // sample is a single line.
    stored.insert(stored.size() - 1, "\r");
    EXPECT_EQ(run(viewer + " --text " + exe).out, stored) << "the bytes as they stood";
    run("rm -rf '" + dir + "'");
}

// The text as UTF-8 is the source selfdoc-make reads back into the same
// image: given --tabs 0 and the title and colour --info reports, it writes
// the image again byte for byte, for the tour and for images of every byte
// value with every kind of title.
TEST(Tools, TextAsUtf8MakesTheSameImageAgain) {
    const std::string dir = tempPath("utf8");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const std::string locale = "LC_ALL=C.UTF-8 ";
    // A string as one word of the shell, whatever bytes it holds but NUL. A single quote closes
    // the quoting, stands escaped, and opens it again: it's becomes 'it'\''s'. The generated
    // titles below need this, as they may hold quotes, dollar signs and line ends.
    auto quote = [](const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    // The options that make the image again, from --info's first two lines.
    auto optionsFromInfo = [&](const std::string& image) {
        const std::string info = run(locale + viewer + " --info " + quote(image)).out;
        // "title: " is 7 characters long, so for "title: Rows" with its newline at 11 this takes
        // the 11 - 7 = 4 characters of "Rows".
        std::string title = info.substr(7, info.find('\n') - 7);
        // "starting colour: " is 17 characters long; the two hex digits after it are what --attr
        // takes.
        const size_t colour = info.find("starting colour: ") + 17;
        std::string options = " --attr " + info.substr(colour, 2);
        const std::string left = " (from the bar's left edge)";
        // The length is compared first because title.size() - left.size() is unsigned: on a title
        // shorter than the suffix it would wrap round to a huge position.
        if (title.size() >= left.size() && title.compare(title.size() - left.size(), left.size(), left) == 0) {
            title.resize(title.size() - left.size());
            options += " --raw-title";
        }
        // One pair of double quotes around the title belongs to the report and is taken off. This
        // has to follow the removal of the suffix, since before it the last character is a bracket
        // and not the quote. Asking for two characters keeps a title that is a lone quote from
        // counting as its own pair.
        if (title.size() >= 2 && title.front() == '"' && title.back() == '"') title = title.substr(1, title.size() - 2);
        return options + " --title " + quote(title);
    };
    // Image to UTF-8 text, and that text with the reported options to a second image. A failed
    // ASSERT in here leaves the lambda and not the test, so the images after it are still tried.
    auto roundTrip = [&](const std::string& image, const std::string& what) {
        const std::string text = dir + "/again.txt", again = dir + "/again.sdoc";
        ASSERT_EQ(run(locale + viewer + " --text --utf8 " + quote(image) + " > " + quote(text)).status, 0) << what;
        // --tabs 0 keeps a byte 09 as the glyph it is on the PC. With the usual stops of 8 it
        // would be spread into blanks, and an image that holds one could not come back the same.
        const Ran made =
            run(locale + make + " " + quote(text) + " --tabs 0 -o " + quote(again) + optionsFromInfo(image));
        ASSERT_EQ(made.status, 0) << what << ": " << made.err;
        // The comparison is made inside EXPECT_TRUE, so that a difference is told by the case's
        // name and not by printing two binary files.
        EXPECT_TRUE(readFile(again) == readFile(image)) << what;
    };
    roundTrip(std::string(SELFDOC_BINARY_DIR) + "/tour.sdoc", "the tour");

    // A fixed seed, and the remainder taken by hand below: the C++ standard fixes the numbers
    // mt19937 yields but not those of its distributions, so the same 24 images are made with any
    // library, and a failing number can be run again.
    std::mt19937 dice(20261224);
    // A number from 0 to n - 1; n must be above 0, as it divides.
    auto upTo = [&](int n) { return static_cast<int>(dice() % static_cast<unsigned>(n)); };
    for (int k = 0; k < 24; ++k) {
        std::string text;
        // From 200 to 3199 draws. About one in twenty is a CR LF, so that the text has lines; the
        // others are any byte from 0 to 255, with NUL, tabs, lone CRs and LFs and the tilde of the
        // markup among them.
        for (int i = 0, n = 200 + upTo(3000); i < n; ++i)
            text += upTo(20) == 0 ? std::string("\r\n") : std::string(1, static_cast<char>(upTo(256)));
        std::string title;
        // From 0 to 80 characters, as many as the title bar shows: 81 would be refused. The bytes
        // run from 1 to 255, because a NUL would end the command's argument early.
        for (int i = 0, n = upTo(81); i < n; ++i) title += static_cast<char>(1 + upTo(255));
        // A blank at the title's start in one round of four and at its end in another. --raw-title
        // below comes in one round of three, and as 3 and 4 share no factor, the 24 rounds meet
        // each pairing of the two twice.
        if (k % 4 == 1 && !title.empty()) title.front() = ' ';
        if (k % 4 == 2 && !title.empty()) title.back() = ' ';
        const std::string source = dir + "/source.txt", image = dir + "/image.sdoc";
        writeFile(source, text);
        // Two hex digits and the closing NUL; upTo(256) stops at FF, which still fits.
        char attr[3];
        std::snprintf(attr, sizeof attr, "%02X", upTo(256));
        // The source is bytes and not UTF-8, so it is given with --cp437, which takes them as they
        // stand; as UTF-8 most such files would be refused.
        const Ran made = run(make + " --cp437 " + quote(source) + " -o " + quote(image) + " --attr " + attr +
                             (k % 3 == 0 ? " --raw-title" : "") + " --title " + quote(title));
        ASSERT_EQ(made.status, 0) << made.err;
        roundTrip(image, "generated image " + std::to_string(k));
    }
    run("rm -rf " + quote(dir));
}

// The markup check: said on standard error as the image is written, and
// alone, with a status, under --check.
TEST(Tools, TheMarkupCheckTellsWithoutWriting) {
    const std::string text = tempPath("check.txt"), clean = tempPath("clean.txt"), image = tempPath("check.sdoc");
    writeFile(text, "fine\n~/F{" + std::string(70, 'f') + "}\n");
    writeFile(clean, "fine\n");
    // The whole of standard error, so that a second warning or a changed place fails the test.
    // Both ways of running the check below have to give these same words.
    const std::string told = "selfdoc-make: " + text +
                             ": line 2, column 1: the footer set here is longer than the 63 characters the status "
                             "row shows beside its counters; the rest is cut\n";
    Ran r = run(make + " '" + text + "' --check");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, told);
    // access fails when the file is not there, which shows that --check wrote no image; after -o
    // below the same call has to succeed.
    EXPECT_NE(access(image.c_str(), F_OK), 0);
    r = run(make + " '" + text + "' -o '" + image + "'");
    EXPECT_EQ(r.status, 0) << "a warning does not stop the writing";
    EXPECT_EQ(r.err, told);
    EXPECT_EQ(access(image.c_str(), F_OK), 0);
    r = run(make + " '" + clean + "' --check");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // --check and an output exclude each other: asking for both is a mistake on the command line,
    // status 2, and not a finding about the text, status 1.
    EXPECT_EQ(run(make + " '" + clean + "' --check -o '" + image + "'").status, 2);
    EXPECT_EQ(run(make + " " + SELFDOC_SOURCE_DIR + "/examples/tour.txt --check").status, 0) << "the tour passes";
    // Markup that shows nothing for text, its bytes quoted as the locale
    // shows them.
    writeFile(text, "a ~/Hno brace\n~#\u00e9 x\n");
    // The message is kept in two pieces around the label's glyph, the one part that depends on the
    // locale: the é comes out as é in UTF-8 and as e in the C locale. Columns count from 1, so the
    // ~/H after "a " stands at column 3.
    const std::string eats = "selfdoc-make: " + text +
                             ": line 1, column 3: ~/H without { blanks the title, and the n after it is lost\n"
                             "selfdoc-make: " +
                             text + ": line 2, column 1: ~#";
    const std::string label =
        " is a label no key or command jumps to (F1-F10 and ~/0-~/9 jump to labels 0-9): it "
        "shows nothing\n";
    r = run("LC_ALL=C.UTF-8 " + make + " '" + text + "' --check");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, eats + "\u00e9" + label);
    EXPECT_EQ(run("LC_ALL=C " + make + " '" + text + "' --check").err, eats + "e" + label);
    // In another code page, its glyphs.
    writeFile(text, "~#\u0416 x\n");
    r = run("LC_ALL=C.UTF-8 " + make + " '" + text + "' --codepage 866 --check");
    EXPECT_EQ(r.err, "selfdoc-make: " + text + ": line 1, column 1: ~#\u0416" + label);
    EXPECT_EQ(run("LC_ALL=C " + make + " '" + text + "' --codepage 866 --check").err,
              "selfdoc-make: " + text + ": line 1, column 1: ~#Z" + label);
    for (const std::string& f : {text, clean, image}) unlink(f.c_str());
}

// Archives, as disk archives come: the one document inside, the one named
// (as DOS compares names), a list when there are several, and one line for
// what is wrong. selfdoc hands them to selfdoc-archives beside it; a copy
// without it (the viewer a self-displaying executable carries) reads none.
TEST(Tools, DocumentsInsideArchives) {
    const std::string dir = tempPath("archives");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    // Each command runs from inside the folder, so the messages name the archives as the command
    // does, with no temporary path in them.
    auto in = [&](const std::string& command) { return run("cd '" + dir + "' && " + command); };
    writeFile(dir + "/one.txt", "The first\n");
    writeFile(dir + "/two.txt", "The second ~/X{ls}\n");
    ASSERT_EQ(in(make + " one.txt -o ONE.EXE --title First").status, 0);
    ASSERT_EQ(in(make + " two.txt -o TWO.EXE --title Second 2>/dev/null").status, 0);
    // The archives differ in what they hold: disk.zip two documents, one of them in a folder, and
    // a text; lone.zip and disk.tar.bz2 one document beside a text; none.zip and readme.gz no
    // document. broken.zip has a zip file's first four bytes and nothing valid after them. The
    // commands are joined with &&, so a missing zip, bzip2 or xz stops the test here.
    ASSERT_EQ(in("mkdir sub && cp TWO.EXE sub/ && printf readme > README.TXT && zip -q disk.zip ONE.EXE sub/TWO.EXE "
                 "README.TXT && zip -q lone.zip README.TXT ONE.EXE && tar cjf disk.tar.bz2 README.TXT TWO.EXE && "
                 "xz -k -c ONE.EXE > one.sdoc.xz && gzip -c README.TXT > readme.gz && printf 'PK\\003\\004broken' > "
                 "broken.zip && zip -q none.zip README.TXT")
                  .status,
              0);
    struct Case {
        const char* name;
        std::string command;
        int status;
        std::string out, err;  // out: its first line
    };
    const std::string s = viewer;
    // The status tells whose turn it is. It is 0 when one document was found, 2 when the command
    // has to name one of several (the list goes to standard output, the request to standard
    // error), and 1 when the file or the member is what is wrong.
    const Case cases[] = {
        {"the one document in a zip", s + " --info lone.zip", 0, "title: First", ""},
        {"the one in a tar.bz2", s + " --info disk.tar.bz2", 0, "title: Second", ""},
        {"a lone compressed image", s + " --info one.sdoc.xz", 0, "title: First", ""},
        {"a member named in any case, by its last part", s + " --info disk.zip two.exe", 0, "title: Second", ""},
        {"a member named by its path", s + " --info disk.zip sub/TWO.EXE", 0, "title: Second", ""},
        {"from a pipe", "cat disk.zip | " + s + " --info - ONE.EXE", 0, "title: First", ""},
        {"selfdoc-export", exporter + " disk.zip ONE.EXE", 0, "The first", ""},
        {"several, none named", s + " --info disk.zip", 2, "ONE.EXE  First",
         "selfdoc: disk.zip: holds 2 documents: name the one to open after it\nTry 'selfdoc --help'.\n"},
        {"a member that is no document", s + " --info disk.zip readme.txt", 1, "",
         "selfdoc: disk.zip (README.TXT): is a text file, not a document image (selfdoc-make makes one of it)\n"},
        {"no such member", s + " --info disk.zip MISSING.EXE", 1, "",
         "selfdoc: disk.zip: holds no member named MISSING.EXE\n"},
        {"no document inside", s + " --info none.zip", 1, "",
         "selfdoc: none.zip: is an archive with no document image in it\n"},
        {"a compressed file that is no document", s + " --info readme.gz", 1, "",
         "selfdoc: readme.gz: is a compressed file with no document image in it\n"},
        {"a damaged archive", s + " --info broken.zip", 1, "",
         "selfdoc: broken.zip: is a damaged archive: Truncated ZIP file header\n"},
        {"a member of no archive", s + " --info ONE.EXE x", 1, "",
         "selfdoc: ONE.EXE: is not an archive, so it holds no member x\n"},
        {"selfdoc with no selfdoc-archives beside it (a document's own viewer)",
         "mkdir -p alone && cp " + s + " alone/selfdoc && alone/selfdoc --info lone.zip", 1, "",
         "selfdoc: lone.zip: is an archive or a compressed file, which this copy of the program does not read: it "
         "reads them where selfdoc-archives is installed beside it\n"},
    };
    for (const Case& c : cases) {
        const Ran r = in(c.command);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        // When the output has no newline, find gives npos and the whole output is compared, so a
        // case with an empty out also catches a failing command that prints something.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
    // The loop looks at the first line alone; here the whole list is checked: the members in the
    // archive's order with their titles, and README.TXT left out because it is no document.
    EXPECT_EQ(in(s + " --info disk.zip").out, "ONE.EXE  First\nsub/TWO.EXE  Second\n");
    EXPECT_NE(in(s + " --info --json disk.zip one.exe").out.find("\"archiveMember\": \"ONE.EXE\""), std::string::npos);
    // selfdoc-export's pictures read archives too.
    EXPECT_EQ(in(exporter + " disk.zip one.exe --png alone/one.png").status, 0);
    // A PNG file begins with the byte 89 and the letters PNG, hence the three characters from
    // position 1. The folder alone is there because the last of the cases above made it.
    EXPECT_EQ(readFile(dir + "/alone/one.png").substr(1, 3), "PNG");

    // The expected names stand in byte order, capitals before small letters, as sort writes them
    // in the C locale. tr makes one line of them, which is why the text ends in a blank.
    EXPECT_EQ(in("ls | sort | tr '\\n' ' '").out,
              "ONE.EXE README.TXT TWO.EXE alone broken.zip disk.tar.bz2 disk.zip lone.zip none.zip one.sdoc.xz "
              "one.txt readme.gz sub two.txt ")
        << "nothing of an archive becomes a file";
    run("rm -rf '" + dir + "'");
}

// What editors write: a byte-order mark, tabs, typographic punctuation.
TEST(Tools, TextAsAuthorsWriteIt) {
    const std::string text = tempPath("author.txt"), image = tempPath("author.sdoc");
    struct Case {
        const char* name;
        // stored is what --text gives back, in the bytes of the image; err is all of standard
        // error, and stays empty where no character took another form.
        std::string input, options, stored, err;
    };
    // Stops of 8: after "a" 7 blanks reach column 8, after "12345678" 8 blanks reach 16, and
    // "~1Fx" after a first tab ends at 12, so 4 blanks follow; the markup's characters count
    // although they are not shown. Seven characters change in the quoted line: both quotation
    // marks, the dash, the apostrophe, the ellipsis, and two letters. The ó has its own byte, A2,
    // and is not counted.
    const Case cases[] = {
        {"a byte-order mark is skipped", "\xEF\xBB\xBFmark\n", "", "mark\r\n", ""},
        {"tabs to stops of 8, counted in the text as written (as expand does)", "a\tb\n12345678\tc\n\t~1Fx\td\n", "",
         "a       b\r\n12345678        c\r\n        ~1Fx    d\r\n", ""},
        {"tabs to stops of 4", "a\tb\tc\n", "--tabs 4", "a   b   c\r\n", ""},
        {"tabs kept as the PC's glyph", "a\tb\n", "--tabs 0", "a\tb\r\n", ""},
        {"the nearest forms",
         "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x94 it\xE2\x80\x99s\xE2\x80\xA6 \xC5\x81\xC3\xB3"
         "d\xC5\xBA\n",
         "--translit",
         "\"quoted\" -- it's... L\xA2"
         "dz\r\n",
         "selfdoc-make: " + text + ": 7 characters took the nearest code page 437 form\n"},
        {"the nearest forms code page 866 has", "\u00AB\u0401\u0436\u00BB \u0456 \u0491\n", "--codepage 866 --translit",
         "\"\xF0\xA6\" i \xA3\r\n", "selfdoc-make: " + text + ": 4 characters took the nearest code page 866 form\n"},
    };
    // Text and image are written over in each round. A warning about nearest forms leaves the
    // status at 0, so the status and the words are checked apart.
    for (const Case& c : cases) {
        writeFile(text, c.input);
        const Ran made = run(make + " '" + text + "' -o '" + image + "' " + c.options);
        EXPECT_EQ(made.status, 0) << c.name << ": " << made.err;
        EXPECT_EQ(made.err, c.err) << c.name;
        EXPECT_EQ(run(viewer + " --text '" + image + "'").out, c.stored) << c.name;
    }
    for (const std::string& f : {text, image}) unlink(f.c_str());
}

// A command line that must fail: its exit status and, when given, its one
// line on standard error.
struct FailingCommand {
    const char* name;
    std::string command;
    int status;
    // All of standard error, with its last newline. Some of the tests below take an empty message
    // to mean that the words are not checked; others compare it as it stands, so a case there
    // needs its text.
    std::string message;
};

// Runs each command and asks four things of it: the status, the message where one is given,
// nothing on standard output, and no output file. The cases share one output path, which works
// because none of them may create it.
TEST(Tools, ErrorsAreOneLineAndNonZero) {
    std::string text = tempPath("bad.txt"), out = tempPath("bad.sdoc");
    writeFile(text, "fine\nsnow \u2603 man\n");
    // Columns count characters from 1, not bytes. In the title "libedit — changes ☃" the dash is
    // at 9 and the snowman at 19, although the dash takes three bytes, and a tab counts as one:
    // after it the next letter is at column 2. Bytes that are not UTF-8 are given in octal to the
    // shell's printf. Where only an option is at fault, </dev/null supplies an empty text, so
    // nothing waits for input.
    const FailingCommand cases[] = {
        {"no CP437 form", make + " '" + text + "' -o '" + out + "'", 1,
         "selfdoc-make: " + text + ": line 2, column 6: U+2603 has no code page 437 form\n"},
        {"every character without a form, in one run",
         "printf '\\342\\200\\234q\\342\\200\\235\\n\\t\\305\\221 \\342\\230\\203\\n' | " + make + " - -o '" + out +
             "'",
         1,
         "selfdoc-make: standard input: line 1, column 1: U+201C LEFT DOUBLE QUOTATION MARK has no code page 437 form "
         "(--translit writes '\"')\n"
         "selfdoc-make: standard input: line 1, column 3: U+201D RIGHT DOUBLE QUOTATION MARK has no code page 437 form "
         "(--translit writes '\"')\n"
         "selfdoc-make: standard input: line 2, column 2: U+0151 LATIN SMALL LETTER O WITH DOUBLE ACUTE has no code "
         "page 437 form (--translit writes o)\n"
         "selfdoc-make: standard input: line 2, column 4: U+2603 has no code page 437 form\n"},
        {"the title's characters and the text's, in one run",
         make + " '" + text + "' -o '" + out + "' --title 'libedit \u2014 changes \u2603'", 1,
         "selfdoc-make: the title: line 1, column 9: U+2014 EM DASH has no code page 437 form (--translit writes --)\n"
         "selfdoc-make: the title: line 1, column 19: U+2603 has no code page 437 form\n"
         "selfdoc-make: " +
             text + ": line 2, column 6: U+2603 has no code page 437 form\n"},
        // Latin-1 is told how to make it UTF-8; --cp437 would show its
        // letters as other glyphs, and is named only for the PC's line drawing.
        {"Latin-1 text", "printf 'caf\\351 na\\357ve\\n' | " + make + " - -o '" + out + "'", 1,
         "selfdoc-make: standard input: line 1, column 4: byte E9 is not UTF-8\n"
         "selfdoc-make: standard input: line 1, column 8: byte EF is not UTF-8\n"
         "selfdoc-make: standard input: is not UTF-8: convert it first, e.g. from Latin-1 with iconv -f latin1 -t "
         "utf-8 (--translit then writes the nearest form of what code page 437 lacks)\n"},
        {"code page 437 line drawing", "printf 'a rule: \\304\\304\\304\\n' | " + make + " - -o '" + out + "'", 1,
         "selfdoc-make: standard input: line 1, column 9: byte C4 is not UTF-8\n"
         "selfdoc-make: standard input: line 1, column 10: byte C4 is not UTF-8\n"
         "selfdoc-make: standard input: line 1, column 11: byte C4 is not UTF-8\n"
         "selfdoc-make: standard input: is not UTF-8, and its line drawing looks like code page 437: if it is, give "
         "--cp437; else convert it to UTF-8 first (iconv -f CODE-PAGE -t utf-8)\n"},
        // Another code page is named in each line, with its own nearest forms.
        {"no form in code page 866",
         "printf 'caf\\303\\251 \\342\\230\\203\\n' | " + make + " - --codepage 866 -o '" + out + "'", 1,
         "selfdoc-make: standard input: line 1, column 4: U+00E9 LATIN SMALL LETTER E WITH ACUTE, which code page 866 "
         "(Cyrillic) has no form for (--translit writes e)\n"
         "selfdoc-make: standard input: line 1, column 6: U+2603, which code page 866 (Cyrillic) has no form for\n"},
        {"Latin-1 text for code page 850", "printf 'caf\\351\\n' | " + make + " - --codepage 850 -o '" + out + "'", 1,
         "selfdoc-make: standard input: line 1, column 4: byte E9 is not UTF-8\n"
         "selfdoc-make: standard input: is not UTF-8: convert it first, e.g. from code page 850 with iconv -f cp850 -t "
         "utf-8 (--translit then writes the nearest form of what code page 850 lacks)\n"},
        {"--codepage auto, which reads", make + " - --codepage auto -o '" + out + "' </dev/null", 2,
         "selfdoc-make: --codepage auto reads a document's code page; to write one, name it, e.g. --codepage 866\n"
         "Try 'selfdoc-make --help'.\n"},
        {"a code page selfdoc does not know", make + " - --codepage 1251 -o '" + out + "' </dev/null", 2,
         "selfdoc-make: --codepage takes one of 437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869, "
         "not '1251'\nTry 'selfdoc-make --help'.\n"},
        {"what --translit cannot write",
         "printf 'a \\342\\200\\224 \\342\\230\\203\\n' | " + make + " - --translit -o '" + out + "'", 1,
         "selfdoc-make: standard input: line 1, column 5: U+2603 has no code page 437 form\n"},
        {"tabs past the bar", make + " - -o '" + out + "' --tabs 81 </dev/null", 2, ""},
        {"title too long", make + " - -o '" + out + "' --title " + std::string(81, 't') + " </dev/null", 1,
         "selfdoc-make: the title is 81 characters; the title bar shows at most 80\n"},
        {"attribute not a hex byte", make + " - -o '" + out + "' --attr 1G </dev/null", 2, ""},
        {"no viewer to bind", make + " - --exe '" + out + "' --viewer /nonexistent </dev/null", 1, ""},
        {"no web viewer for a page", "SELFDOC_WEB_DIR=/nonexistent " + make + " - --html '" + out + "' </dev/null", 1,
         "selfdoc-make: the web viewer (selfdoc-viewer.js and page.html) is not installed; looked in /nonexistent\n"},
        {"a page and an image at once", make + " - --html '" + out + "' -o '" + out + "' </dev/null", 2, ""},
        {"missing file", viewer + " --text /nonexistent/doc", 1,
         "selfdoc: /nonexistent/doc: No such file or directory\n"},
        {"a program without a document", viewer + " --info /bin/true", 1,
         "selfdoc: /bin/true: is a Linux program, not a document image (run it as a program)\n"},
        {"no FILE and nothing bound", viewer + " </dev/null", 2, ""},
    };
    for (const FailingCommand& c : cases) {
        Ran r = run(c.command);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        if (!c.message.empty()) {
            EXPECT_EQ(r.err, c.message) << c.name;
        }
        EXPECT_TRUE(r.out.empty()) << c.name;
        // Checked after every case, so the first one that leaves a file, even an empty or
        // half-written one, is named; the cases after it would then fail as well.
        EXPECT_NE(access(out.c_str(), F_OK), 0) << c.name << ": nothing written";
    }
    // Bytes in code page 866 already, which it was asked to write: the
    // last line says how to give them.
    const Ran r = run("printf '\\217\\340\\250\\242\\245\\342 \\254\\250\\340\\n' | " + make +
                      " - --codepage 866 -o '" + out + "'");
    EXPECT_EQ(r.status, 1);
    const std::string advice =
        "selfdoc-make: standard input: is not UTF-8, and its letters read as code page 866 (Cyrillic): if it is in "
        "that code page, give --cp437 too, which takes its bytes as they stand; else convert it to UTF-8 first "
        "(iconv -f CODE-PAGE -t utf-8)\n";
    // Other lines may come before the advice, as the lines about single bytes do in the Latin-1
    // case above, so just the end is compared.
    EXPECT_TRUE(r.err.ends_with(advice)) << r.err;
    unlink(text.c_str());
}

// Without --title a document is titled with its text's file name, without
// the folders and the extension, and the page selfdoc-make writes with it;
// from standard input, or with an empty --title, it has none.
TEST(Tools, WithoutATitleTheTextsNameIsTheTitle) {
    const std::string dir = tempPath("named");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/web").c_str(), 0755), 0);
    writeFile(dir + "/web/selfdoc-viewer.js", "");
    writeFile(dir + "/web/page.html", "<title>@@TITLE@@</title>\n");
    for (const std::string& name :
         {std::string("README.txt"), std::string("sub/notes.v2.txt"), std::string("caf\u00e9 \u2014 menu")})
        writeFile(dir + "/" + name, "hello\n");
    struct Case {
        const char* name;
        std::string command, title;
    };
    // The folders go, and of the name just the last extension: sub/notes.v2.txt gives notes.v2. A
    // character the code page lacks is no error in a title taken from a file name, as it is in one
    // given with --title: the dash becomes -- without --translit. With no title the line ends
    // right after "title: ".
    const Case cases[] = {
        {"a name and its extension", make + " README.txt -o out.sdoc", "title: README"},
        {"in a folder, with a dot inside", make + " sub/notes.v2.txt -o out.sdoc", "title: notes.v2"},
        {"no extension, and a character code page 437 lacks", make + " 'caf\u00e9 \u2014 menu' -o out.sdoc",
         "title: caf\u00e9 -- menu"},
        {"standard input", make + " - -o out.sdoc <README.txt", "title: "},
        {"an empty --title", make + " README.txt -o out.sdoc --title ''", "title: "},
    };
    for (const Case& c : cases) {
        const Ran made = run("cd '" + dir + "' && " + c.command);
        ASSERT_EQ(made.status, 0) << c.name << ": " << made.err;
        // The report is asked for in UTF-8 so that the é of the third name comes back as itself;
        // in an ASCII locale it would be an e.
        const std::string info = run("LC_ALL=C.UTF-8 " + viewer + " --info '" + dir + "/out.sdoc'").out;
        EXPECT_EQ(info.substr(0, info.find('\n')), c.title) << c.name;
    }
    ASSERT_EQ(run("cd '" + dir + "' && SELFDOC_WEB_DIR=web " + make + " README.txt --html out.html").status, 0);
    EXPECT_EQ(readFile(dir + "/out.html"), "<title>README</title>\n");
    run("rm -rf '" + dir + "'");
}

// A file only its owner may read; as root, the command runs as nobody so that
// the permission holds.
std::string asOtherUser(const std::string& command) {
    // setpriv starts the program it is given directly, so the command has to begin with that
    // program: an environment prefix or a cd in front would be taken for its name. In a pipeline
    // just the first part would change its user. Redirections are made by the shell around it,
    // still as the user who runs the tests.
    return getuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " + command : command;
}

// Every file selfdoc is handed that is not a document it can show gives one
// line naming the file and what is wrong, exit status 1, and nothing on
// standard output, both when shown and when asked about.
TEST(Tools, BadFilesAreRefusedWithOneLine) {
    std::string dir = tempPath("bad");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string text = dir + "/doc.txt", good = dir + "/good.sdoc";
    writeFile(text, "one\ntwo\nthree\n");
    ASSERT_EQ(run(make + " '" + text + "' -o '" + good + "'").status, 0);
    const std::string image = readFile(good);
    // A copy of the good image with one 16-bit field changed. The address is the one the field has
    // in the running program, which fileOffset turns into a place in the file; the low byte goes
    // first, so 0xF000 is written as 00 F0.
    auto withWord = [&](uint16_t address, uint16_t value) {
        std::string bytes = image;
        bytes[layout::fileOffset(address)] = static_cast<char>(value & 0xFF);
        bytes[layout::fileOffset(address) + 1] = static_cast<char>(value >> 8);
        return bytes;
    };
    writeFile(dir + "/empty", "");
    // 1000 bytes still begin with "MZ" but end long before the 4381 that the fixed fields need, so
    // the length has to be checked before any field is read.
    writeFile(dir + "/truncated", image.substr(0, 1000));
    writeFile(dir + "/table-outside", withWord(layout::tableAddressWord, 0xF000));
    // 0x9000 is the 36864 of the message: far more text than the file has, so a reader that
    // believed the field would run past its end.
    writeFile(dir + "/text-outside", withWord(layout::textLengthWord, 0x9000));
    writeFile(dir + "/unreadable", image);
    chmod((dir + "/unreadable").c_str(), 0);
    // Programs of other kinds, made here: a PE header named at 3Ch, a DOS
    // program's own entry point; and self-displaying executables that lost
    // their document (stripped, or cut with the trailer kept).
    std::string windows(512, '\0'), dos(512, '\0');
    windows.replace(0, 2, "MZ");
    // The word at 3Ch holds the offset of the PE header, low byte first: 80h, where the signature
    // goes next. The string is built with its length, as a plain literal would end at the first of
    // its two NULs.
    windows[0x3C] = static_cast<char>(0x80);
    windows.replace(0x80, 4, std::string("PE\0\0", 4));
    writeFile(dir + "/windows.exe", windows);
    dos.replace(0, 2, "MZ");
    // The header's size is counted in paragraphs of 16 bytes: 20h of them make the 512, which is
    // all of this file.
    dos[0x08] = 0x20;  // 512 bytes of header, the code at 0000:0000
    writeFile(dir + "/dos.exe", dos);
    const std::string exe = dir + "/bound";
    ASSERT_EQ(run(make + " '" + text + "' --exe '" + exe + "' --viewer " + viewer).status, 0);
    // strip copies what the ELF file describes and drops what was appended behind it, here the
    // document and the trailer. What is left is the bare viewer.
    ASSERT_EQ(run("strip -o '" + dir + "/stripped' '" + exe + "'").status, 0);
    const std::string bound = readFile(exe);
    // The trailer is the last trailerSize bytes of the file. Kept behind a mere 1000 bytes, it
    // speaks of a document the file no longer has room for.
    writeFile(dir + "/cut", bound.substr(0, 1000) + bound.substr(bound.size() - trailerSize));
    std::string damaged = bound;
    // The executable is the viewer, then the image, then the trailer, so going back by the sizes
    // of the last two gives the image's first byte. The trailer stays right, and what fails is the
    // image itself.
    damaged[bound.size() - trailerSize - image.size()] = 'X';  // the bound image's "MZ"
    writeFile(dir + "/damaged", damaged);
    // 64 GB without a byte stored: read whole, it would not end.
    writeFile(dir + "/huge", "");
    // truncate lengthens the file with a hole that reads as zeros, so it takes no disk space. Its
    // start is no "MZ", and that is what has to be reported.
    ASSERT_EQ(truncate((dir + "/huge").c_str(), 64LL << 30), 0);

    struct Case {
        const char* file;
        std::string message;
    };
    // The numbers follow from the files made above: the three lines have a table of 4 entries, and
    // the text's end is measured against the real size of the image. An empty name stands for the
    // folder itself.
    const Case cases[] = {
        {"missing", "No such file or directory"},
        {"", "is a directory"},
        {"unreadable", "Permission denied"},
        {"empty", "is empty"},
        {"truncated", "too short for a document image (1000 bytes; the fixed fields need 4381)"},
        {"table-outside", "the line table (4 entries at address 0xF000) lies outside the file"},
        {"text-outside", "the text (36864 bytes from offset 0x16A8) runs past the end of the file (" +
                             std::to_string(image.size()) + " bytes)"},
        {"huge", "not a document image (it does not begin with \"MZ\")"},
        {"doc.txt", "is a text file, not a document image (selfdoc-make makes one of it)"},
        {"windows.exe", "is a Windows program, not a document image (run it on Windows)"},
        {"dos.exe", "is a DOS program, not a document image (run it under DOS or in DOSBox)"},
        {"stripped",
         "is selfdoc's viewer with no document bound to it (strip and executable packers cut off a "
         "self-displaying executable's document: bind it again with selfdoc-make --exe)"},
        {"cut",
         "is a self-displaying executable whose document is cut off or damaged (its trailer names more than "
         "the file holds)"},
        {"damaged",
         "is a self-displaying executable whose document is damaged: not a document image (it does not "
         "begin with \"MZ\")"},
    };
    for (const Case& c : cases) {
        std::string path = std::string(c.file).empty() ? dir : dir + "/" + c.file;
        for (const std::string& how : {std::string(""), std::string("--info ")}) {
            // All the cases run as the other user, not just the unreadable file: the folder is
            // open to everyone at 0755, so the others give the same message either way. Standard
            // input is empty, so a viewer that wrongly accepted a file would not wait for keys.
            Ran r = run(asOtherUser(viewer + " " + how + "'" + path + "' </dev/null"));
            EXPECT_EQ(r.status, 1) << c.file << how;
            EXPECT_EQ(r.err, "selfdoc: " + path + ": " + c.message + "\n") << c.file << how;
            EXPECT_TRUE(r.out.empty()) << c.file << how;
        }
    }
    chmod((dir + "/unreadable").c_str(), 0644);
    run("rm -rf '" + dir + "'");
}

// A failed selfdoc-make leaves the image it would have replaced as it was.
TEST(Tools, FailedWritesLeaveTheOldImage) {
    std::string dir = tempPath("keep");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string text = dir + "/doc.txt", out = dir + "/doc.sdoc", big = dir + "/big.txt", secret = dir + "/secret.txt";
    writeFile(text, "the good one\n");
    ASSERT_EQ(run(make + " '" + text + "' -o '" + out + "'").status, 0);
    // The image that has to survive: after each failing command the output is compared with these
    // bytes.
    const std::string before = readFile(out);
    writeFile(big, "");
    ASSERT_EQ(truncate(big.c_str(), 1LL << 30), 0);  // a gigabyte, read no further than the limit
    writeFile(secret, "hidden\n");
    // Without any permission the file is closed to its owner too; root alone would still read it,
    // and so the case that uses it goes through asOtherUser.
    chmod(secret.c_str(), 0);
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += "a\n";  // 60,000 bytes with CR LF, and 20,000 entries
    writeFile(dir + "/lines.txt", lines);
    std::string thrice;
    for (int i = 0; i < 4135; ++i) thrice += std::string(50, 'x') + "\n";  // 210,885 bytes, thrice the segment
    writeFile(dir + "/long.txt", thrice);

    const FailingCommand cases[] = {
        // The text as the image would hold it, and the room the segment
        // leaves beside the line table of as many lines.
        {"text too large to be read", make + " '" + big + "' -o '" + out + "'", 1,
         "selfdoc-make: " + big +
             ": the text is 1073741824 bytes; a document image has room for at most 59540 bytes of text (in one "
             "line, 2 fewer for each line more)\n"},
        {"endless text, read as far as the limit", make + " /dev/zero -o '" + out + "'", 1,
         "selfdoc-make: /dev/zero: the text is more than 16777216 bytes; a document image has room for at "
         "most 59540 bytes of text (in one line, 2 fewer for each line more)\n"},
        {"text too large", make + " '" + dir + "/long.txt' -o '" + out + "'", 1,
         "selfdoc-make: " + dir +
             "/long.txt: the text takes 215020 bytes in 4135 lines, its line ends made CR LF; a document image "
             "has room for 51272 bytes of text in that many lines\n"},
        {"text and table too large", make + " '" + dir + "/lines.txt' -o '" + out + "'", 1,
         "selfdoc-make: " + dir +
             "/lines.txt: the text takes 60000 bytes in 20000 lines, its line ends made CR LF; a document image "
             "has room for 19542 bytes of text in that many lines\n"},
        {"unreadable input", asOtherUser(make + " '" + secret + "' -o /tmp/selfdoc-never-written"), 1,
         "selfdoc-make: " + secret + ": Permission denied\n"},
        {"title too long", make + " '" + text + "' -o '" + out + "' --title " + std::string(81, 't'), 1,
         "selfdoc-make: the title is 81 characters; the title bar shows at most 80\n"},
        {"bad attribute", make + " '" + text + "' -o '" + out + "' --attr 123", 2, ""},
        {"unwritable output", make + " '" + text + "' -o '" + dir + "/no/such/dir/doc.sdoc'", 1,
         "selfdoc-make: " + dir + "/no/such/dir/doc.sdoc: No such file or directory\n"},
        {"output directory not writable", asOtherUser(make + " '" + text + "' -o '" + out + "'"), 1,
         "selfdoc-make: " + out + ": Permission denied\n"},
    };
    // Closed after all the inputs are written, as nothing can be created in it from here on. A
    // command that needs a temporary file beside the output is refused, and the other errors have
    // to be found without one.
    chmod(dir.c_str(), 0555);
    for (const FailingCommand& c : cases) {
        Ran r = run(c.command);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        if (!c.message.empty()) {
            EXPECT_EQ(r.err, c.message) << c.name;
        }
        // Also holds the case with no message of its own to saying something on standard error.
        EXPECT_FALSE(r.err.empty()) << c.name;
        EXPECT_EQ(readFile(out), before) << c.name << ": the old image stands";
    }
    // Opened again before the clean-up: an ordinary user could not delete the files of a folder
    // that is closed to writing.
    chmod(dir.c_str(), 0755);
    // The case with the unreadable input writes to /tmp, where the other user may create files, so
    // the input is the one thing that can stop it. Its output must not be there either.
    EXPECT_NE(access("/tmp/selfdoc-never-written", F_OK), 0);
    // Nothing but the inputs and the image is left behind:
    // no temporary file.
    Ran listing = run("ls -A '" + dir + "'");
    // ls -A lists names that begin with a dot as well, so a hidden temporary file would show.
    EXPECT_EQ(listing.out, "big.txt\ndoc.sdoc\ndoc.txt\nlines.txt\nlong.txt\nsecret.txt\n");
    chmod(secret.c_str(), 0644);
    run("rm -rf '" + dir + "'");
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    // The permission bits with setuid, setgid and sticky, without the file's type. stat follows
    // links, so a link gives its target's mode. A missing file gives 0, which matches none of the
    // modes expected below.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// -o keeps what it replaces: a link's target is replaced and the link kept,
// a device is written in place, a file keeps its mode (an --exe output gets
// execute bits where it may be read), "-" is standard output, and a write
// that fails midway (a disk that fills up) leaves the old image whole.
TEST(Tools, OutputsKeepWhatTheyReplace) {
    const std::string dir = tempPath("outputs");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
    const std::string text = dir + "/doc.txt";
    writeFile(text, "the new one\n");
    // The image as standard output gives it is the measure for the later outputs: the link's
    // target, the second hard link and what came through the FIFO must all hold these bytes.
    const std::string image = run(make + " '" + text + "' -o -").out;
    ASSERT_GT(image.size(), 1000u) << "-o - writes the image to standard output";
    EXPECT_EQ(image.substr(0, 2), "MZ");

    // A relative link, from a folder of its own, to a file in another.
    writeFile(dir + "/real/doc.sdoc", "old");
    // 0600 is narrower than the mode a new file usually gets, so a target made anew without taking
    // over the old mode would be noticed.
    ASSERT_EQ(chmod((dir + "/real/doc.sdoc").c_str(), 0600), 0);
    // The link's text counts from the folder the link is in, not from the one the command runs in;
    // a program that resolved it from its own folder would miss the file.
    ASSERT_EQ(symlink("real/doc.sdoc", (dir + "/link.sdoc").c_str()), 0);
    Ran r = run(make + " '" + text + "' -o '" + dir + "/link.sdoc'");
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and report a regular file even if the
    // link were gone.
    ASSERT_EQ(lstat((dir + "/link.sdoc").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is kept";
    EXPECT_EQ(readFile(dir + "/real/doc.sdoc"), image) << "its target is replaced";
    EXPECT_EQ(modeOf(dir + "/real/doc.sdoc"), 0600u) << "and keeps its mode";

    // An --exe output onto a 0640 file: execute bits where it may be read.
    writeFile(dir + "/tool", "old");
    ASSERT_EQ(chmod((dir + "/tool").c_str(), 0640), 0);
    r = run(make + " '" + text + "' --exe '" + dir + "/tool' --viewer " + viewer);
    ASSERT_EQ(r.status, 0) << r.err;
    // Each read bit brings its execute bit: 6 becomes 7 for the owner, 4 becomes 5 for the group,
    // and the others, who may not read, stay at 0.
    EXPECT_EQ(modeOf(dir + "/tool"), 0750u);
    EXPECT_EQ(run("'" + dir + "/tool' --text").out, "the new one\r\n");

    // A second hard link keeps seeing the file: it is written in place, and
    // nothing of a longer old file stays after the new one.
    writeFile(dir + "/one.sdoc", std::string(200000, 'o'));
    // Two names for one file. Had the output been renamed over one.sdoc, two.sdoc would still show
    // the old bytes; so it is the second name that is read. The old content is far longer than an
    // image, so bytes left behind it would show too.
    ASSERT_EQ(link((dir + "/one.sdoc").c_str(), (dir + "/two.sdoc").c_str()), 0);
    ASSERT_EQ(run(make + " '" + text + "' -o '" + dir + "/one.sdoc'").status, 0);
    EXPECT_EQ(readFile(dir + "/two.sdoc"), image);
    // An executable written so gets its execute bits.
    writeFile(dir + "/three", std::string(9000000, 'o'));
    ASSERT_EQ(chmod((dir + "/three").c_str(), 0640), 0);
    ASSERT_EQ(link((dir + "/three").c_str(), (dir + "/four").c_str()), 0);
    ASSERT_EQ(run(make + " '" + text + "' --exe '" + dir + "/three' --viewer " + viewer).status, 0);
    EXPECT_EQ(modeOf(dir + "/four"), 0750u);
    EXPECT_EQ(run("'" + dir + "/four' --text").out, "the new one\r\n");
    // Both names go now, as the listing at the end expects just the files named there. The FIFO,
    // what was read from it and the devices are removed below for the same reason.
    unlink((dir + "/three").c_str());
    unlink((dir + "/four").c_str());

    // A FIFO is written, not replaced by a file; so are devices (made here,
    // where this user may make them, so that the system's own stay safe).
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    // Opening a FIFO waits for its other end, so the reader is started first, in the background,
    // and both sides have a time limit in case one never comes. The status of selfdoc-make is put
    // aside because wait replaces it, and wait makes sure that got is complete before it is read.
    r = run("cd '" + dir + "' && { timeout 10 cat fifo >got & timeout 10 " + make +
            " doc.txt -o fifo; s=$?; wait; exit $s; }");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir + "/got"), image);
    ASSERT_EQ(lstat((dir + "/fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is still there";
    unlink((dir + "/got").c_str());
    unlink((dir + "/fifo").c_str());
    // On Linux, device 1,3 is the null device and 1,7 the full one. Making them takes privileges,
    // and a file system mounted without devices lets them be made but not opened, hence the trial
    // write. Where any step fails, this part is passed over without failing the test.
    const bool devices = mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                         mknod((dir + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0 &&
                         access((dir + "/null").c_str(), W_OK) == 0 && run("echo >'" + dir + "/null'").status == 0;
    if (devices) {
        r = run(make + " '" + text + "' -o '" + dir + "/null'");
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(stat((dir + "/null").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is still there";
        // The full device answers each write with "No space left on device": an output that opens
        // well and then fails.
        r = run(make + " '" + text + "' -o '" + dir + "/full'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "selfdoc-make: " + dir + "/full: No space left on device\n");
    }
    unlink((dir + "/null").c_str());
    unlink((dir + "/full").c_str());

    // A disk that fills up midway: the file-size limit stops the write after
    // 1 KB, as a full disk would.
    writeFile(dir + "/kept.sdoc", "the old image");
    // Past the limit the system sends XFSZ, which would kill the program. The shell ignores it,
    // and an ignored signal stays ignored through exec, so the write returns the error "File too
    // large" and the program has to deal with it.
    r = run("sh -c \"trap '' XFSZ; ulimit -f 1; exec " + make + " '" + text + "' -o '" + dir + "/kept.sdoc'\"");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "selfdoc-make: " + dir + "/kept.sdoc: File too large\n");
    EXPECT_EQ(readFile(dir + "/kept.sdoc"), "the old image");

    Ran listing = run("ls -A '" + dir + "' '" + dir + "/real'");
    EXPECT_EQ(listing.out,
              dir + ":\ndoc.txt\nkept.sdoc\nlink.sdoc\none.sdoc\nreal\ntool\ntwo.sdoc\n\n" + dir + "/real:\ndoc.sdoc\n")
        << "no temporary file is left";
    run("rm -rf '" + dir + "'");
}

// Looks at the title field in the file itself, then at what --info says of it: the mark behind the
// title is what the round trip above turns back into --raw-title.
TEST(Tools, RawTitleIsStoredFromTheLeft) {
    std::string out = tempPath("title.sdoc");
    ASSERT_EQ(run(make + " - -o '" + out + "' --title Left --raw-title </dev/null").status, 0);
    std::ifstream f(out, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Makes sure the field lies inside the file; substr with a start past the end would throw.
    ASSERT_GT(bytes.size(), layout::fileOffset(layout::title) + 6);
    // The length is given because the expected bytes end in two NULs: the title starts at the
    // field's first byte and zeros follow it.
    EXPECT_EQ(bytes.substr(layout::fileOffset(layout::title), 6), std::string("Left\0\0", 6));
    EXPECT_EQ(run(viewer + " --info '" + out + "'").out.substr(0, 39), "title: Left (from the bar's left edge)\n");
    unlink(out.c_str());
}

// The conventions of a Linux command: a mistake on the command line is one
// line and a pointer to --help, with status 2; output that cannot be written
// is a failure.
TEST(Tools, CommandLineMistakesAndFailedOutput) {
    // Status 2 is for a command that was typed wrongly, 1 for one that was right but could not be
    // carried out. The full device takes no byte, so the help and version cases pass just when the
    // programs check that their output was really written.
    const FailingCommand cases[] = {
        {"unknown option", viewer + " --bogus", 2, "selfdoc: unknown option '--bogus'\nTry 'selfdoc --help'.\n"},
        {"unknown short option", viewer + " -x doc", 2, "selfdoc: unknown option '-x'\nTry 'selfdoc --help'.\n"},
        {"three files", viewer + " a b c", 2,
         "selfdoc: only one FILE, and one MEMBER of it, can be shown\nTry 'selfdoc --help'.\n"},
        {"no file, nothing bound", viewer + " </dev/null", 2,
         "selfdoc: no FILE given, and no document is bound to this program\nTry 'selfdoc --help'.\n"},
        {"make: unknown option", make + " --bogus", 2,
         "selfdoc-make: unknown option '--bogus'\nTry 'selfdoc-make --help'.\n"},
        {"make: bad attribute", make + " - -o x --attr 1G", 2,
         "selfdoc-make: --attr takes two hex digits, e.g. 1F, not '1G'\nTry 'selfdoc-make --help'.\n"},
        {"make: a second TEXT", make + " a.txt b.sdoc", 2,
         "selfdoc-make: only one TEXT can be written; to name the output, use -o OUT\nTry 'selfdoc-make --help'.\n"},
        {"make: no output", make + " in.txt", 2,
         "selfdoc-make: no output given (-o OUT, --exe OUT or --html OUT)\nTry 'selfdoc-make --help'.\n"},
        {"help onto a full disk", viewer + " --help >/dev/full", 1,
         "selfdoc: cannot write the help: No space left on device\n"},
        {"version onto a full disk", viewer + " --version >/dev/full", 1,
         "selfdoc: cannot write the version: No space left on device\n"},
        {"make: help onto a full disk", make + " --help >/dev/full", 1,
         "selfdoc-make: cannot write the help: No space left on device\n"},
        {"make: version onto a full disk", make + " --version >/dev/full", 1,
         "selfdoc-make: cannot write the version: No space left on device\n"},
    };
    for (const FailingCommand& c : cases) {
        Ran r = run(c.command);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.err, c.message) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name;
    }
    // The counterpart of the cases above: help that was asked for goes to standard output with
    // status 0, and nothing goes to standard error.
    for (const std::string& program : {viewer, make}) {
        Ran help = run(program + " --help");
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.substr(0, 7), "usage: ");
        EXPECT_TRUE(help.err.empty());
    }
}

// "--" ends the options: a file whose name begins with a dash can be named.
TEST(Tools, DoubleDashEndsTheOptions) {
    std::string dir = tempPath("dash");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    writeFile(dir + "/-doc.txt", "dashed\n");
    // The output after -o is an option's value, so it stands before the --; the text comes after
    // it, where its dash no longer makes it an option.
    ASSERT_EQ(run("cd '" + dir + "' && " + make + " -o ./-doc.sdoc -- -doc.txt").status, 0);
    Ran text = run("cd '" + dir + "' && " + viewer + " --text -- -doc.sdoc");
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "dashed\r\n");
    run("rm -rf '" + dir + "'");
}

// Names in messages are quoted as coreutils quotes them: a name that holds
// control bytes never reaches the terminal raw.
TEST(Tools, NamesInMessagesAreQuoted) {
    // The shell gives the programs ESC and BEL as they stand.
    const std::string hostile = "\"$(printf 'no\\033]0;T\\007')\"";  // sets the window's title
    struct Case {
        const char* name;
        std::string command, message;
    };
    // Plain stretches stand in single quotes and control bytes in $'...': ESC as \033 and BEL as
    // \a. Pasted back into a shell, the quoted name is the same name again. A blank is reason
    // enough for quotes; a name of ordinary characters gets none.
    const Case cases[] = {
        {"viewer", viewer + " " + hostile, "selfdoc: 'no'$'\\033'']0;T'$'\\a': No such file or directory\n"},
        {"viewer --info", viewer + " --info " + hostile,
         "selfdoc: 'no'$'\\033'']0;T'$'\\a': No such file or directory\n"},
        {"make input", make + " " + hostile + " -o /nonexistent/x",
         "selfdoc-make: 'no'$'\\033'']0;T'$'\\a': No such file or directory\n"},
        {"make output", make + " - -o /nonexistent/" + hostile + " </dev/null",
         "selfdoc-make: '/nonexistent/no'$'\\033'']0;T'$'\\a': No such file or directory\n"},
        {"make option", make + " --" + hostile,
         "selfdoc-make: unknown option '--no'$'\\033'']0;T'$'\\a'\n"
         "Try 'selfdoc-make --help'.\n"},
        {"a name with a space", viewer + " 'two words'", "selfdoc: 'two words': No such file or directory\n"},
        {"a plain name", viewer + " plain.sdoc", "selfdoc: plain.sdoc: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        Ran r = run("LC_ALL=C.UTF-8 " + c.command);
        EXPECT_EQ(r.err, c.message) << c.name;
        // Looked for by itself too, so that a changed wording above cannot hide an ESC that gets
        // through.
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << c.name;
    }
    // Not UTF-8: bytes above 0x7F are escaped too.
    EXPECT_EQ(run("LC_ALL=C " + viewer + " caf\u00e9").err, "selfdoc: 'caf'$'\\303\\251': No such file or directory\n");
    // The é is the two bytes C3 A9, octal 303 251. In the C locale each is escaped; in UTF-8 they
    // are one printable letter, and the name needs no quotes.
    EXPECT_EQ(run("LC_ALL=C.UTF-8 " + viewer + " caf\u00e9").err, "selfdoc: caf\u00e9: No such file or directory\n");
}

// --info in a locale that is not UTF-8 writes the screen's ASCII stand-ins.
TEST(Tools, InfoInAnAsciiLocaleWritesStandIns) {
    std::string text = tempPath("ascii.txt"), image = tempPath("ascii.sdoc");
    writeFile(text, "\u250C\u2500\u2510 ~#\u00e9 ~/X{caf\u00e9 \u2591}\n");
    ASSERT_EQ(run(make + " '" + text + "' -o '" + image + "' --title '\u2551 Box \u2551'").status, 0);
    Ran ascii = run("LC_ALL=C LANG=C " + viewer + " --info '" + image + "'");
    EXPECT_EQ(ascii.status, 0);
    // The unsigned type matters: as a signed char a byte above 7F would be negative and pass as
    // less than 0x80.
    for (unsigned char c : ascii.out) EXPECT_LT(c, 0x80) << ascii.out;
    EXPECT_EQ(ascii.out.substr(0, 14), "title: | Box |") << ascii.out;
    // The three box characters and the blank fill columns 1 to 4, so the label is at 5. Places
    // count the text's characters, whatever the locale writes for them.
    EXPECT_NE(ascii.out.find("~#e  line 1, column 5"), std::string::npos) << ascii.out;
    EXPECT_NE(ascii.out.find("~/X{cafe #}"), std::string::npos) << ascii.out;
    Ran utf8 = run("LC_ALL=C.UTF-8 " + viewer + " --info '" + image + "'");
    // 18 is a count of bytes: 7 for "title: ", 5 for " Box " and 3 for each of the two double bars
    // in UTF-8.
    EXPECT_EQ(utf8.out.substr(0, 18), "title: \u2551 Box \u2551") << utf8.out;
    EXPECT_NE(utf8.out.find("~/X{caf\u00e9 \u2591}"), std::string::npos) << utf8.out;
    unlink(text.c_str());
    unlink(image.c_str());
}

// A Cyrillic document (code page 866) as --info, --json and an archive's
// list tell it: in 437's glyphs with a word on what it looks like, or in
// the code page asked for (guessed, with auto), which the report names.
TEST(Tools, InfoAndListsReadTheCodePageAskedFor) {
    // "Русский" and a sentence, in code page 866.
    const std::string title = "\x90\xE3\xE1\xE1\xAA\xA8\xA9";
    const std::string text =
        "\x9D\xE2\xAE\xE2 \xA4\xAE\xAA\xE3\xAC\xA5\xAD\xE2 \xAF\xAE\xAA\xA0\xA7\xEB\xA2\xA0\xA5\xE2 "
        "\xE1\xA5\xA1\xEF \xE1\xA0\xAC. ~/X{echo \x8C\xA8\xE0}\n";
    const std::string russian = "\u0420\u0443\u0441\u0441\u043a\u0438\u0439";
    const std::string image = tempPath("russian.sdoc"), zip = tempPath("russian.zip");
    // The image is built straight from the bytes, without selfdoc-make, and nothing in it says
    // which code page they are in. The viewer has to be told, or has to guess from the letters.
    const std::vector<uint8_t> bytes = test::imageFile(text, title);
    const std::string file(bytes.begin(), bytes.end());
    writeFile(image, file);
    // Both members are the same document, so a list has to give the same title twice, read in the
    // code page asked for.
    writeFile(zip, test::storedZip({{"ONE.EXE", file}, {"TWO.EXE", file}}));
    struct Case {
        const char* what;
        std::string options, file;
        // Pieces that must each turn up somewhere in standard output; the rest of the report is
        // left open.
        std::vector<std::string> says;
    };
    // The first case shows the title's seven bytes as code page 437 draws them, along with the
    // hint. In JSON codePage is the page the document was read in and looksLike the one its
    // letters suggest, so without --codepage the two differ: 437 and 866.
    const Case cases[] = {
        {"not asked for",
         "--info",
         image,
         {"title: \u00c9\u03c0\u00df\u00df\u00ac\u00bf\u2310\n",
          "text looks like code page 866 (Cyrillic); read it with --codepage 866\n"}},
        {"asked for",
         "--info --codepage 866",
         image,
         {"title: " + russian + "\n", "read in: code page 866 (Cyrillic)\n",
          "~/X{echo \u041c\u0438\u0440}  run a command\n"}},
        {"guessed", "--codepage auto --info", image, {"title: " + russian + "\n", "read in: code page 866"}},
        {"as JSON",
         "--info --json --codepage auto",
         image,
         {"\"title\": \"" + russian + "\"", "\"codePage\": 866,", "\"looksLike\": 866,"}},
        {"as JSON, not asked for", "--info --json", image, {"\"codePage\": 437,", "\"looksLike\": 866,"}},
        {"an archive's list", "--codepage 866", zip, {"ONE.EXE  " + russian + "\nTWO.EXE  " + russian + "\n"}},
        {"an archive's list, guessed", "--codepage auto", zip, {"ONE.EXE  " + russian + "\n"}},
    };
    for (const Case& c : cases) {
        // The status is not checked here: an archive that holds several documents is listed with
        // status 2, as the archive test shows, while the single image gives a plain report.
        const Ran r = run("LC_ALL=C.UTF-8 " + viewer + " " + c.options + " '" + c.file + "'");
        for (const std::string& part : c.says)
            EXPECT_NE(r.out.find(part), std::string::npos) << c.what << "\n" << r.out;
    }

    // An option at the end of the line with no value is answered like a wrong value, with an empty
    // one quoted.
    const FailingCommand mistakes[] = {
        {"an unknown code page", viewer + " --codepage 999 '" + image + "'", 2,
         "selfdoc: --codepage takes 437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869, or auto, "
         "not '999'\nTry 'selfdoc --help'.\n"},
        {"no code page", viewer + " '" + image + "' --codepage", 2,
         "selfdoc: --codepage takes 437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869, or auto, "
         "not ''\nTry 'selfdoc --help'.\n"},
    };
    for (const FailingCommand& c : mistakes) {
        const Ran r = run(c.command);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.err, c.message) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name;
    }
    unlink(image.c_str());
    unlink(zip.c_str());
}

// A document from a pipe, a FIFO or standard input is read whole (up to a
// cap), a self-displaying executable recognised there as in a file.
TEST(Tools, DocumentsComeDownPipes) {
    std::string dir = tempPath("pipes");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string text = dir + "/doc.txt", image = dir + "/doc.sdoc", exe = dir + "/doc.exe", fifo = dir + "/fifo";
    writeFile(text, "piped ~/X{true}\n");
    ASSERT_EQ(run(make + " '" + text + "' -o '" + image + "'").status, 0);
    ASSERT_EQ(run(make + " '" + text + "' --exe '" + exe + "' --viewer " + viewer).status, 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string expectedText = "piped ~/X{true}\r\n";
    // What --info says of the image as a file; the same image and the executable coming through
    // pipes must give the same words.
    const std::string info = run(viewer + " --info '" + image + "'").out;
    // An empty reference would match commands that print nothing, so the test stops here if there
    // is none.
    ASSERT_FALSE(info.empty());

    struct Case {
        const char* name;
        std::string command, out;
    };
    // The writer of a FIFO waits until the viewer opens it, so it runs in the background of a
    // subshell, and the viewer's status and output are what the command returns. A FIFO can be
    // read once and has no size, so the viewer cannot go back to look for the trailer and has to
    // keep what it has read.
    const Case cases[] = {
        {"image into -", "cat '" + image + "' | " + viewer + " --text -", expectedText},
        {"executable into -", "cat '" + exe + "' | " + viewer + " --text -", expectedText},
        {"image on standard input", viewer + " --info - <'" + image + "'", info},
        {"executable on standard input", viewer + " --info - <'" + exe + "'", info},
        {"image through a FIFO", "(cat '" + image + "' >'" + fifo + "' &); " + viewer + " --info '" + fifo + "'", info},
        {"executable through a FIFO", "(cat '" + exe + "' >'" + fifo + "' &); " + viewer + " --text '" + fifo + "'",
         expectedText},
        {"text from a pipe",
         "printf 'from a pipe\\n' | " + make + " - -o '" + dir + "/piped.sdoc' && " + viewer + " --text '" + dir +
             "/piped.sdoc'",
         "from a pipe\r\n"},
    };
    for (const Case& c : cases) {
        Ran r = run(c.command);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
    }

    // 17,000,000 bytes are just past the cap of 16 x 1024 x 1024 = 16,777,216. The status of a
    // pipeline is that of its last command, the viewer, so it does not matter how head ends when
    // the viewer stops reading.
    const FailingCommand failing[] = {
        {"past the cap", "head -c 17000000 /dev/zero | " + viewer + " --info -", 1,
         "selfdoc: -: holds more than 16 MiB, more than any document image or self-displaying executable\n"},
        {"a program with nothing bound", "cat /bin/true | " + viewer + " --info -", 1,
         "selfdoc: -: is a Linux program, not a document image (run it as a program)\n"},
        {"an empty pipe", "true | " + viewer + " --info -", 1, "selfdoc: -: is empty\n"},
        {"not an image", "echo hello | " + viewer + " -", 1,
         "selfdoc: -: is a text file, not a document image (selfdoc-make makes one of it)\n"},
    };
    for (const FailingCommand& c : failing) {
        Ran r = run(c.command);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.err, c.message) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name;
    }
    run("rm -rf '" + dir + "'");
}

// --version tells the licence and the notices of what the static programs
// carry: glibc in both, ncurses' terminfo library in the viewer (and so in
// every self-displaying executable).
TEST(Tools, VersionCarriesTheLicenceAndNotices) {
    Ran v = run(viewer + " --version"), m = run(make + " --version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(m.status, 0);
    EXPECT_EQ(v.out.substr(0, v.out.find('\n')), "selfdoc 0.1");
    EXPECT_EQ(m.out.substr(0, m.out.find('\n')), "selfdoc-make 0.1");
    // These hold for both programs. The ncurses notice is looked for in the viewer's output alone,
    // and its absence from selfdoc-make's is checked at the end.
    for (const std::string& out : {v.out, m.out}) {
        EXPECT_NE(out.find("zlib licence"), std::string::npos);
        EXPECT_NE(out.find("GNU Lesser General Public License"), std::string::npos);
        EXPECT_NE(out.find("relink"), std::string::npos);
    }
    // The newline is part of what is searched for: the notice has to keep its line breaks as they
    // stand here.
    EXPECT_NE(v.out.find("shall be included\nin all copies or substantial portions of the Software."),
              std::string::npos);
    EXPECT_NE(v.out.find("Free Software Foundation"), std::string::npos);
    EXPECT_EQ(m.out.find("Permission is hereby granted"), std::string::npos) << "selfdoc-make carries no ncurses";
}

// The bash completion offers each program's options, and files where a
// file goes.
TEST(Tools, BashCompletesOptionsAndFiles) {
    std::string dir = tempPath("complete");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    // Two empty files whose names share a beginning: "do" must offer both, "doc.s" just one.
    writeFile(dir + "/doc.sdoc", "");
    writeFile(dir + "/doc.txt", "");
    struct Case {
        // A blank at the end means that a new, still empty word is being completed, so everything
        // that fits there is offered.
        const char* line;  // the words typed; the last one is completed
        std::string offered;
    };
    // Nothing is offered where nothing can be known: a title is free text, so "d" does not bring
    // up the files that begin with it, and after -- a word with a dash is no option.
    const Case cases[] = {
        {"selfdoc --",
         "--allow-commands --codepage --help --info --json --mono --mouse --no-blink --no-commands --palette --text "
         "--unpack-limit --utf8 --version --"},
        {"selfdoc --palette ", "default vga"},
        {"selfdoc --codepage 8", "850 852 855 857 860 861 862 863 865 866 869"},
        {"selfdoc --unpack-limit ", "512M 1G 4G 8G"},
        {"selfdoc --i", "--info"},
        {"selfdoc do", "doc.sdoc doc.txt"},
        {"selfdoc -- --", ""},
        {"selfdoc-make --e", "--exe"},
        {"selfdoc-make --ra", "--raw-title"},
        {"selfdoc-make --",
         "-- --attr --check --codepage --cp437 --exe --help --html --raw-title --tabs --title --translit --version "
         "--viewer"},
        {"selfdoc-make doc.txt --codepage 86", "860 861 862 863 865 866 869"},
        {"selfdoc-make doc.txt --tabs ", "0 4 8"},
        {"selfdoc-make doc.txt -o doc.s", "doc.sdoc"},
        {"selfdoc-make doc.txt --html doc.s", "doc.sdoc"},
        {"selfdoc-make doc.txt --attr 1", "17 1F"},
        {"selfdoc-make doc.txt --title d", ""},
        {"selfdoc-make -- -", ""},
    };
    for (const Case& c : cases) {
        // Does what bash does on Tab. The line arrives as $0 and is split into COMP_WORDS; read
        // drops a blank at the end, so an empty word is added for it. COMP_CWORD is the last
        // word's index: "selfdoc do" gives 1. The function's name is taken from what complete -p
        // prints after -F, the function is called, and its COMPREPLY is joined into one line.
        const std::string script = std::string("source '") + SELFDOC_SOURCE_DIR +
                                   "/completion/selfdoc'; "
                                   "read -ra COMP_WORDS <<<\"$0\"; [[ $0 == *' ' ]] && COMP_WORDS+=(''); "
                                   "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                                   "f=$(complete -p \"${COMP_WORDS[0]}\" | sed -E 's/.*-F ([^ ]+).*/\\1/'); "
                                   "$f; printf '%s\\n' \"${COMPREPLY[@]}\" | sort | paste -sd' '";
        // The quoted EOS hands the script over as it stands, with no $ in it expanded by the outer
        // shell. bash is named because the script uses arrays and here-strings, which a plain sh
        // need not have. The first word after a -c script becomes its $0.
        Ran r = run("cd '" + dir + "' && bash -c \"$(cat <<'EOS'\n" + script + "\nEOS\n)\" '" + c.line + "'");
        std::string got = r.out.substr(0, r.out.find('\n'));
        std::string want = c.offered;
        // The shell's sort order: compare as sets of words.
        auto words = [](const std::string& s) {
            // The words are sorted but not made unique, so one that is offered twice is still a
            // difference.
            std::vector<std::string> w;
            std::istringstream in(s);
            for (std::string x; in >> x;) w.push_back(x);
            std::sort(w.begin(), w.end());
            return w;
        };
        EXPECT_EQ(words(got), words(want)) << c.line << ": " << r.err;
    }
    run("rm -rf '" + dir + "'");
}

// The options a program's --help lists: the first words of its option lines.
std::set<std::string> helpOptions(const std::string& help) {
    std::set<std::string> options;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first;
        // Option lines are indented by exactly two blanks; the lines that go on with a description
        // are indented further and have a blank where the dash would be. Of "-x, ..." the comma is
        // taken off, and just the first word of a line counts.
        if (line.rfind("  -", 0) == 0 && words >> first) {
            if (first.back() == ',') first.pop_back();
            options.insert(first);
        }
    }
    return options;
}

// The options its man page lists: the first words of the OPTIONS section's
// tagged paragraphs, with groff's escapes taken out.
std::set<std::string> manOptions(const std::string& page) {
    std::set<std::string> options;
    std::istringstream lines(page);
    bool inOptions = false, tagNext = false;
    for (std::string line; std::getline(lines, line);) {
        // Each section heading settles the matter anew: OPTIONS opens the part that is read, and
        // the next heading of any other name closes it.
        if (line.rfind(".SH", 0) == 0) inOptions = line == ".SH OPTIONS";
        if (!inOptions) continue;
        if (line == ".TP") {
            tagNext = true;
            continue;
        }
        if (!tagNext) continue;
        // The tag is the one line right after .TP. The flag is cleared at once, so the description
        // below it is passed over even where it mentions options.
        tagNext = false;
        std::string plain;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') {
                plain += '-';
                ++i;
            } else if (line[i] == '\\' && i + 2 < line.size() && line[i + 1] == 'f') {
                // A font change such as \fB is three characters: these two and the one the loop
                // steps over itself. So "\fIHH\fR" becomes "HH".
                i += 2;
            } else {
                plain += line[i];
            }
        }
        // Drops the macro in front: ".B --attr HH" leaves "--attr HH". With no blank in the line
        // find gives npos, and npos + 1 wraps to 0, so the whole line is kept. A tag that holds
        // blanks therefore has to begin with a macro, or its first word is lost.
        std::istringstream words(plain.substr(plain.find(' ') + 1));
        for (std::string word; words >> word;) {
            if (word.back() == ',') word.pop_back();
            // The first word without a dash is the option's argument, and what follows is no
            // longer part of the name; a word that was nothing but a comma ends the tag as well.
            if (word.empty() || word[0] != '-') break;
            options.insert(word);
        }
    }
    return options;
}

// Keeps the two descriptions of each program in step: an option added to --help or to the man page
// alone makes the sets differ, and the failure prints both.
TEST(Tools, ManPagesListTheOptionsHelpLists) {
    const std::pair<std::string, std::string> programs[] = {
        {viewer, "selfdoc.1"}, {make, "selfdoc-make.1"}, {SELFDOC_EXPORT_BINARY, "selfdoc-export.1"}};
    for (const auto& [program, page] : programs) {
        const std::set<std::string> help = helpOptions(run(program + " --help").out);
        const std::set<std::string> man = manOptions(readFile(std::string(SELFDOC_SOURCE_DIR) + "/man/" + page));
        // Two empty sets would be equal, so a change in either layout that made a reader find
        // nothing would pass unseen; more than five options shows that the help was really read,
        // and the equality below carries that over to the man page.
        EXPECT_GT(help.size(), 5u) << page;
        EXPECT_EQ(help, man) << page;
    }
}

}  // namespace
}  // namespace selfdoc
