// The index of a site and its search, written from the pieces its
// documents gave (in scratch files, in the order they were found): the
// listing a page at a time, and the search's words cut into shards by their
// beginnings, so that the index page loads what it shows and a query what
// it needs, whatever the site's size.
#pragma once

#include <cstddef>
#include <string>

#include "site/site_folder.h"

namespace selfdoc {

// What the index is made of: each document's item (indexEntryHtml), its
// entry in the search's list (searchDocumentJson) and its words
// (appendSearchRecords), and each skipped file's item.
struct IndexPieces {
    const Spool& items;
    const Spool& skipped;
    const Spool& searchDocuments;
    const Spool& records;
};

// Writes index.html, search-index.js and the index's folder, the listing
// and the search on two threads. False, with
// error, when a file cannot be written or a scratch file read (a file
// whose pieces could not all be read is left as it was).
[[nodiscard]] bool writeIndexFiles(SiteFolder& site, const std::string& indexTemplate, const IndexPieces& pieces,
                                   size_t documents, size_t skipped, std::string& error);

}  // namespace selfdoc
