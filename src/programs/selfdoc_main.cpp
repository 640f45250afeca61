// selfdoc: shows a document image in the terminal.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#ifdef SELFDOC_READS_ARCHIVES
#include "files/archive_reading.h"
#endif
#include "cli/archive_handover.h"
#include "cli/options.h"
#include "cli/program.h"
#include "export/document_info.h"
#include "files/file_reading.h"
#include "files/messages.h"
#include "image/cp437_text.h"
#include "image/file_kinds.h"
#include "platform/still_pc.h"
#include "platform/terminal/terminal_access.h"
#include "platform/terminal/terminal_pc.h"
#include "viewer/viewer.h"

// The viewer's words (see image/file_kinds.h): kept in the program, so that
// a self-displaying executable stripped of its document is still known.
[[gnu::used]] constexpr char viewerMark[] = "selfdoc viewer; a document may be bound after it";
// Checked at compile time, so changing the words in one of the two constants without the other
// stops the build. The two arrays hold the same words in opposite order, which is why they are
// compared from opposite ends.
static_assert(
    [] {
        // sizeof counts the terminating zero of the literal, which takes no part in the
        // comparison.
        constexpr size_t n = sizeof viewerMark - 1;
        // Equal lengths come first: the loop indexes both arrays with the same n, and n - 1 - i is
        // a valid place in the reversed words just when the lengths agree.
        if (n != sizeof selfdoc::viewerMarkReversed - 1) return false;
        // With i = 0 the first letter, 's', is held against the last letter of the reversed words,
        // and with i = n - 1 the last against the first.
        for (size_t i = 0; i < n; ++i)
            if (viewerMark[i] != selfdoc::viewerMarkReversed[n - 1 - i]) return false;
        return true;
    }(),
    "the words the lookup searches for are the viewer's");

namespace {

// Adjacent literals join into one string, so each piece needs its own \n at the end, or two lines
// of the help run together. main hands this text to Program in either build.
constexpr const char* usage =
    "usage: selfdoc [--mono | --palette vga] [--no-blink] [--mouse]\n"
    "               [--codepage N|auto] [--allow-commands | --no-commands]\n"
    "               [FILE [MEMBER]]\n"
    "       selfdoc --info [--json] [FILE [MEMBER]] | --text [--utf8] [FILE [MEMBER]]\n"
    "Shows the self-displaying document in FILE in the terminal, as its DOS viewer did.\n"
    "FILE is a document image or a self-displaying executable; \"-\" reads it from\n"
    "standard input (keys then come from the terminal). In an archive (zip, tar,\n"
    "gzip, bzip2, xz) it is the document MEMBER, named as DOS names compare, or the\n"
    "archive's only one (several are listed). Without FILE, a self-displaying\n"
    "executable shows the document bound into it.\n"
    "\n"
    "  --mono            show the document as a monochrome display shows it\n"
    "  --palette vga     the VGA's own sixteen colours (brown as brown), in direct\n"
    "                    colour or the nearest of 256; the default is the\n"
    "                    terminal's own sixteen, in its theme\n"
    "  --no-blink        blinking text as a bright background instead\n"
    "  --mouse           let the mouse wheel scroll, three lines a notch (reporting\n"
    "                    takes the terminal's own text selection; most terminals\n"
    "                    then select with Shift)\n"
    "  --allow-commands  run the document's commands (~/X{...}) without asking\n"
    "  --no-commands     skip the document's commands without asking\n"
    "  --codepage N|auto  the code page the document was written in, whose letters\n"
    "                    its bytes show: 437 (the PC's own, the default), 737, 775,\n"
    "                    850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869; auto\n"
    "                    takes the one its text reads as (for --info and --text\n"
    "                    too). A self-displaying executable may record its own\n"
    "                    code page, which is then the default\n"
    "  --info            tell the document's title, colour, size, labels and commands\n"
    "  --json            with --info: the report as one JSON object, for programs\n"
    "  --text            write the document's text, markup and all, into a pipe or file\n"
    "  --utf8            with --text: the text as UTF-8, line ends as LF and the PC's\n"
    "                    glyphs for control bytes, which selfdoc-make --tabs 0 makes\n"
    "                    into the same text again\n"
    "  --unpack-limit SIZE  what an archive FILE may unpack, its archives inside it\n"
    "                    counted (1G, the default; 512M, 8G)\n"
    "  --                the arguments after it are file names, not options\n"
    "  --help            show this help\n"
    "  --version         show the version, the licence and the libraries' notices\n"
    "\n"
    "Without either switch, the status row shows each command and asks before it runs.\n"
    "Keys: arrows, PgUp, PgDn, Home, End move; F finds, C finds again, N goes to a line;\n"
    "Ctrl+S and U scroll by themselves; T writes the text to a file; Esc quits.\n";

// The document's raw text, into a pipe or a file: on a terminal its escape
// sequences would be obeyed. As UTF-8 every control byte is a glyph, so it
// may go anywhere.
int writeText(const selfdoc::Program& program, const selfdoc::DocumentImage& image, bool utf8, selfdoc::CodePage page) {
    // Returns before the terminal check, which therefore concerns the raw bytes alone. The code
    // page matters on this path, where bytes become letters; the raw path below leaves it unused.
    if (utf8) return program.write(selfdoc::storedToText(image.text(), page), "text");
    if (isatty(STDOUT_FILENO))
        return program.fail(
            "--text writes the document's raw bytes, which a terminal would act on: pipe it, "
            "or add --utf8 for the text as UTF-8, which is safe on a terminal");
    // The view is made with an explicit length, so a zero byte in the text does not cut the output
    // short.
    const std::span<const uint8_t> text = image.text();
    return program.write(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), "text");
}

// Without a text screen the viewer refuses to start, with its message on
// standard output, and the reason follows on standard error.
int refuseWithoutTerminal(const selfdoc::Program& program, const selfdoc::DocumentImage& image,
                          const std::string& whyNot) {
    // The viewer runs through its ordinary entry point, but on a PC in the 40-column text mode
    // that has no terminal behind it. What it prints gathers in console and is copied out after
    // viewerMain returns.
    selfdoc::StillPc console(selfdoc::videoMode::text40);
    selfdoc::ViewerContext viewer(console, image);
    selfdoc::viewerMain(viewer);
    const std::span<const uint8_t> printed = console.console();
    std::fwrite(printed.data(), 1, printed.size(), stdout);
    // Standard output may be buffered when it is a pipe or a file. Flushing here keeps the
    // viewer's message ahead of the reason where both streams end in the same place.
    std::fflush(stdout);
    return program.fail("cannot show the document: " + whyNot);
}

// The terminal's traits as the options and the environment choose them.
// The VGA's colours need direct colour or 256; with fewer the terminal's own
// sixteen stay (refused is set), and the reader is told once the screen is
// given back.
selfdoc::TerminalTraits chooseTraits(const selfdoc::ViewerOptions& options, const selfdoc::TerminalProbe& probe,
                                     selfdoc::CodePage page, bool& refused) {
    // Starts from a copy of what the probe found; the options then override single traits, and the
    // probe itself stays as it was for vgaPaletteFor.
    selfdoc::TerminalTraits traits = probe.traits;
    traits.codePage = page;
    // Has to come before the palette is chosen, because that choice reads traits.monochrome.
    // getenv gives null when NO_COLOR is not set.
    selfdoc::chooseColours(traits, options.mono, std::getenv("NO_COLOR"));
    traits.noBlink = options.noBlink;
    refused = false;
    // On a monochrome display a request for the VGA palette is passed over and refused stays
    // false, so the reader gets no message about missing colours.
    if (options.vgaPalette && !traits.monochrome) {
        // Palette::terminal as the answer means that the terminal cannot show the VGA's colours,
        // and so it doubles as the sign of refusal.
        traits.palette = selfdoc::vgaPaletteFor(probe);
        refused = traits.palette == selfdoc::Palette::terminal;
    }
    return traits;
}

// Puts two spaces before each line: "a\nb\n" becomes "  a\n  b\n". An empty string stays empty, as
// the loop is not entered.
std::string indented(const std::string& lines) {
    std::string out;
    size_t at = 0;
    while (at < lines.size()) {
        const size_t end = lines.find('\n', at);
        // The + 1 takes the line's own newline along. In "a\nb\n" the first round has at = 0 and
        // end = 1 and copies two characters; the next starts at 2.
        out += "  " + lines.substr(at, end - at + 1);
        // When no newline is left, at is set to the end to stop the loop; npos + 1 would wrap
        // round to 0 and start again from the first line.
        at = end == std::string::npos ? lines.size() : end + 1;
    }
    return out;
}

// The report's JSON with the archive's members that were not read, for a
// document from an archive: "notRead", each with its member and why.
std::string withPassedOverJson(std::string json, const selfdoc::LoadedDocument& document) {
    // A report on a plain file is returned unchanged. A document that came from an archive gets
    // both keys even when nothing was passed over, as an empty list and a count of 0.
    if (document.member.empty() && document.passedOverCount == 0) return json;
    std::string list = ",\n  \"notRead\": [";
    // The first entry opens without a comma and the later ones begin with theirs, so no comma
    // trails after the last, which JSON forbids.
    for (size_t k = 0; k < document.passedOver.size(); ++k) {
        list += k == 0 ? "\n    {\"member\": " : ",\n    {\"member\": ";
        selfdoc::appendJsonUtf8(list, selfdoc::nameForShowing(document.passedOver[k].member));
        list += ", \"why\": ";
        selfdoc::appendJsonUtf8(list, document.passedOver[k].why);
        list += "}";
    }
    list += document.passedOver.empty() ? "]" : "\n  ]";
    // The count comes from passedOverCount and not from the length of the list above, so the two
    // are reported independently.
    list += ",\n  \"notReadCount\": " + std::to_string(document.passedOverCount);
    // Finds the brace that closes the whole object, which must stand at the start of a line. The
    // list goes in before that newline and begins with a comma, so it continues the object after
    // its last member. Without such a brace, insert would throw std::out_of_range.
    const size_t end = json.rfind("\n}");
    json.insert(end, list);
    return json;
}

}  // namespace

int main(int argc, char** argv) {
    // Where this program's installed parts are, from where it is installed.
    selfdoc::setInstalledPlaces({SELFDOC_INSTALLED_WEB, SELFDOC_INSTALLED_HELPERS});
#ifdef SELFDOC_READS_ARCHIVES
    const selfdoc::Program program("selfdoc", usage, selfdoc::Notices::Dynamic);
#else
    const selfdoc::Program program("selfdoc", usage, selfdoc::Notices::StaticViewer);
#endif
    // The options are parsed once, and everything below reads this one result.
    const selfdoc::ViewerOptions options = selfdoc::parseViewerOptions(program.arguments(argc, argv), program.utf8());
    // A status here means the run is already settled, by a mistake in the options, --help or
    // --version, and the program ends before it opens a document.
    if (const std::optional<int> status = program.answer(options.error, options.job == selfdoc::ViewerJob::Help,
                                                         options.job == selfdoc::ViewerJob::Version))
        return *status;
#ifdef SELFDOC_READS_ARCHIVES
    // Comes before loadDocument, so that the limit on unpacking is in place when an archive is
    // read.
    selfdoc::enableArchives(options.unpackLimit);
#endif

    // Without FILE, the document bound into this very program, if any.
    const bool fromFile = options.file.has_value();
#ifndef SELFDOC_READS_ARCHIVES
    selfdoc::handArchivesTo("selfdoc-archives", argc, argv, options.file);
#endif
    // /proc/self/exe is Linux's link to the running executable, so without FILE the program loads
    // its own file and looks for a document in it.
    const selfdoc::LoadedDocument document = selfdoc::loadDocument(
        fromFile ? *options.file : "/proc/self/exe", fromFile ? selfdoc::quoteName(*options.file) : "this program",
        options.member, program.utf8(), options.codePage);
    // Tested before the listing and the load error, so that a viewer started with neither FILE nor
    // a bound document gets this message first.
    if (!fromFile && !document.bound)
        return program.usageMistake("no FILE given, and no document is bound to this program");
    // The list goes out through write and the error follows; the exit status is the usage
    // mistake's, whatever write returned.
    if (!document.listing.empty()) {
        // An archive of several documents: which there are, to name one.
        (void)program.write(document.listing, "list");
        return program.usageMistake(document.error);
    }
    // Past this line the image exists. The reference below points into document, which therefore
    // has to live until main returns.
    if (!document.image) return program.fail(document.error);
    const selfdoc::DocumentImage& image = *document.image;
    // Asked for, else what a self-displaying executable records, else 437.
    const selfdoc::CodePage page = selfdoc::readingCodePage(options.codePage, document);
    // Tested before the plain report, whose condition also holds with --json and would otherwise
    // win.
    if (options.job == selfdoc::ViewerJob::Info && options.json)
        return program.write(withPassedOverJson(selfdoc::describeDocumentJson(image, document.bytes.size(),
                                                                              document.bound, document.member, page),
                                                document),
                             "report");
    if (options.job == selfdoc::ViewerJob::Info) {
        std::string report = selfdoc::describeDocument(image, program.utf8(), page);
        if (document.passedOverCount > 0)
            report += "not read from the archive:\n" +
                      indented(selfdoc::passedOverLines(document.passedOver, document.passedOverCount));
        return program.write(report, "report");
    }
    // Both reports and the text are finished before the terminal is taken, so they work in a pipe
    // or a script without one.
    if (options.job == selfdoc::ViewerJob::Text)
        return writeText(program, image, options.utf8Text, selfdoc::readingCodePage(options.codePage, document));

    // takeTerminal fills the probe and returns an empty string on success; chooseTraits then reads
    // what was found.
    selfdoc::TerminalProbe probe;
    if (const std::string whyNot = selfdoc::takeTerminal(probe); !whyNot.empty())
        return refuseWithoutTerminal(program, image, whyNot);
    // Set by chooseTraits while the PC is being made, but held back until finish has given the
    // screen back, where the message can be read.
    bool paletteRefused = false;
    auto pc = std::make_unique<selfdoc::TerminalPc>(STDIN_FILENO, STDOUT_FILENO,
                                                    chooseTraits(options, probe, page, paletteRefused));
    // The keys, the mouse and the tmux advice are all set up on the PC before start.
    selfdoc::addTerminfoKeys(pc->keyDecoder());
    pc->useMouse(options.mouse);
    // A default 80 x 24 window running tmux leaves a pane of 23 rows.
    if (const char* tmux = std::getenv("TMUX"); tmux != nullptr && *tmux != '\0')
        pc->adviseOnTooFewRows("Inside tmux its status line takes a row: 'tmux set -g status off' gives it back.");
    // errno must still be the one start left, so no other call belongs between the failure and
    // this message.
    if (!pc->start()) return program.fail(std::string("cannot set the terminal's modes: ") + std::strerror(errno));
    // Given before the viewer runs, because from then on the reader's T key can write a file.
    pc->protectFile(document.identity);
    selfdoc::ViewerContext viewer(*pc, image);
    // The policy depends on the switches, on whether the document came from FILE or is bound to
    // this program, and on secure execution. It is set before viewerMain, which runs the document.
    viewer.commandPolicy = selfdoc::commandPolicyFor(options.policy, fromFile, selfdoc::secureExecution());
    selfdoc::viewerMain(viewer);
    pc->finish();
    // With the terminal gone there is no one to tell; the status says it.
    if (pc->hungUp()) return 1;
    if (paletteRefused)
        std::fprintf(stderr, "%s: this terminal has neither direct colour nor 256 colours; showing its own sixteen\n",
                     program.name());
    // A run that ends normally passes on the return code held by the PC as the program's own exit
    // status.
    return pc->returnCode();
}
