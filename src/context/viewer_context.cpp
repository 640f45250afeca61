// The state record's start values: the image's title and attribute, the key
// help and counters of the status bar.
#include "context/viewer_context.h"

#include <algorithm>
#include <cstring>

namespace selfdoc {

ViewerContext::ViewerContext(PcServices& services, const DocumentImage& document) noexcept
    : pc(services), image(document) {
    state.textAttr = image.initialAttribute();
    std::span<const uint8_t> title = image.title();
    std::copy(title.begin(), title.end(), state.titleText.begin());
    state.statusText.fill(0x20);  // the 39 unshown bytes past the counters
    std::memcpy(state.statusText.data(), initialStatusText, screenColumns);
}

}  // namespace selfdoc
