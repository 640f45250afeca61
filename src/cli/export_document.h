// The document an export is given, as both of selfdoc-export's programs
// take it: read and checked, --line held against its lines, and a note on
// standard error of the shell commands it holds.
#pragma once

#include <optional>
#include <string>

#include "cli/options.h"
#include "cli/program.h"
#include "files/output_file.h"

namespace selfdoc {

struct ExportDocument {
    LoadedDocument loaded;
    std::string name;            // as messages call it
    std::optional<int> topLine;  // --line N, from 0
};

// The document named in options, added to inputs; none when it cannot be
// exported, the one line that says why written, and status the status to
// end with.
[[nodiscard]] std::optional<ExportDocument> openExportDocument(const Program& program, const ExportOptions& options,
                                                               InputFiles& inputs, int& status);

}  // namespace selfdoc
