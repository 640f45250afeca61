// selfdoc-make: writes a document image from a text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/bound_image.h"
#include "app/file_reading.h"
#include "app/html_page.h"
#include "app/cp437_text.h"
#include "app/image_writer.h"
#include "app/output_file.h"
#include "app/messages.h"
#include "app/notices.h"
#include "app/options.h"
#include "platform/posix/locale_name.h"

namespace {

// Makes a document image in memory from a text and writes it in one of three forms: alone, inside
// a web page, or appended to a copy of the viewer program. What the chosen form needs, the web
// bundle or the viewer, is fetched before the text is read, so its absence stops the run early.
// Title and text are then brought to code page 437, because writeImage and the size limits work on
// those bytes. The output is written last, in one call, when its content is complete.
constexpr const char* usage =
    "usage: selfdoc-make TEXT -o OUT [--title TITLE] [--raw-title] [--attr HEX] [--cp437]\n"
    "       selfdoc-make TEXT --exe OUT [--viewer SELFDOC] [options as above]\n"
    "       selfdoc-make TEXT --html OUT [options as above]\n"
    "Writes the text in TEXT (\"-\" for standard input) as a document image OUT,\n"
    "which selfdoc shows, or as a self-displaying executable that shows itself.\n"
    "\n"
    "  -o OUT            the image to write\n"
    "  --exe OUT         write a Linux executable: the selfdoc viewer with the image\n"
    "                    bound into it; run with no arguments, it shows the document\n"
    "                    and runs its commands without asking\n"
    "  --html OUT        write a web page that shows the document in any browser,\n"
    "                    opened from disk and offline, with its text as HTML too\n"
    "  --viewer SELFDOC  the viewer to bind (default: SELFDOC_VIEWER, else the\n"
    "                    selfdoc beside this program)\n"
    "  --title TITLE     the title bar's text, at most 80 bytes, centred\n"
    "  --raw-title       store the title as given, from the bar's left edge\n"
    "  --attr HEX        the starting colour as two hex digits, e.g. 1F (white on\n"
    "                    blue, the default) or 07 (light grey on black)\n"
    "  --cp437           TEXT and TITLE are code page 437 bytes already (the default\n"
    "                    is UTF-8, converted to code page 437)\n"
    "  --                the arguments after it are file names, not options\n"
    "  --help            show this help\n"
    "  --version         show the version, the licence and the libraries' notices\n"
    "\n"
    "selfdoc --text FILE gives the text of an image or executable back.\n";

// Texts far beyond the segment are not read whole; their size is all the
// message needs.
constexpr size_t readLimit = 64u << 20;

constexpr const char* program = "selfdoc-make";

// Returns the exit status along with printing, so main can leave in one statement.
int fail(const std::string& what) { return selfdoc::reportError(program, what); }

// Converts UTF-8 to code page 437 in place; names the place of the first
// character that cannot be converted.
bool toCp437(std::vector<uint8_t>& bytes, const std::string& what) {
    // The input's size is always enough: a character takes at least one byte in UTF-8 and exactly
    // one in code page 437.
    std::vector<uint8_t> converted(bytes.size());
    selfdoc::Cp437Conversion c = selfdoc::utf8ToCp437(bytes, converted);
    if (!c.ok) {
        char where[160];
        // Broken UTF-8 and a character without a code page 437 form get different messages, since
        // --cp437 may help only with the first.
        if (c.malformed)
            std::snprintf(where, sizeof where, "line %zu, column %zu: not valid UTF-8 (use --cp437 for code page 437 text)",
                          c.line, c.column);
        else
            std::snprintf(where, sizeof where, "line %zu, column %zu: U+%04X has no code page 437 form",
                          c.line, c.column, static_cast<unsigned>(c.character));
        // The message is printed here, so callers just return 1. bytes keeps its old content on
        // failure.
        fail(what + ": " + where);
        return false;
    }
    converted.resize(c.length);
    bytes = std::move(converted);
    return true;
}

// The selfdoc viewer to bind: SELFDOC_VIEWER, else the selfdoc in this
// program's own directory.
std::string defaultViewer() {
    // An empty variable counts as unset.
    if (const char* chosen = std::getenv("SELFDOC_VIEWER"); chosen != nullptr && *chosen != 0) return chosen;
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    // When the program's own path cannot be read, a bare file name is left, which is opened in the
    // current directory.
    if (n <= 0) return "selfdoc";
    std::string dir(self, static_cast<size_t>(n));
    // The part up to and including the last slash is the directory.
    return dir.substr(0, dir.rfind('/') + 1) + "selfdoc";
}

// The viewer program's bytes, without a document a self-displaying viewer
// may already carry.
bool readViewer(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    constexpr size_t viewerLimit = 64u << 20;
    selfdoc::FileRead r = selfdoc::readFileBounded(path, viewerLimit);
    // The size is tested before memcmp, which needs four bytes. The literal is in two parts
    // because E is a hex digit, and "\x7fELF" would take it into the escape.
    if (!r.ok || r.truncated || r.bytes.size() < 4 || std::memcmp(r.bytes.data(), "\x7f" "ELF", 4) != 0) {
        error = "the viewer " + selfdoc::quoteName(path) + " " +
                (!r.ok ? "cannot be read: " + r.error : "is not a selfdoc program") +
                " (give it with --viewer)";
        return false;
    }
    bytes = std::move(r.bytes);
    // A bound document lies between the program and a trailer at the very end. boundImageOffset
    // finds its start from that trailer, and the cut there leaves the bare viewer; otherwise the
    // new executable would carry the old document too. A file without a trailer stays whole.
    if (bytes.size() >= selfdoc::trailerSize) {
        std::span<const uint8_t> tail(bytes.data() + bytes.size() - selfdoc::trailerSize, selfdoc::trailerSize);
        if (std::optional<size_t> at = selfdoc::boundImageOffset(tail, bytes.size(), selfdoc::layout::maxFileSize))
            bytes.resize(*at);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const selfdoc::MakeOptions options = selfdoc::parseMakeOptions(
        std::span<const char* const>(argv + 1, static_cast<size_t>(argc - 1)), selfdoc::environmentNamesUtf8());
    // Tested before help and version, so a faulty option is reported first.
    if (!options.error.empty()) return selfdoc::reportUsageError(program, options.error);
    if (options.job == selfdoc::MakeJob::Help) return selfdoc::writeStandardOutput(program, usage, "help");
    if (options.job == selfdoc::MakeJob::Version)
        return selfdoc::writeStandardOutput(program, selfdoc::versionText(program, false), "version");
    const std::string& input = options.input;
    const std::string& output = options.output;
    const std::string& exeOutput = options.exeOutput;
    const std::string& htmlOutput = options.htmlOutput;
    const std::string& title = options.title;
    // A copy, not a reference like the names above, because the default may be filled in below.
    std::string viewer = options.viewer;
    // raw says that title and text are code page 437 already. It has nothing to do with
    // --raw-title, which concerns where the title is placed.
    const bool raw = options.cp437, centred = options.centred;
    const uint8_t attr = options.attr;
    std::optional<selfdoc::WebBundle> bundle;
    // An empty name means that this form was not asked for; the same test picks the executable
    // below.
    if (!htmlOutput.empty()) {
        std::string why;
        bundle = selfdoc::findWebBundle(why);
        if (!bundle) return fail(why);
    }
    std::vector<uint8_t> viewerBytes;
    if (!exeOutput.empty()) {
        // Read first: a missing viewer fails before anything is written.
        std::string error;
        if (viewer.empty()) viewer = defaultViewer();
        if (!readViewer(viewer, viewerBytes, error)) return fail(error);
    }
    std::vector<uint8_t> titleBytes(title.begin(), title.end());
    if (!raw && !toCp437(titleBytes, "the title")) return 1;
    // Measured after conversion, so the limit counts characters as the bar shows them: 80 times é
    // is 160 bytes in UTF-8 but 80 here.
    if (titleBytes.size() > selfdoc::layout::titleShown)
        return fail("the title is " + std::to_string(titleBytes.size()) +
                    " characters; the title bar shows at most 80");

    selfdoc::FileRead text = selfdoc::readFileBounded(input, readLimit);
    if (!text.ok) return fail(selfdoc::quoteName(input) + ": " + text.error);
    if (text.truncated) return fail(selfdoc::quoteName(input) + ": the text is larger than " + std::to_string(readLimit) +
                                    " bytes; a document image holds at most " +
                                    std::to_string(selfdoc::layout::segmentSize - selfdoc::layout::text));

    // A failure has been reported by toCp437 already, with the input's name and the place.
    if (!raw && !toCp437(text.bytes, selfdoc::quoteName(input))) return 1;

    auto buffer = std::make_unique<selfdoc::ImageFileBuffer>();
    selfdoc::ImageWriteResult r = selfdoc::writeImage(text.bytes, titleBytes, attr, *buffer, centred);
    // needed counts the line table as well as the text, so a text can be refused although its own
    // bytes would fit.
    if (r.error == selfdoc::WriteError::TextTooLarge)
        return fail(selfdoc::quoteName(input) + ": the text needs " + std::to_string(r.needed) +
                    " bytes with its line table (" + std::to_string(r.textLength) + " bytes in " +
                    std::to_string(r.lineCount) + " lines); a document image holds at most " +
                    std::to_string(r.available));
    std::string error;
    if (bundle) {
        // Only the first fileSize bytes of the buffer are the image. This is a view, so buffer
        // must stay alive while the page is made.
        const std::span<const uint8_t> file(buffer->data(), r.fileSize);
        auto image = std::make_unique<selfdoc::DocumentImage>();
        // load returns a problem, so true means failure. Reading the image back gives htmlPage the
        // same kind of input that selfdoc-export gives it.
        if (image->load(file)) return fail(selfdoc::quoteName(input) + ": the image written cannot be read back");
        const std::string page = selfdoc::htmlPage(*bundle, *image, file);
        if (!selfdoc::writeOutputFile(htmlOutput, {reinterpret_cast<const uint8_t*>(page.data()), page.size()}, false,
                                      error))
            return fail(selfdoc::quoteName(htmlOutput) + ": " + error);
        return 0;
    }
    // With neither a page nor an executable asked for, the image itself is the output.
    if (exeOutput.empty()) {
        if (!selfdoc::writeOutputFile(output, {buffer->data(), r.fileSize}, false, error))
            return fail(selfdoc::quoteName(output) + ": " + error);
        return 0;
    }
    // The name hides the constant used for messages, for the rest of main. It refers to the
    // viewer's bytes, which grow in place.
    std::vector<uint8_t>& program = viewerBytes;
    program.insert(program.end(), buffer->data(), buffer->data() + r.fileSize);
    // The trailer is made from the image's size and must come last: readViewer looks for it in the
    // final trailerSize bytes.
    std::vector<uint8_t> trailer = selfdoc::boundTrailer(r.fileSize);
    program.insert(program.end(), trailer.begin(), trailer.end());
    // true marks the output as an executable; the other two forms pass false.
    if (!selfdoc::writeOutputFile(exeOutput, program, true, error))
        return fail(selfdoc::quoteName(exeOutput) + ": " + error);
    return 0;
}
