// selfdoc-export --site OUTDIR INPUT...: a static website of the documents
// in files, folders and archives. One page per document, sharing one copy
// of the web viewer, an index with a thumbnail of each first screen, a
// search across the documents, and the facts as JSON; it opens from disk
// and from any static host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/archive_reading.h"
#include "files/document_reading.h"

namespace selfdoc {

// What a site is built of, and how.
struct SiteRequest {
    std::string outdir;
    std::vector<std::string> inputs;            // the files, folders and archives to publish
    uint64_t unpackLimit = defaultUnpackLimit;  // what each input may unpack
    // None: each document's own (its earlier build's, its file's, else the
    // guess from its text).
    std::optional<CodePageChoice> codePage;
    bool noBlink = false;  // the thumbnails show bit 7 as a bright background
};

// Builds the site asked for: its one-line errors on standard error, each
// after the program's name, progress there on a terminal, and a summary
// line on standard output; the exit status (2 for a usage mistake). A file
// whose bytes are already what the site would write is left alone.
[[nodiscard]] int buildSite(const char* program, const SiteRequest& request);

}  // namespace selfdoc
