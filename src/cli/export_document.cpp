// The export's document, read and checked.
#include "cli/export_document.h"

#include <cstdio>

#include "export/export_text.h"
#include "files/messages.h"

namespace selfdoc {

std::optional<ExportDocument> openExportDocument(const Program& program, const ExportOptions& options,
                                                 InputFiles& inputs, int& status) {
    ExportDocument document;
    document.name = options.file == "-" ? "standard input" : quoteName(options.file);
    document.loaded = loadDocument(options.file, document.name, options.member, program.utf8());
    if (!document.loaded.listing.empty()) {
        // An archive of several documents: which there are, to name one.
        (void)program.write(document.loaded.listing, "list");
        status = program.usageMistake(document.loaded.error);
        return std::nullopt;
    }
    if (!document.loaded.image) {
        status = program.fail(document.loaded.error);
        return std::nullopt;
    }
    inputs.add(document.name, document.loaded.identity);
    // What is said of the document names its archive member too.
    if (!document.loaded.member.empty()) document.name += " (" + quoteName(document.loaded.member) + ")";
    const DocumentImage& image = *document.loaded.image;
    if (options.line) {
        if (*options.line < 1 || *options.line > image.lineCount()) {
            status = program.fail("--line " + options.lineText + ": " + document.name + " has lines 1 to " +
                                  std::to_string(image.lineCount()));
            return std::nullopt;
        }
        document.topLine = *options.line - 1;
    }
    // Said on stderr, so that the exported text stays clean.
    if (const int commands = shellCommandCount(image); commands > 0)
        std::fprintf(stderr, "%s: %s holds %d shell command%s (~/X{...}; selfdoc --info lists %s); none was run\n",
                     program.name(), document.name.c_str(), commands, commands == 1 ? "" : "s",
                     commands == 1 ? "it" : "them");
    return document;
}

}  // namespace selfdoc
