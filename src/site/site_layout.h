// Every path of a static site of documents, from one place: the site's own
// files at its top, and each document's page, picture and file, each kind
// in a folder of its own under the document's name (its stem). The pages
// stand one folder down, and link to the rest through "../".
//
//   index.html  selfdoc-viewer.js  search-index.js  documents.json
//   pages/STEM.html  pictures/STEM.png  files/STEM.exe
//   index/page-K.html  index/page-K.js  index/documents-K.js  index/words-K.js
//
// The index's folder holds the rest of the index page, which the index
// loads in pieces as it needs them: the listing's further pages (as HTML
// for readers without script, and as data the index draws as it scrolls),
// and the search's pieces (the documents' pages and titles, the words).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/web_bundle.h"

namespace selfdoc {

// Where a file of the site stands: at its top, or in a document's folder.
enum class SitePart : uint8_t { Top, Pages, Pictures, Files, Index };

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
    case SitePart::Index:
        return "index";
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
    case SitePart::Index:
    case SitePart::Top:
        break;
    }
    return "";
}

// A document's file of the part, in the part's folder: "STEM.html".
[[nodiscard]] inline std::string name(SitePart part, std::string_view stem) { return std::string(stem) + ending(part); }

// A document's file of the part from the site's top: "pages/STEM.html".
[[nodiscard]] inline std::string path(SitePart part, std::string_view stem) {
    return std::string(folder(part)) + "/" + name(part, stem);
}

// A path from the site's top ("files/STEM.exe", "index.html") as a page
// links to it from its folder.
[[nodiscard]] inline std::string fromPage(std::string_view pathFromTop) { return "../" + std::string(pathFromTop); }

// The index's files, in its folder, numbered from 1 (page 1 of the
// listing is index.html itself): "page-2.html", "words-7.js".
[[nodiscard]] inline std::string listingPage(size_t k) { return "page-" + std::to_string(k) + ".html"; }
[[nodiscard]] inline std::string listingData(size_t k) { return "page-" + std::to_string(k) + ".js"; }
[[nodiscard]] inline std::string searchDocuments(size_t k) { return "documents-" + std::to_string(k) + ".js"; }
[[nodiscard]] inline std::string searchWords(size_t k) { return "words-" + std::to_string(k) + ".js"; }
// An index file from the site's top: "index/page-2.html".
[[nodiscard]] inline std::string indexPath(std::string_view name) {
    return std::string(folder(SitePart::Index)) + "/" + std::string(name);
}

}  // namespace site_layout

}  // namespace selfdoc
