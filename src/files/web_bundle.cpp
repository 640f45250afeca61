// The web bundle's files, read from the first place that has them all.
#include "files/web_bundle.h"

#include <cstdlib>
#include <vector>

#include "files/file_reading.h"
#include "files/messages.h"

namespace selfdoc {

namespace {

constexpr size_t bundleLimit = 4u << 20;

// A bundle that is there but cannot serve says why in broken.
std::optional<FoundWebBundle> readBundle(const std::string& dir, bool withSite, std::string& broken) {
    const FileRead script = readFileBounded(dir + "/" + web_files::viewer, bundleLimit);
    const FileRead page = readFileBounded(dir + "/" + web_files::page, bundleLimit);
    auto good = [](const FileRead& f) { return f.ok && !f.truncated; };
    auto text = [](const FileRead& f) { return std::string(f.bytes.begin(), f.bytes.end()); };
    if (!good(script) || !good(page)) return std::nullopt;
    FoundWebBundle found{{text(script), text(page)}, dir, script.identity, page.identity, {}, {}, {}, {}};
    if (withSite) {
        const FileRead sitePage = readFileBounded(dir + "/" + web_files::sitePage, bundleLimit);
        const FileRead siteIndex = readFileBounded(dir + "/" + web_files::siteIndex, bundleLimit);
        if (!good(sitePage) || !good(siteIndex)) return std::nullopt;
        // Their inline scripts are the same on every page: hashed for the
        // pages' policy once, here, and never filled.
        std::optional<std::string> hashedPage = withScriptHashes(text(sitePage));
        std::optional<std::string> hashedIndex = withScriptHashes(text(siteIndex));
        if (!hashedPage || !hashedIndex) {
            broken = quoteName(dir + "/" + (hashedPage ? web_files::siteIndex : web_files::sitePage)) +
                     ": an inline script holds an @@ place: a site's scripts are hashed once for all its pages, "
                     "and never filled";
            return std::nullopt;
        }
        found.sitePage = std::move(*hashedPage);
        found.siteIndex = std::move(*hashedIndex);
        found.sitePageIdentity = sitePage.identity;
        found.siteIndexIdentity = siteIndex.identity;
    }
    return found;
}

}  // namespace

std::optional<FoundWebBundle> findWebBundle(std::string& why, bool withSite) {
    std::vector<std::string> dirs;
    if (const char* chosen = std::getenv("SELFDOC_WEB_DIR"); chosen != nullptr && *chosen != 0) {
        dirs.emplace_back(chosen);
    } else {
        // Never a folder taken from the working folder: without this
        // program's own place there is nowhere to look.
        const std::string here = programDirectory();
        if (here.empty()) {
            why =
                "the system does not say where this program is, and the web viewer is looked for beside it: "
                "set SELFDOC_WEB_DIR";
            return std::nullopt;
        }
        dirs.push_back(here + "web");
        if (const char* installed = installedPlaces().web; installed != nullptr) dirs.push_back(here + installed);
    }
    std::string places;
    for (const std::string& dir : dirs) {
        places += (places.empty() ? "" : ", ") + dir;
        std::string broken;
        if (auto b = readBundle(dir, withSite, broken)) return b;
        if (!broken.empty()) {
            why = broken;
            return std::nullopt;
        }
    }
    why = std::string("the web viewer (") + web_files::viewer + " and " + web_files::page +
          (withSite ? std::string(", ") + web_files::sitePage + " and " + web_files::siteIndex : std::string()) +
          ") is not installed; looked in " + places;
    return std::nullopt;
}

}  // namespace selfdoc
