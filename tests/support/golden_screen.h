// Golden screens: a readable file of 25 rows of glyphs, 25 rows of attribute
// letters with their legend, and the cursor. SELFDOC_RERECORD=1 writes the
// file anew from what the test saw, for changes that are meant.
#pragma once

#include <string>

#include "platform/pc_services.h"
#include "platform/text_screen.h"

namespace selfdoc::test {

std::string describeScreen(const TextScreen& screen, CursorPosition cursor);

// Compares with tests/golden/<name>.txt; on a difference the test fails and
// shows both.
void expectGoldenScreen(const std::string& name, const TextScreen& screen, CursorPosition cursor);

}  // namespace selfdoc::test
