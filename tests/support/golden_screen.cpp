// Golden screen files.
#include "support/golden_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/cp437.h"

namespace selfdoc::test {

// Turns a text screen and its cursor into readable text and compares that with a stored file. Each
// attribute value gets a letter, explained in a legend after the grid. Because the comparison is
// of the whole text, a change to the layout made here alters what every stored screen is compared
// with.
std::string describeScreen(const TextScreen& screen, CursorPosition cursor) {
    std::string out = "glyphs:\n";
    for (int r = 0; r < screenRows; ++r) {
        out += '|';
        for (int c = 0; c < screenColumns; ++c) {
            appendGlyph(out, screen.at(r, c).character);
        }
        out += "|\n";
    }
    std::map<uint8_t, char> letters;
    std::string legend;
    out += "attributes:\n";
    for (int r = 0; r < screenRows; ++r) {
        out += '|';
        for (int c = 0; c < screenColumns; ++c) {
            uint8_t a = screen.at(r, c).attribute;
            auto it = letters.find(a);
            if (it == letters.end()) {
                // Letters follow first appearance, row by row, and size() is read before the
                // insertion: 1F met first and 4E next give "a=1F b=4E".
                char letter = static_cast<char>('a' + letters.size());
                it = letters.emplace(a, letter).first;
                char entry[8];
                std::snprintf(entry, sizeof entry, "%s%c=%02X", legend.empty() ? "" : " ", letter, a);
                legend += entry;
            }
            out += it->second;
        }
        out += "|\n";
    }
    out += "legend: " + legend + "\n";
    out += "cursor: row " + std::to_string(cursor.row) + ", column " + std::to_string(cursor.col) + "\n";
    return out;
}

void expectGoldenScreen(const std::string& name, const TextScreen& screen, CursorPosition cursor) {
    const std::string path = std::string(SELFDOC_GOLDEN_DIR) + "/" + name + ".txt";
    const std::string actual = describeScreen(screen, cursor);
    const char* rerecord = std::getenv("SELFDOC_RERECORD");
    // Only the exact value "1" records; the function then returns without comparing anything.
    if (rerecord != nullptr && std::string(rerecord) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // ASSERT leaves the function, so a missing file is not also reported as a difference.
    ASSERT_TRUE(in.good()) << "no golden screen " << path << " (record it with SELFDOC_RERECORD=1)";
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(expected.str(), actual) << "screen differs from " << path;
}

}  // namespace selfdoc::test
