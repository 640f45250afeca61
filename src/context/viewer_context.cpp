// The state record's start values: the image's title and attribute, the key
// help and counters of the status bar.
#include "context/viewer_context.h"

#include <algorithm>
#include <cstring>

namespace selfdoc {

namespace {

// Key help (columns 0-62), counters (63-79), then the 39 unshown blanks.
constexpr uint8_t initialStatusText[] =
    "Esc=Quit,T=Write,F=Find,C=Cont,Keys="
    "\x18,\x19,\x1A,\x1B,"
    "PgUp,PgDn,Home,End,"
    "Row=0000,Col=000 ";
static_assert(sizeof(initialStatusText) - 1 == screenColumns, "the status bar fills its row");

}  // namespace

ViewerContext::ViewerContext(PcServices& services, const DocumentImage& document) noexcept
    : pc(services), image(document) {
    state.textAttr = image.initialAttribute();
    std::span<const uint8_t> title = image.title();
    std::copy(title.begin(), title.end(), state.titleText.begin());
    state.statusText.fill(0x20);
    std::memcpy(state.statusText.data(), initialStatusText, screenColumns);
}

}  // namespace selfdoc
