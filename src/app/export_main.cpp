// selfdoc-export: a document as plain text, as text in colours, or as
// pictures of the PC's screen. Commands in the document are never run.
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/bound_image.h"
#include "app/export_picture.h"
#include "app/export_text.h"
#include "app/html_page.h"
#include "app/messages.h"
#include "app/notices.h"
#include "app/options.h"
#include "app/output_file.h"
#include "image/document_image.h"
#include "platform/posix/locale_name.h"

namespace {

// Runs one export from start to end: options, the document's bytes, the loaded image, then one of
// three ways out. A web page is built from the bundle and the image's bytes, text goes through
// renderDocument to standard output, and a picture is drawn from cells and written as PNG. Each
// step returns at once on failure, so a later step can rely on the earlier ones. Nothing is
// written to the chosen output until its whole content has been made in memory.
constexpr const char* usage =
    "usage: selfdoc-export FILE [--text | --ansi [--palette ansi|vga] [--no-blink]]\n"
    "       selfdoc-export FILE --png OUT [--line N | --all] [--9] [--no-blink]\n"
    "       selfdoc-export FILE --html OUT\n"
    "Writes the self-displaying document in FILE (a document image or a\n"
    "self-displaying executable; - for standard input) as a reader sees it.\n"
    "\n"
    "  --text         every line in order as UTF-8 text, markup applied (the default)\n"
    "  --ansi         the same text in its colours, as terminal escape sequences\n"
    "  --palette P    with --ansi: ansi, the terminal's own colours (the default),\n"
    "                 or vga, the VGA's colours in direct colour\n"
    "  --no-blink     blinking cells as bright backgrounds\n"
    "  --png OUT      a PNG of the first screen the viewer shows (- for standard output)\n"
    "  --line N       with --png: the screen with line N at the top\n"
    "  --all          with --png: the whole document as one tall picture\n"
    "  --9            with --png: the VGA's 9-pixel-wide cells\n"
    "  --html OUT     a web page that shows the document in any browser, opened from\n"
    "                 disk and offline, with its text as HTML too (- for standard output)\n"
    "  --             the arguments after it are file names, not options\n"
    "  --help         show this help\n"
    "  --version      show the version and the licence\n"
    "\n"
    "The document's commands are never run: an export reads past them.\n";

constexpr const char* program = "selfdoc-export";

// main returns this value, so the message and the exit status come from one call.
int fail(const std::string& what) { return selfdoc::reportError(program, what); }

}  // namespace

int main(int argc, char** argv) {
    // argv[0] is the program's name and is left out.
    const selfdoc::ExportOptions options = selfdoc::parseExportOptions(
        std::span<const char* const>(argv + 1, static_cast<size_t>(argc - 1)), selfdoc::environmentNamesUtf8());
    // Tested before the jobs, so a faulty option is reported even beside a request for help.
    if (!options.error.empty()) return selfdoc::reportUsageError(program, options.error);
    if (options.job == selfdoc::ExportJob::Help) return selfdoc::writeStandardOutput(program, usage, "help");
    if (options.job == selfdoc::ExportJob::Version)
        return selfdoc::writeStandardOutput(program, selfdoc::dynamicVersionText(program), "version");
    const selfdoc::ExportJob chosen = options.job;
    const std::string& file = options.file;
    // Looked for first: without it nothing is read or written.
    std::optional<selfdoc::WebBundle> bundle;
    // bundle is filled for this job alone; further down, a filled bundle is what selects the web
    // page.
    if (chosen == selfdoc::ExportJob::Html) {
        std::string why;
        bundle = selfdoc::findWebBundle(why);
        if (!bundle) return fail(why);
    }

    selfdoc::DocumentRead read = selfdoc::readDocument(file);
    // The name for messages only; the reading above uses file itself.
    const std::string name = file == "-" ? "standard input" : selfdoc::quoteName(file);
    if (!read.ok) return fail(name + ": " + read.error);
    // An empty input gets its own message instead of a reason from load.
    if (read.bytes.empty()) return fail(name + ": is empty");
    auto image = std::make_unique<selfdoc::DocumentImage>();
    // A problem that tests true means the image was refused, and describeProblem puts its reason
    // into the buffer.
    if (selfdoc::ImageProblem problem = image->load(read.bytes)) {
        char reason[200];
        selfdoc::describeProblem(problem, reason, sizeof reason);
        return fail(name + ": " + reason);
    }

    // Stays empty without --line, which viewerScreen takes as the viewer's first screen.
    std::optional<int> topLine;
    if (options.line) {
        // Checked only now because the upper bound is known once the image is loaded. Users count
        // from 1 and the image from 0: in a document of 40 lines, 40 becomes 39, while 0 and 41
        // are refused.
        if (*options.line < 1 || *options.line > image->lineCount())
            return fail("--line " + options.lineText + ": " + name + " has lines 1 to " +
                        std::to_string(image->lineCount()));
        topLine = *options.line - 1;
    }

    // Said on stderr, so that the exported text stays clean.
    if (const int commands = selfdoc::shellCommandCount(*image); commands > 0)
        std::fprintf(stderr, "%s: %s holds %d shell command%s (~/X{...}; selfdoc --info lists %s); none was run\n",
                     program, name.c_str(), commands, commands == 1 ? "" : "s", commands == 1 ? "it" : "them");

    // Used by ansiText alone; pictures take the blink choice through PictureStyle instead.
    selfdoc::AnsiStyle style;
    style.palette = options.vgaPalette ? selfdoc::Palette::Vga : selfdoc::Palette::Terminal;
    style.blink = options.noBlink ? selfdoc::BlinkAs::BrightBackground : selfdoc::BlinkAs::Blink;
    std::string error;
    if (bundle) {
        // The image's own bytes: for a self-displaying executable, those
        // bound into it, so the page is the one selfdoc-make writes.
        const std::string page = selfdoc::htmlPage(*bundle, *image, read.bytes);
        // The page's characters are passed as bytes without a copy, so page must live until the
        // call returns. The false is the argument that selfdoc-make sets to true for an
        // executable.
        if (!selfdoc::writeOutputFile(options.output, {reinterpret_cast<const uint8_t*>(page.data()), page.size()},
                                      false, error))
            return fail(selfdoc::quoteName(options.output) + ": " + error);
        return 0;
    }
    // Help, Version and Html have returned by now. Text is written plain, and what is left takes
    // the colour form.
    if (chosen != selfdoc::ExportJob::Png) {
        // The lines are drawn to their full length here, not cut at the window's width;
        // renderDocument still carries colours on as the window would.
        std::vector<selfdoc::RenderedLine> lines = selfdoc::renderDocument(*image, selfdoc::wholeLine);
        const std::string out = chosen == selfdoc::ExportJob::Text ? selfdoc::plainText(lines) : selfdoc::ansiText(lines, style);
        return selfdoc::writeStandardOutput(program, out, "text");
    }

    selfdoc::PngRender png;
    // The values go in by position, so their order must match the fields of PictureStyle.
    const selfdoc::PictureStyle pictureStyle{options.nineDots, options.noBlink};
    // With --all each row of the document is drawn and topLine plays no part; otherwise the
    // picture is a single screen.
    if (options.all) {
        const std::vector<selfdoc::Cell> rows = selfdoc::documentRows(*image);
        png = selfdoc::renderPng(rows, pictureStyle);
    } else {
        const selfdoc::TextScreen screen = selfdoc::viewerScreen(*image, topLine);
        png = selfdoc::renderPng(screen.cells(), pictureStyle);
    }
    // Tested before the write, so a failed drawing does not touch the output.
    if (!png.ok) return fail("cannot draw the picture: " + png.error);
    if (!selfdoc::writeOutputFile(options.output, png.png, false, error))
        return fail(selfdoc::quoteName(options.output) + ": " + error);
    return 0;
}
