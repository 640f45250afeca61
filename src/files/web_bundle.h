// Finding the installed web viewer that self-displaying pages carry.
#pragma once

#include <optional>
#include <string>

#include "export/html_page.h"
#include "platform/posix/file_replacement.h"

namespace selfdoc {

// The bundle's files, by their names in its folder.
namespace web_files {
inline constexpr const char* viewer = "selfdoc-viewer.js";   // the element and the WebAssembly viewer
inline constexpr const char* page = "page.html";             // a self-displaying page's template
inline constexpr const char* sitePage = "site-page.html";    // a site's document page's
inline constexpr const char* siteIndex = "site-index.html";  // a site's index's
}  // namespace web_files

// The bundle as found: its two files' bytes, the folder they came from and
// their identities (they are inputs, which no output may replace).
struct FoundWebBundle {
    WebBundle files;
    std::string folder;
    FileIdentity script, page;
    // For a static site (withSite): its document page and its index.
    std::string sitePage, siteIndex;
    FileIdentity sitePageIdentity, siteIndexIdentity;
};

// Looks in SELFDOC_WEB_DIR, else web/ beside this program (a build tree),
// else ../share/selfdoc/web from it (an installed one). Without a bundle,
// why names the places looked in.
// withSite: the static site's two templates are needed too.
[[nodiscard]] std::optional<FoundWebBundle> findWebBundle(std::string& why, bool withSite = false);

}  // namespace selfdoc
