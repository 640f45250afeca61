// What a document gave the index, the search and the facts, kept between
// builds beside the manifest: a rebuild takes an unchanged document's entry
// from there instead of making its page again to learn it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "site/site_pages.h"

namespace selfdoc {

// The entry's own facts (title, sizes, labels, commands, --info, words) as
// bytes, headed by from: what the document's files were made of, which the
// reading checks. The stem, source and code page are the manifest's.
[[nodiscard]] std::string storedEntry(const SiteEntry& entry, std::string_view from);
// The entry back from those bytes, when they are whole and head with from;
// stem, source and code page are left as they are in entry.
[[nodiscard]] bool readStoredEntry(std::string_view bytes, std::string_view from, SiteEntry& entry);

}  // namespace selfdoc
