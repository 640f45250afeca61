// The web bundle's two files, read from the first place that has both.
#include "cli/web_bundle.h"

#include <cstdlib>

#include "cli/file_reading.h"

namespace selfdoc {

namespace {

constexpr size_t bundleLimit = 4u << 20;

std::optional<FoundWebBundle> readBundle(const std::string& dir) {
    FileRead script = readFileBounded(dir + "/selfdoc-viewer.js", bundleLimit);
    FileRead page = readFileBounded(dir + "/page.html", bundleLimit);
    if (!script.ok || script.truncated || !page.ok || page.truncated) return std::nullopt;
    return FoundWebBundle{
        {std::string(script.bytes.begin(), script.bytes.end()), std::string(page.bytes.begin(), page.bytes.end())},
        dir,
        script.identity,
        page.identity};
}

}  // namespace

std::optional<FoundWebBundle> findWebBundle(std::string& why) {
    std::string places;
    auto attempt = [&](const std::string& dir) -> std::optional<FoundWebBundle> {
        places += (places.empty() ? "" : ", ") + dir;
        return readBundle(dir);
    };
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
        if (auto b = attempt(here + "web")) return b;
        if (auto b = attempt(here + "../share/selfdoc/web")) return b;
    }
    why = "the web viewer (selfdoc-viewer.js and page.html) is not installed; looked in " + places;
    return std::nullopt;
}

}  // namespace selfdoc
