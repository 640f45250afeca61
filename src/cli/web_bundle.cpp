// The web bundle's files, read from the first place that has them all.
#include "cli/web_bundle.h"

#include <cstdlib>

#include "cli/file_reading.h"

namespace selfdoc {

namespace {

// Four MiB (4 << 20 = 4194304 bytes) for each file, not for the bundle as a whole.
constexpr size_t bundleLimit = 4u << 20;

// All or nothing: one file that cannot be read, or is cut at bundleLimit, rejects the whole
// folder, so files from two places are never mixed. The site pages are read, and can reject the
// folder, only when withSite is set.
std::optional<FoundWebBundle> readBundle(const std::string& dir, bool withSite) {
    const FileRead script = readFileBounded(dir + "/selfdoc-viewer.js", bundleLimit);
    const FileRead page = readFileBounded(dir + "/page.html", bundleLimit);
    auto good = [](const FileRead& f) { return f.ok && !f.truncated; };
    auto text = [](const FileRead& f) { return std::string(f.bytes.begin(), f.bytes.end()); };
    if (!good(script) || !good(page)) return std::nullopt;
    FoundWebBundle found{{text(script), text(page)}, dir, script.identity, page.identity, {}, {}, {}, {}};
    if (withSite) {
        const FileRead sitePage = readFileBounded(dir + "/site-page.html", bundleLimit);
        const FileRead siteIndex = readFileBounded(dir + "/site-index.html", bundleLimit);
        if (!good(sitePage) || !good(siteIndex)) return std::nullopt;
        found.sitePage = text(sitePage);
        found.siteIndex = text(siteIndex);
        found.sitePageIdentity = sitePage.identity;
        found.siteIndexIdentity = siteIndex.identity;
    }
    return found;
}

}  // namespace

// Returns the first complete bundle; why is written only when nothing is returned.
std::optional<FoundWebBundle> findWebBundle(std::string& why, bool withSite) {
    std::string places;
    auto attempt = [&](const std::string& dir) -> std::optional<FoundWebBundle> {
        // Noted before reading, so that a failed place is still named in the final message.
        places += (places.empty() ? "" : ", ") + dir;
        return readBundle(dir, withSite);
    };
    // A non-empty SELFDOC_WEB_DIR is the only place tried: if its bundle is incomplete, the search
    // fails without falling back to the folders beside the program. An empty value counts as
    // unset.
    if (const char* chosen = std::getenv("SELFDOC_WEB_DIR"); chosen != nullptr && *chosen != 0) {
        if (auto b = attempt(chosen)) return b;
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
        // Joined without a separator, so programDirectory() has to end in one.
        if (auto b = attempt(here + "web")) return b;
        if (const char* installed = installedPlaces().web; installed != nullptr)
            if (auto b = attempt(here + installed)) return b;
    }
    why = std::string("the web viewer (selfdoc-viewer.js and page.html") +
          (withSite ? ", site-page.html and site-index.html" : "") + ") is not installed; looked in " + places;
    return std::nullopt;
}

}  // namespace selfdoc
