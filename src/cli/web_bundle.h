// Finding the installed web viewer that self-displaying pages carry.
#pragma once

#include <optional>
#include <string>

#include "export/html_page.h"

namespace selfdoc {

// Looks in SELFDOC_WEB_DIR, else web/ beside this program (a build tree),
// else ../share/selfdoc/web from it (an installed one). Without a bundle,
// why names the places looked in.
[[nodiscard]] std::optional<WebBundle> findWebBundle(std::string& why);

}  // namespace selfdoc
