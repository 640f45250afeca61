// A test that runs the real programs in a folder of its own, made before
// it and removed after it, with its files read and written by name there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fixtures.h"
#include "support/processes.h"

namespace selfdoc::test {

class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs a shell command line in the folder.
    [[nodiscard]] Ran runHere(const std::string& command) const { return runCommand(command, dir); }
    void write(const std::string& name, const std::string& bytes) const { writeFile(dir + "/" + name, bytes); }
    [[nodiscard]] std::string read(const std::string& name) const { return readFile(dir + "/" + name); }
#ifdef SELFDOC_SOURCE_DIR
    // The web bundle in web/ for SELFDOC_WEB_DIR=web: the page templates as
    // the source tree has them, beside a viewer of the test's own (the
    // checked builds make no web viewer).
    void writeWebBundle() const {
        std::filesystem::create_directory(dir + "/web");
        write("web/selfdoc-viewer.js", "// the web viewer\n");
        for (const char* name : {"page.html", "site-page.html", "site-index.html"})
            write(std::string("web/") + name, readFile(std::string(SELFDOC_SOURCE_DIR) + "/web/" + name));
    }
#endif

    std::string dir;
};

}  // namespace selfdoc::test
