// selfdoc-make: writes a document image from a text, as an image file, a
// self-displaying executable or a self-displaying web page.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/program.h"
#include "export/document_check.h"
#include "export/html_page.h"
#include "files/file_reading.h"
#include "files/messages.h"
#include "files/output_file.h"
#include "files/web_bundle.h"
#include "image/bound_image.h"
#include "image/cp437_text.h"
#include "image/image_writer.h"
#include "platform/code_page_guess.h"

namespace {

constexpr const char* usage =
    "usage: selfdoc-make TEXT -o OUT [--title TITLE] [--raw-title] [--attr HEX]\n"
    "                    [--codepage N] [--cp437] [--tabs N] [--translit]\n"
    "       selfdoc-make TEXT --exe OUT [--viewer SELFDOC] [options as above]\n"
    "       selfdoc-make TEXT --html OUT [options as above]\n"
    "       selfdoc-make TEXT --check [options as above]\n"
    "Writes the text in TEXT (\"-\" for standard input) as a document image OUT,\n"
    "which selfdoc shows, or as a self-displaying executable that shows itself.\n"
    "An image is a DOS program too: named NAME.EXE and run as NAME at a DOS\n"
    "prompt (or in DOSBox), it shows its own document.\n"
    "\n"
    "  -o OUT            the image to write\n"
    "  --exe OUT         write a Linux executable: the selfdoc viewer with the image\n"
    "                    bound into it; run with no arguments, it shows the document\n"
    "                    and runs its commands without asking\n"
    "  --html OUT        write a web page that shows the document in any browser,\n"
    "                    opened from disk and offline, with its text as HTML too\n"
    "  --check           write nothing: only tell the markup that will do what an\n"
    "                    author rarely means (every such place is told on standard\n"
    "                    error when writing too); status 1 when there is any\n"
    "  --viewer SELFDOC  the viewer to bind (default: SELFDOC_VIEWER, else the\n"
    "                    selfdoc beside this program)\n"
    "  --title TITLE     the title bar's text, at most 80 characters, centred\n"
    "                    (default: TEXT's file name without its extension)\n"
    "  --raw-title       store the title as given, from the bar's left edge\n"
    "  --attr HEX        the starting colour as two hex digits, e.g. 1F (white on\n"
    "                    blue, the default) or 07 (light grey on black)\n"
    "  --codepage N      write the text and title in DOS code page N: 437 (the\n"
    "                    default), 737, 775, 850, 852, 855, 857, 860, 861, 862,\n"
    "                    863, 865, 866 or 869 (866 for Russian, 852 for Polish or\n"
    "                    Czech, 737 for Greek); --exe and --html record it, so that\n"
    "                    they are read in it, but an image (-o) cannot: read it\n"
    "                    with selfdoc --codepage N\n"
    "  --cp437           TEXT and TITLE are bytes of the code page already (437, or\n"
    "                    the one --codepage names); the default is UTF-8, converted\n"
    "                    to it, a byte-order mark skipped\n"
    "  --tabs N          tab stops every N columns (default 8); 0 keeps a tab as\n"
    "                    the PC's glyph for its byte\n"
    "  --translit        a character the code page lacks takes its nearest form\n"
    "                    there (straight quotes for curly ones, - for a dash, ...\n"
    "                    for an ellipsis, a letter without its accent; in 866 the\n"
    "                    Latin i for Ukrainian's)\n"
    "  --                the arguments after it are file names, not options\n"
    "  --help            show this help\n"
    "  --version         show the version, the licence and the libraries' notices\n"
    "\n"
    "selfdoc --text FILE gives the text of an image or executable back.\n";

// Texts are read whole up to this, far more than the segment holds (a code
// page 437 character is at most three bytes of UTF-8), so that a text too
// large is told its size as the image would hold it; a larger one is not
// read further.
constexpr size_t readLimit = 16u << 20;

// "has no code page 437 form", or for another code page ", which code
// page 866 (Cyrillic) has no form for".
std::string lacking(selfdoc::CodePage page) {
    if (page == selfdoc::CodePage()) return " has no code page 437 form";
    return ", which " + selfdoc::codePageName(page) + " has no form for";
}

// What to do with a text that is not UTF-8. Latin-1 and the like are told
// to be converted: --cp437 would take their letters for the PC's glyphs (an
// e acute for a theta). Only a text that already reads as the code page
// asked for (its line drawing, for 437; its letters, for another) is told
// of --cp437.
std::string notUtf8Advice(const selfdoc::MakeOptions& options, const std::vector<selfdoc::TextProblem>& problems,
                          std::span<const uint8_t> text) {
    const selfdoc::CodePage page = options.codePage;
    const std::string number = std::to_string(page.number());
    if (page == selfdoc::CodePage()) {
        if (selfdoc::looksLikeCp437(problems))
            return "is not UTF-8, and its line drawing looks like code page 437: if it is, give --cp437; else "
                   "convert it to UTF-8 first (iconv -f CODE-PAGE -t utf-8)";
        return "is not UTF-8: convert it first, e.g. from Latin-1 with iconv -f latin1 -t utf-8 (--translit then "
               "writes the nearest form of what code page 437 lacks)";
    }
    if (selfdoc::guessCodePage(text) == page)
        return "is not UTF-8, and its letters read as " + selfdoc::codePageName(page) +
               ": if it is in that code page, give --cp437 too, which takes its bytes as they stand; else convert "
               "it to UTF-8 first (iconv -f CODE-PAGE -t utf-8)";
    return "is not UTF-8: convert it first, e.g. from code page " + number + " with iconv -f cp" + number +
           " -t utf-8 (--translit then writes the nearest form of what code page " + number + " lacks)";
}

// Converts UTF-8 to the code page asked for in place, tabs expanded as
// asked (none for the title); names every character that cannot be
// converted, each with its place, and how to give text that is not UTF-8,
// before it fails.
bool toCodePage(const selfdoc::Program& program, const selfdoc::MakeOptions& options, std::vector<uint8_t>& bytes,
                const std::string& what, int tabs) {
    constexpr size_t listed = 20;  // a text in another code page would list every byte past 127
    const selfdoc::CodePage page = options.codePage;
    selfdoc::StoredText c = selfdoc::textToCodePage(bytes, {page, tabs, options.transliterate});
    for (size_t k = 0; k < c.problems.size() && k < listed; ++k) {
        const selfdoc::TextProblem& p = c.problems[k];
        std::string line = what + ": line " + std::to_string(p.line) + ", column " + std::to_string(p.column) + ": ";
        char code[16];
        if (p.malformed) {
            std::snprintf(code, sizeof code, "%02X", p.byte);
            line += std::string("byte ") + code + " is not UTF-8";
        } else {
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(p.character));
            const std::string name = selfdoc::characterName(p.character);
            line += code + (name.empty() ? "" : " " + name) + lacking(page);
            const std::string nearest = selfdoc::nearestForm(p.character, page);
            if (!nearest.empty()) line += " (--translit writes " + selfdoc::quoteName(nearest) + ")";
        }
        (void)program.fail(line);
    }
    if (c.problems.size() > listed)
        (void)program.fail(what + ": and " + std::to_string(c.problems.size() - listed) + " more");
    bool malformed = false;
    for (const selfdoc::TextProblem& p : c.problems) malformed = malformed || p.malformed;
    if (malformed) (void)program.fail(what + ": " + notUtf8Advice(options, c.problems, bytes));
    if (!c.problems.empty()) return false;
    if (c.transliterated > 0)
        std::fprintf(stderr, "%s: %s: %zu character%s took the nearest code page %d form\n", program.name(),
                     what.c_str(), c.transliterated, c.transliterated == 1 ? "" : "s", page.number());
    bytes = std::move(c.bytes);
    return true;
}

// The selfdoc viewer to bind: SELFDOC_VIEWER, else the selfdoc in this
// program's own directory.
std::string defaultViewer() {
    if (const char* chosen = std::getenv("SELFDOC_VIEWER"); chosen != nullptr && *chosen != 0) return chosen;
    // Never a program taken from the working folder: without this
    // program's own place there is none (and the caller says so).
    const std::string dir = selfdoc::programDirectory();
    return dir.empty() ? "" : dir + "selfdoc";
}

// The viewer program's bytes, without a document a self-displaying viewer
// may already carry.
bool readViewer(const std::string& path, std::vector<uint8_t>& bytes, selfdoc::FileIdentity& identity,
                std::string& error) {
    constexpr size_t viewerLimit = 64u << 20;
    selfdoc::FileRead r = selfdoc::readFileBounded(path, viewerLimit);
    const selfdoc::BoundLookup found =
        r.ok ? selfdoc::findBoundImage(r.bytes, selfdoc::layout::maxFileSize) : selfdoc::BoundLookup{};
    if (!r.ok || r.truncated || found.kind == selfdoc::BoundLookup::Kind::NotAProgram) {
        error = "the viewer " + selfdoc::quoteName(path) + " " +
                (!r.ok ? "cannot be read: " + r.error : "is not a selfdoc program") + " (give it with --viewer)";
        return false;
    }
    bytes = std::move(r.bytes);
    identity = r.identity;
    if (found.kind == selfdoc::BoundLookup::Kind::Bound) bytes.resize(found.offset);
    return true;
}

// The title a text is given without --title: its file's name without the
// folders and the extension ("README" for docs/README.txt), none for
// standard input.
std::vector<uint8_t> titleFromName(const std::string& input, selfdoc::CodePage page) {
    if (input == "-") return {};
    std::string name = input.substr(input.find_last_of('/') + 1);
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    std::vector<uint8_t> title = selfdoc::nameToCodePage(name, page);
    if (title.size() > selfdoc::layout::titleShown) title.resize(selfdoc::layout::titleShown);
    return title;
}

// The title as the image stores it: in the code page, at most the bar's width.
std::optional<std::vector<uint8_t>> titleBytes(const selfdoc::Program& program, const selfdoc::MakeOptions& options) {
    if (!options.titleGiven) return titleFromName(options.input, options.codePage);
    std::vector<uint8_t> title(options.title.begin(), options.title.end());
    if (!options.cp437 && !toCodePage(program, options, title, "the title", 0)) return std::nullopt;
    if (title.size() > selfdoc::layout::titleShown) {
        program.fail("the title is " + std::to_string(title.size()) + " characters; the title bar shows at most 80");
        return std::nullopt;
    }
    return title;
}

// The room a document image has for text in lines of it: the segment from
// the text's address on, less two bytes for each line table entry (one for
// each line and one for the end).
uint32_t roomForText(uint32_t lines) {
    const uint32_t table = 2 * (lines + 1);
    const uint32_t segment = selfdoc::layout::segmentSize - selfdoc::layout::text;
    return table < segment ? segment - table : 0;
}

// The text as the image stores it: in the code page, within what can be read.
std::optional<std::vector<uint8_t>> textBytes(const selfdoc::Program& program, const selfdoc::MakeOptions& options,
                                              selfdoc::FileIdentity& identity) {
    const std::string& input = options.input;
    const std::string name = input == "-" ? "standard input" : selfdoc::quoteName(input);
    selfdoc::FileRead text = selfdoc::readFileBounded(input, readLimit);
    if (!text.ok) {
        program.fail(name + ": " + text.error);
        return std::nullopt;
    }
    if (text.truncated) {
        // Its lines are not counted: the room is the most any text has.
        program.fail(name + ": the text is " +
                     (text.size ? std::to_string(*text.size) : "more than " + std::to_string(readLimit)) +
                     " bytes; a document image has room for at most " + std::to_string(roomForText(1)) +
                     " bytes of text (in one line, 2 fewer for each line more)");
        return std::nullopt;
    }
    if (!options.cp437 && !toCodePage(program, options, text.bytes, name, options.tabs)) return std::nullopt;
    identity = text.identity;
    return std::move(text.bytes);
}

// Each place where the markup will do what an author rarely means, one line
// on standard error with its line and column; how many there were.
size_t warnOfMarkup(const selfdoc::Program& program, std::span<const uint8_t> imageFile, const std::string& name,
                    selfdoc::CodePage page) {
    selfdoc::DocumentImage image;
    if (image.load(imageFile)) return 0;  // the writer's own image always loads
    const std::vector<selfdoc::MarkupWarning> warnings = selfdoc::checkMarkup(image, program.utf8(), page);
    for (const selfdoc::MarkupWarning& w : warnings)
        std::fprintf(stderr, "%s: %s: line %d, column %d: %s\n", program.name(), name.c_str(), w.line, w.column,
                     w.what.c_str());
    return warnings.size();
}

// The image file's bytes written into the one output the command line names.
int writeOutput(const selfdoc::Program& program, const selfdoc::MakeOptions& options,
                std::span<const uint8_t> imageFile, const std::optional<selfdoc::FoundWebBundle>& bundle,
                std::vector<uint8_t>& viewer, const selfdoc::InputFiles& inputs) {
    std::string error;
    auto written = [&](const std::string& name, std::span<const uint8_t> bytes, bool executable) {
        if (selfdoc::writeOutputFile(name, bytes, selfdoc::OutputRules{executable, true, &inputs}, error)) return 0;
        return program.fail(selfdoc::quoteName(name) + ": " + error);
    };
    if (bundle) {
        auto image = std::make_unique<selfdoc::DocumentImage>();
        if (image->load(imageFile))
            return program.fail(selfdoc::quoteName(options.input) + ": the image written cannot be read back");
        const std::string page =
            selfdoc::htmlPage(bundle->files, *image, imageFile, selfdoc::HtmlPageOptions{.codePage = options.codePage});
        return written(options.htmlOutput, {reinterpret_cast<const uint8_t*>(page.data()), page.size()}, false);
    }
    if (options.exeOutput.empty()) return written(options.output, imageFile, false);
    // The viewer, the image, and the trailer that finds the image again.
    viewer.insert(viewer.end(), imageFile.begin(), imageFile.end());
    const auto trailer = selfdoc::boundTrailer(imageFile.size(), options.codePage);
    viewer.insert(viewer.end(), trailer.begin(), trailer.end());
    return written(options.exeOutput, viewer, true);
}

}  // namespace

int main(int argc, char** argv) {
    // Where this program's installed parts are, from where it is installed.
    selfdoc::setInstalledPlaces({SELFDOC_INSTALLED_WEB, SELFDOC_INSTALLED_HELPERS});
    const selfdoc::Program program("selfdoc-make", usage, selfdoc::Notices::StaticMaker);
    const selfdoc::MakeOptions options = selfdoc::parseMakeOptions(program.arguments(argc, argv), program.utf8());
    if (const std::optional<int> status = program.answer(options.error, options.job == selfdoc::MakeJob::Help,
                                                         options.job == selfdoc::MakeJob::Version))
        return *status;

    // What the output needs is found first: without it nothing is read or
    // written. Every file read is an input, which no output may replace.
    selfdoc::InputFiles inputs;
    std::optional<selfdoc::FoundWebBundle> bundle;
    if (!options.htmlOutput.empty()) {
        std::string why;
        bundle = selfdoc::findWebBundle(why);
        if (!bundle) return program.fail(why);
        inputs.add(selfdoc::quoteName(bundle->folder + "/selfdoc-viewer.js"), bundle->script);
        inputs.add(selfdoc::quoteName(bundle->folder + "/page.html"), bundle->page);
    }
    std::vector<uint8_t> viewer;
    if (!options.exeOutput.empty()) {
        std::string error;
        const std::string path = options.viewer.empty() ? defaultViewer() : options.viewer;
        if (path.empty())
            return program.fail(
                "the system does not say where selfdoc-make is, and the viewer is looked for beside "
                "it: give it with --viewer or SELFDOC_VIEWER");
        selfdoc::FileIdentity identity;
        if (!readViewer(path, viewer, identity, error)) return program.fail(error);
        inputs.add("viewer " + selfdoc::quoteName(path), identity);
    }

    // Both are converted before either failure ends the run, so that one run
    // tells what is wrong with each.
    const std::optional<std::vector<uint8_t>> title = titleBytes(program, options);
    selfdoc::FileIdentity textIdentity;
    const std::optional<std::vector<uint8_t>> text = textBytes(program, options, textIdentity);
    if (!title || !text) return 1;
    const std::string inputName = options.input == "-" ? "standard input" : selfdoc::quoteName(options.input);
    inputs.add(inputName, textIdentity);
    auto buffer = std::make_unique<selfdoc::ImageFileBuffer>();
    const selfdoc::ImageWriteResult r = selfdoc::writeImage(*text, *title, options.attr, *buffer, options.centred);
    if (r.error == selfdoc::WriteError::TextTooLarge)
        return program.fail(inputName + ": the text takes " + std::to_string(r.textLength) + " bytes in " +
                            std::to_string(r.lineCount) +
                            " lines, its line ends made CR LF; a document image has room for " +
                            std::to_string(roomForText(r.lineCount)) + " bytes of text in that many lines");
    const std::span<const uint8_t> imageFile(buffer->data(), r.fileSize);
    const size_t warnings = warnOfMarkup(program, imageFile, inputName, options.codePage);
    if (options.job == selfdoc::MakeJob::Check) return warnings == 0 ? 0 : 1;
    return writeOutput(program, options, imageFile, bundle, viewer, inputs);
}
