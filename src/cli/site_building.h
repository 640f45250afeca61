// selfdoc-export --site OUTDIR INPUT...: a static website of the documents
// in files, folders and archives. One page per document, sharing one copy
// of the web viewer, an index with a thumbnail of each first screen, a
// search across the documents, and the facts as JSON; it opens from disk
// and from any static host.
#pragma once

#include "cli/options.h"
#include "cli/program.h"

namespace selfdoc {

// Builds the site options asks for: its one-line errors on standard error,
// progress there on a terminal, and a summary line on standard output.
// A file whose bytes are already what the site would write is left alone.
[[nodiscard]] int buildSite(const Program& program, const ExportOptions& options);

}  // namespace selfdoc
