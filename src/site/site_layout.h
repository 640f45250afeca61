// Every path of a static site of documents, from one place: the site's own
// files at its top, and each document's page, picture and file, each kind
// in a folder of its own under the document's name (its stem). The pages
// stand one folder down, and link to the rest through "../".
//
//   index.html  selfdoc-viewer.js  search-index.js  documents.json
//   pages/STEM.html  pictures/STEM.png  files/STEM.exe
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/web_bundle.h"

namespace selfdoc {

// Where a file of the site stands: at its top, or in a document's folder.
enum class SitePart : uint8_t { Top, Pages, Pictures, Files };

namespace site_layout {

// The site's own files, at its top.
inline constexpr const char* index = "index.html";
inline constexpr const char* viewer = web_files::viewer;  // the bundle's script, as it is named there
inline constexpr const char* search = "search-index.js";
inline constexpr const char* metadata = "documents.json";

// The folder of a document's part ("pages"), empty for the top.
[[nodiscard]] constexpr const char* folder(SitePart part) noexcept {
    switch (part) {
    case SitePart::Pages:
        return "pages";
    case SitePart::Pictures:
        return "pictures";
    case SitePart::Files:
        return "files";
    case SitePart::Top:
        break;
    }
    return "";
}

// How a document's file of the part ends (".html"), empty for the top.
[[nodiscard]] constexpr const char* ending(SitePart part) noexcept {
    switch (part) {
    case SitePart::Pages:
        return ".html";
    case SitePart::Pictures:
        return ".png";
    case SitePart::Files:
        return ".exe";
    case SitePart::Top:
        break;
    }
    return "";
}

// A document's file of the part, in the part's folder: "STEM.html".
[[nodiscard]] inline std::string name(SitePart part, std::string_view stem) {
    return std::string(stem) + ending(part);
}

// A document's file of the part from the site's top: "pages/STEM.html".
[[nodiscard]] inline std::string path(SitePart part, std::string_view stem) {
    return std::string(folder(part)) + "/" + name(part, stem);
}

// A path from the site's top ("files/STEM.exe", "index.html") as a page
// links to it from its folder.
[[nodiscard]] inline std::string fromPage(std::string_view pathFromTop) { return "../" + std::string(pathFromTop); }

}  // namespace site_layout

}  // namespace selfdoc
