// selfdoc-export-picture: selfdoc-export's pictures (--png), from an archive
// too, and the static sites (--site), whose thumbnails are pictures. A
// program of their own because they need libansilove and libpng,
// which the text exports must not load: selfdoc-export runs it in its place with the same
// command line, and it answers as selfdoc-export. The picture goes to its
// file a row of pixels at a time, so that a document of any length takes
// the same memory.
#include <optional>
#include <span>
#include <string>

#include "cli/export_document.h"
#include "cli/options.h"
#include "cli/program.h"
#include "export/export_picture.h"
#include "files/archive_reading.h"
#include "files/file_reading.h"
#include "files/messages.h"
#include "files/output_file.h"
#include "site/site_building.h"

namespace {

constexpr const char* usage =
    "usage: selfdoc-export FILE --png OUT [--line N | --all] [--9] [--no-blink] [--codepage N|auto]\n"
    "       selfdoc-export --site OUTDIR INPUT...\n"
    "Draws selfdoc-export's pictures and builds its sites, which selfdoc-export\n"
    "runs it for; see\n"
    "selfdoc-export --help.\n";

// The PNG into the output file as libpng makes it.
class OutputSink final : public selfdoc::PngSink {
public:
    explicit OutputSink(selfdoc::OutputFile& out) noexcept : out_(out) {}
    bool take(std::span<const uint8_t> bytes) override { return error_.empty() && out_.write(bytes, error_); }
    [[nodiscard]] const std::string& error() const noexcept { return error_; }

private:
    selfdoc::OutputFile& out_;
    std::string error_;
};

}  // namespace

int main(int argc, char** argv) {
    // Where this program's installed parts are, from where it is installed.
    selfdoc::setInstalledPlaces({SELFDOC_INSTALLED_WEB, SELFDOC_INSTALLED_HELPERS});
    const selfdoc::Program program("selfdoc-export", usage, selfdoc::Notices::Dynamic);
    const selfdoc::ExportOptions options = selfdoc::parseExportOptions(program.arguments(argc, argv), program.utf8());
    if (const std::optional<int> status = program.answer(options.error, options.job == selfdoc::ExportJob::Help,
                                                         options.job == selfdoc::ExportJob::Version))
        return *status;
    selfdoc::enableArchives(options.unpackLimit);
    if (options.job == selfdoc::ExportJob::Site)
        return selfdoc::buildSite(
            program.name(), {options.output, options.inputs, options.unpackLimit, options.codePage, options.noBlink});
    if (options.job != selfdoc::ExportJob::Png)
        return program.usageMistake(
            "this program draws only the pictures (--png) and the sites (--site); selfdoc-export writes the rest");

    selfdoc::InputFiles inputs;
    int status = 1;
    const std::optional<selfdoc::ExportDocument> document =
        selfdoc::openExportDocument(program, options, inputs, status);
    if (!document) return status;
    const selfdoc::DocumentImage& image = *document->loaded.image;

    // The font first, the code page's: where libansilove fails, no output
    // is begun.
    selfdoc::CellFont font;
    std::string error;
    const selfdoc::PictureStyle style{options.nineDots, options.noBlink,
                                      selfdoc::readingCodePage(options.codePage, document->loaded)};
    if (!selfdoc::loadCellFont(style, font, error)) return program.fail("cannot draw the picture: " + error);
    selfdoc::OutputFile out;
    if (!out.open(options.output, selfdoc::OutputRules{false, true, &inputs}, error))
        return program.fail(selfdoc::quoteName(options.output) + ": " + error);
    OutputSink sink(out);
    bool drawn = false;
    if (options.all) {
        drawn = selfdoc::writeDocumentPng(image, font, sink, error);
    } else {
        const selfdoc::TextScreen screen = selfdoc::viewerScreen(image, document->topLine);
        drawn = selfdoc::writePng(screen.cells(), font, sink, error);
    }
    if (!sink.error().empty()) return program.fail(selfdoc::quoteName(options.output) + ": " + sink.error());
    if (!drawn) return program.fail("cannot draw the picture: " + error);
    if (!out.finish(error)) return program.fail(selfdoc::quoteName(options.output) + ": " + error);
    return 0;
}
