// selfdoc-export: a document as plain text, as text in colours, as
// pictures of the PC's screen, or as a self-displaying web page. Commands in
// the document are never run. Linked statically, it loads no library for
// the text; the pictures are drawn by selfdoc-export-picture (linked with
// libansilove and libpng), which it runs in its place.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/archive_handover.h"
#include "cli/export_document.h"
#include "cli/options.h"
#include "cli/program.h"
#include "export/document_info.h"
#include "export/export_text.h"
#include "export/html_page.h"
#include "files/archive_reading.h"
#include "files/file_reading.h"
#include "files/messages.h"
#include "files/output_file.h"
#include "files/web_bundle.h"

namespace {

constexpr const char* usage =
    "usage: selfdoc-export FILE [MEMBER] [--text | --ansi [--palette ansi|vga] [--no-blink]] [-o OUT]\n"
    "       selfdoc-export FILE --ans [--no-blink] [-o OUT]\n"
    "       selfdoc-export FILE --png OUT [--line N | --all] [--9] [--no-blink]\n"
    "       selfdoc-export FILE --html OUT\n"
    "       selfdoc-export --site OUTDIR INPUT...\n"
    "Writes the self-displaying document in FILE (a document image or a\n"
    "self-displaying executable; - for standard input) as a reader sees it. In\n"
    "an archive (zip, tar, gzip, bzip2, xz), the document MEMBER, or its only one.\n"
    "\n"
    "  --text         every line in order as UTF-8 text, markup applied (the default)\n"
    "  --ansi         the same text in its colours, as terminal escape sequences\n"
    "  --ans          ANSI art: the document's bytes in rows of 80, and a SAUCE\n"
    "                 record naming the code page's font, as ansilove and the art\n"
    "                 archives read it (not for a terminal)\n"
    "  --palette P    with --ansi: ansi, the terminal's own colours (the default),\n"
    "                 or vga, the VGA's colours in direct colour\n"
    "  --no-blink     blinking cells as bright backgrounds (with --ans: iCE colours)\n"
    "  -o OUT         with --text, --ansi and --ans: the file to write (- for\n"
    "                 standard output, the default)\n"
    "  --png OUT      a PNG of the first screen the viewer shows (- for standard output)\n"
    "  --line N       with --png: the screen with line N at the top\n"
    "  --all          with --png: the whole document as one tall picture\n"
    "  --9            with --png: the VGA's 9-pixel-wide cells\n"
    "  --html OUT     a web page that shows the document in any browser, opened from\n"
    "                 disk and offline, with its text as HTML too (- for standard output)\n"
    "  --site OUTDIR  a static website of the documents in the INPUT files, folders\n"
    "                 and archives: a page for each, an index with their first\n"
    "                 screens, a search across them; opens from disk or any host\n"
    "  --codepage N   the code page the document was written in, whose letters the\n"
    "                 text, pictures and page show: 437, 737, 775, 850, 852, 855,\n"
    "                 857, 860, 861, 862, 863, 865, 866 or 869; auto, the one its\n"
    "                 text reads as. Without it: the one a self-displaying executable\n"
    "                 records, else 437 (with --site: auto)\n"
    "  --unpack-limit SIZE  what each archive given may unpack, its archives inside\n"
    "                 it counted (1G, the default; 512M, 8G)\n"
    "  --             the arguments after it are file names, not options\n"
    "  --help         show this help\n"
    "  --version      show the version and the licence\n"
    "\n"
    "The document's commands are never run: an export reads past them. No output\n"
    "replaces FILE or the web viewer's files, by any name, and a picture or a page\n"
    "never goes to a terminal.\n";

// Today as the SAUCE record writes a date, CCYYMMDD; SOURCE_DATE_EPOCH
// sets it, for builds that must give the same bytes.
std::string sauceDate() {
    std::time_t now = std::time(nullptr);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != 0)
        now = static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10));
    std::tm day{};
    gmtime_r(&now, &day);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &day);
    return text;
}

// The output file written whole, or the one line that says why not.
int writeFile(const selfdoc::Program& program, const std::string& name, std::span<const uint8_t> bytes,
              const selfdoc::OutputRules& rules) {
    std::string error;
    if (selfdoc::writeOutputFile(name, bytes, rules, error)) return 0;
    return program.fail(selfdoc::quoteName(name) + ": " + error);
}

// The picture program, with this command line: beside this program (a
// build tree) or where the package installs it. Before anything is read,
// so that it reads standard input itself. Returns only when it cannot run.
// It draws the pictures, and builds the sites, whose thumbnails are pictures.
int drawPictures(const selfdoc::Program& program, char** argv, const char* work) {
    // Never a name taken from the working folder: without this program's
    // own place there is nowhere to look.
    const std::vector<std::string> paths = selfdoc::helperPlaces("selfdoc-export-picture");
    if (paths.empty())
        return program.fail(std::string("cannot ") + work +
                            ": the system does not say where selfdoc-export is, and "
                            "selfdoc-export-picture is looked for beside it");
    std::string places;
    for (const std::string& path : paths) {
        places += (places.empty() ? "" : ", ") + path;
        execv(path.c_str(), argv);
        if (errno != ENOENT)
            return program.fail(std::string("cannot ") + work + ": " + selfdoc::quoteName(path) + ": " +
                                std::strerror(errno));
    }
    return program.fail(std::string("cannot ") + work +
                        ": selfdoc-export-picture, which does it, is not installed; looked for " + places);
}

}  // namespace

int main(int argc, char** argv) {
    // Where this program's installed parts are, from where it is installed.
    selfdoc::setInstalledPlaces({SELFDOC_INSTALLED_WEB, SELFDOC_INSTALLED_HELPERS});
#ifdef SELFDOC_READS_ARCHIVES
    const selfdoc::Program program("selfdoc-export", usage, selfdoc::Notices::Dynamic);
#else
    const selfdoc::Program program("selfdoc-export", usage, selfdoc::Notices::StaticExporter);
#endif
    const selfdoc::ExportOptions options = selfdoc::parseExportOptions(program.arguments(argc, argv), program.utf8());
    if (const std::optional<int> status = program.answer(options.error, options.job == selfdoc::ExportJob::Help,
                                                         options.job == selfdoc::ExportJob::Version))
        return *status;
#ifdef SELFDOC_READS_ARCHIVES
    selfdoc::enableArchives(options.unpackLimit);
#endif
    if (options.job == selfdoc::ExportJob::Png || options.job == selfdoc::ExportJob::Site)
        return drawPictures(program, argv,
                            options.job == selfdoc::ExportJob::Png ? "draw the picture" : "build the site");
#ifndef SELFDOC_READS_ARCHIVES
    selfdoc::handArchivesTo("selfdoc-export-archives", argc, argv, options.file);
#endif
    // Looked for first: without it nothing is read or written. Every file
    // read is an input, which no output may replace.
    selfdoc::InputFiles inputs;
    std::optional<selfdoc::FoundWebBundle> bundle;
    if (options.job == selfdoc::ExportJob::Html) {
        std::string why;
        bundle = selfdoc::findWebBundle(why);
        if (!bundle) return program.fail(why);
        inputs.add(selfdoc::quoteName(bundle->folder + "/" + selfdoc::web_files::viewer), bundle->script);
        inputs.add(selfdoc::quoteName(bundle->folder + "/" + selfdoc::web_files::page), bundle->page);
    }

    int status = 1;
    const std::optional<selfdoc::ExportDocument> document =
        selfdoc::openExportDocument(program, options, inputs, status);
    if (!document) return status;
    const selfdoc::OutputRules binary{false, true, &inputs};
    const selfdoc::DocumentImage& image = *document->loaded.image;
    // The letters the text is shown in; the bytes stay as they are.
    const selfdoc::CodePage codePage = selfdoc::readingCodePage(options.codePage, document->loaded);

    if (options.job == selfdoc::ExportJob::Html) {
        // The image's own bytes: for a self-displaying executable, those
        // bound into it, so the page is the one selfdoc-make writes.
        const std::string page = selfdoc::htmlPage(bundle->files, image, document->loaded.bytes,
                                                   selfdoc::HtmlPageOptions{.codePage = codePage});
        return writeFile(program, options.output, {reinterpret_cast<const uint8_t*>(page.data()), page.size()}, binary);
    }
    const selfdoc::AnsiStyle style{options.vgaPalette ? selfdoc::Palette::direct : selfdoc::Palette::terminal,
                                   options.noBlink ? selfdoc::BlinkAs::BrightBackground : selfdoc::BlinkAs::Blink};
    if (options.job == selfdoc::ExportJob::AnsiArt) {
        const std::vector<selfdoc::RenderedLine> rows = selfdoc::renderDocument(image, selfdoc::screenColumns);
        const std::span<const uint8_t> title = selfdoc::trimTitle(image.title());
        const std::string art =
            selfdoc::ansiArt(rows, {std::string(title.begin(), title.end()), sauceDate(), options.noBlink, codePage});
        // The document's bytes and colour sequences: not for a terminal.
        return writeFile(program, options.output.empty() ? "-" : options.output,
                         {reinterpret_cast<const uint8_t*>(art.data()), art.size()}, binary);
    }
    const std::string text = options.job == selfdoc::ExportJob::Text ? selfdoc::plainText(image, codePage)
                                                                     : selfdoc::ansiText(image, style, codePage);
    if (options.output.empty() || options.output == "-") {
        if (const std::string* input = inputs.atStandardOutput())
            return program.fail("-: standard output is the input " + *input + " itself; nothing was written");
        return program.write(text, "text");
    }
    // The text's glyphs and our own colour sequences: a terminal may have them.
    return writeFile(program, options.output, {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                     selfdoc::OutputRules{false, false, &inputs});
}
