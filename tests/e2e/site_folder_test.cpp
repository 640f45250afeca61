// The site's folder as selfdoc-export --site keeps it, run as a user runs
// it: what an archive holds that is no document is said and never ends a
// build; nothing that is not the site's own is read, replaced or removed
// there; a build killed or stopped at any point leaves a folder the same
// command finishes; names once given are kept; and every file takes the
// umask.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image/bound_image.h"
#include "image/document_image.h"
#include "support/fixtures.h"
#include "support/processes.h"
#include "support/scratch_folder.h"
#include "support/stored_zip.h"

namespace selfdoc {
namespace {

const std::string exporter = test::programOf("selfdoc-export", SELFDOC_EXPORT_BINARY);
const std::string make = test::programOf("selfdoc-make", SELFDOC_MAKE_BINARY);
const std::string viewer = test::programOf("selfdoc", SELFDOC_BINARY);

using test::Ran;

// Whether a wait status is that of a process the signal ended.
bool endedBy(int status, int signal) { return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signal; }

// Whether text holds a control byte other than a line's end.
bool holdsControlBytes(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return (static_cast<uint8_t>(c) < 0x20 && c != '\n') || c == 0x7F; });
}

class SiteFolder : public test::ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        if (HasFatalFailure()) return;
        writeWebBundle();
        std::filesystem::create_directory(dir + "/in");
        document("in/a.exe", "The first document\nalpha\n", "Alpha");
    }
    Ran run(const std::string& command) const { return runHere(command); }
    Ran site(const std::string& args) const { return run("SELFDOC_WEB_DIR=web " + exporter + " " + args); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir + "/" + name); }

    // A document image at name, made by selfdoc-make of this text.
    void document(const std::string& name, const std::string& text, const std::string& title) {
        write("doc.txt", text);
        ASSERT_EQ(run(make + " doc.txt -o " + name + " --title " + test::shellWord(title)).status, 0) << name;
    }

    // count documents of about 40 KB, each of its own title and words, in
    // five folders: folder/dK/DOCn.EXE. Large enough that a build of a few
    // hundred takes a while to stop in.
    void manyDocuments(const std::string& folder, int count) {
        std::filesystem::create_directories(dir + "/texts");
        uint32_t seed = 1;
        for (int n = 0; n < count; ++n) {
            std::string text = "Document " + std::to_string(n) + "\n";
            while (text.size() < 40000) {
                seed = seed * 1103515245 + 12345;
                text += "word" + std::to_string(seed >> 16 & 4095) + ((seed >> 8 & 7) == 0 ? "\n" : " ");
            }
            write("texts/" + std::to_string(n) + ".txt", text + "\n");
        }
        const Ran made = run("for n in $(seq 0 " + std::to_string(count - 1) + "); do d=" + folder +
                             "/d$((n % 5)); mkdir -p $d && " + make +
                             " texts/$n.txt -o $d/DOC$n.EXE --title \"Document $n\" || exit 1; done && rm -r texts");
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // Every name under the site's folder (files, links, FIFOs, not folders),
    // by its path there.
    std::vector<std::string> siteNames(const std::string& site = "site") const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "/" + site))
            if (!e.is_directory() || e.is_symlink())
                names.push_back(e.path().lexically_relative(dir + "/" + site).string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> temporaries(const std::string& site = "site") const {
        std::vector<std::string> found;
        for (const std::string& name : siteNames(site))
            if (name.find(".tmp-") != std::string::npos) found.push_back(name);
        return found;
    }
    // The names in a folder of the site.
    std::vector<std::string> namesIn(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir + "/" + folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The names a manifest's "document NAME SOURCE" lines give.
    std::set<std::string> listedDocuments(const std::string& site = "site") const {
        std::set<std::string> names;
        std::istringstream lines(read(site + "/.selfdoc-site"));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("document ", 0) == 0) names.insert(line.substr(9, line.find(' ', 9) - 9));
        return names;
    }

    // What the manifest's "codepage NAME NUMBER HOW" lines say of each name.
    std::map<std::string, std::string> listedCodePages(const std::string& site = "site") const {
        std::map<std::string, std::string> pages;
        std::istringstream lines(read(site + "/.selfdoc-site"));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("codepage ", 0) == 0) {
                const size_t blank = line.find(' ', 9);
                pages[line.substr(9, blank - 9)] = line.substr(blank + 1);
            }
        return pages;
    }

    // selfdoc-export with these arguments, started and not waited for: its
    // process id (the program itself, which stays the same process when it
    // hands over to its helpers).
    pid_t start(const std::string& args) const {
        const std::string command = "cd " + test::shellWord(dir) + " && exec env SELFDOC_WEB_DIR=web " + exporter +
                                    " " + args + " >/dev/null 2>&1";
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }
    // Waits until the started build has made at least count pages, then
    // sends it the signal: how it ended (a wait status), or -1 when it
    // ended by itself before that.
    int stopAfterPages(pid_t pid, const std::string& site, size_t count, int signal) const {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        for (;;) {
            if (waitpid(pid, &status, WNOHANG) == pid) return -1;
            size_t pages = 0;
            std::error_code e;
            for (const auto& p : std::filesystem::directory_iterator(dir + "/" + site + "/pages", e))
                if (p.path().extension() == ".html") ++pages;
            if (pages >= count || std::chrono::steady_clock::now() > giveUp) break;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        kill(pid, signal);
        waitpid(pid, &status, 0);
        return status;
    }
};

// A damaged archive beside a good document is skipped with what is wrong,
// in the messages and on the index, and the build goes on; no byte of a
// member's name reaches the terminal as a control byte.
// Every path a page or the index links to or loads (not data: nor an
// anchor) is a file of the site, and the link to the document's file, from
// the page (one folder down) and from the index, is that document's own.
TEST_F(SiteFolder, EveryLinkOfTheSiteNamesItsFile) {
    const Ran r = site("--site site in");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::filesystem::path top = std::filesystem::path(dir) / "site";
    // The links of html, each as the file it names from folder.
    auto linked = [&](const std::string& html, const std::filesystem::path& folder) {
        std::vector<std::filesystem::path> files;
        for (const char* attribute : {"href=\"", "src=\""})
            for (size_t at = html.find(attribute); at != std::string::npos; at = html.find(attribute, at + 1)) {
                const size_t start = at + std::strlen(attribute);
                const std::string link = html.substr(start, html.find('"', start) - start);
                if (link.rfind("data:", 0) != 0 && link.rfind('#', 0) != 0)
                    files.push_back((folder / link).lexically_normal());
            }
        return files;
    };
    auto documentFile = [&](const std::string& html, const std::filesystem::path& folder) {
        const size_t text = html.find("\">the document file</a>");
        if (text == std::string::npos) return std::filesystem::path();
        const size_t start = html.rfind("href=\"", text) + 6;
        return (folder / html.substr(start, html.find('"', start) - start)).lexically_normal();
    };
    const struct {
        const char* name;
        std::filesystem::path folder;
    } shown[] = {{"pages/in-a.html", top / "pages"}, {"index.html", top}};
    for (const auto& s : shown) {
        const std::string html = read("site/" + std::string(s.name));
        const std::vector<std::filesystem::path> files = linked(html, s.folder);
        EXPECT_GE(files.size(), 3u) << s.name;
        for (const std::filesystem::path& file : files) {
            EXPECT_EQ(file.string().rfind(top.string() + "/", 0), 0u) << s.name << " links out of the site: " << file;
            EXPECT_TRUE(std::filesystem::is_regular_file(file)) << s.name << " links to no file: " << file;
        }
        const std::filesystem::path file = documentFile(html, s.folder);
        EXPECT_EQ(file, top / "files" / "in-a.exe") << s.name;
        if (std::filesystem::is_regular_file(file)) {
            EXPECT_EQ(test::readFile(file.string()), read("in/a.exe")) << s.name;
        }
    }
}

TEST_F(SiteFolder, ADamagedArchiveNeverEndsABuild) {
    struct Case {
        const char* what;
        std::string name, bytes;
        std::string skipped;  // what the message says, after "selfdoc-export: skipped "
    };
    const Case cases[] = {
        {"a zip's first header and nothing more", "cut.zip", std::string("PK\3\4", 4) + std::string(60, '\0'),
         "in/cut.zip: is a damaged archive: its next member cannot be read"},
        // The name's bytes shown as their glyphs: ESC as an arrow, BEL as a dot.
        {"a member named with escape sequences, its CRC spoilt", "crc.zip",
         test::storedZip({{"\x1b]0;TITLE\x07\x1b[2J.EXE", std::string(160, 'x'), false, true}}),
         "in/crc.zip (\u2190]0;TITLE\u2022\u2190[2J.EXE): cannot be read: ZIP bad CRC"},
        {"a member named with escape sequences, read whole and no document", "text.zip",
         test::storedZip({{"\x1b[31mRED\x07.TXT", "just text\n"}}),
         "in/text.zip (\u2190[31mRED\u2022.TXT): is a text file, not a document image (selfdoc-make makes one of it)"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir + "/site");
        write("in/" + c.name, c.bytes);
        const Ran r = site("--site site in");
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.out.rfind("site: 1 document, ", 0), 0u) << c.what << ": " << r.out;
        EXPECT_TRUE(exists("site/pages/in-a.html")) << c.what;
        EXPECT_NE(r.err.find("selfdoc-export: skipped " + c.skipped), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(holdsControlBytes(r.err)) << c.what << ": " << r.err;
        const std::string index = exists("site/index.html") ? read("site/index.html") : "";
        const std::string item = c.skipped.substr(0, c.skipped.find(": "));
        EXPECT_NE(index.find("<li><b>" + item + "</b>: " + c.skipped.substr(item.size() + 2)), std::string::npos)
            << c.what;
        EXPECT_EQ(index.find('\x1b'), std::string::npos) << c.what;
        std::filesystem::remove(dir + "/in/" + c.name);
    }
}

// A zip cut after its first header is one damaged file, skipped once: the
// nameless, empty member libarchive reads from that header is not said as
// if it were the zip itself.
TEST_F(SiteFolder, ACutZipIsSkippedOnceAndNotCalledEmpty) {
    write("in/cut.zip", std::string("PK\3\4", 4) + std::string(60, '\0'));
    const Ran r = site("--site site in");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find(';')), "site: 1 document, 1 file skipped");
    EXPECT_EQ(r.err, "selfdoc-export: skipped in/cut.zip: is a damaged archive: its next member cannot be read\n");
}

// Members that are not files (a link, a FIFO) are passed over, each said
// with why, and counted among the files skipped.
TEST_F(SiteFolder, MembersPassedOverAreSaid) {
    ASSERT_EQ(run("mkdir tar && cp in/a.exe tar/DOC.EXE && cd tar && ln -s DOC.EXE LINK.EXE && mkfifo PIPE && "
                  "tar cf ../in/disk.tar DOC.EXE LINK.EXE PIPE")
                  .status,
              0);
    const Ran r = site("--site site in");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find(';')), "site: 2 documents, 2 files skipped");
    EXPECT_EQ(r.err,
              "selfdoc-export: skipped in/disk.tar (LINK.EXE): is a symbolic link\n"
              "selfdoc-export: skipped in/disk.tar (PIPE): is a FIFO\n");
    const std::string index = read("site/index.html");
    EXPECT_NE(index.find("<li><b>in/disk.tar (LINK.EXE)</b>: is a symbolic link</li>"), std::string::npos);
    EXPECT_NE(index.find("<li><b>in/disk.tar (PIPE)</b>: is a FIFO</li>"), std::string::npos);
    EXPECT_TRUE(exists("site/pages/in-disk-doc.html"));
}

// What stands in the site's folder where the site's own file or folder
// should, and is no regular file or folder of its own (a FIFO, a link out
// of the site), is neither waited on nor written through: the rebuild
// stops at it, naming it, and what lies outside is as it was, nothing
// written there and nothing removed.
TEST_F(SiteFolder, ARebuildNeverWritesThroughWhatIsNotItsOwn) {
    document("b.exe", "The second document\nbeta\n", "Beta");
    struct Case {
        const char* what;
        std::string plant;  // shell commands, run in the scratch folder
        std::string message;
    };
    const std::string notRegular =
        ": is not a regular file (a link, a folder or a FIFO stands there), which the site does not replace; move it "
        "away\n";
    const Case cases[] = {
        {"a FIFO where a page stands", "rm site/pages/in-a.html && mkfifo site/pages/in-a.html",
         "selfdoc-export: site/pages/in-a.html" + notRegular},
        {"the index a link to a file outside", "rm site/index.html && ln -s ../outside/index.html site/index.html",
         "selfdoc-export: site/index.html" + notRegular},
        {"the pages a link to a folder outside", "rm -r site/pages && ln -s ../outside site/pages",
         "selfdoc-export: site/pages: is not a folder of the site's own (a link or a file stands there), which the "
         "site does not write through\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run("rm -rf site outside && mkdir outside && cp b.exe in/b.exe").status, 0);
        ASSERT_EQ(site("--site site in").status, 0) << c.what;
        // Files of the user's outside, named as the site's: the index, the
        // page of a document that stays and of one that goes.
        for (const char* name : {"index.html", "in-a.html", "in-b.html"})
            write(std::string("outside/") + name, std::string("the user's ") + name);
        ASSERT_EQ(run(c.plant + " && rm in/b.exe").status, 0) << c.what;
        const Ran r = run("SELFDOC_WEB_DIR=web timeout 20 " + exporter + " --site site in");
        EXPECT_EQ(r.status, 1) << c.what << " (124: it waited)";
        EXPECT_EQ(r.err, c.message) << c.what;
        EXPECT_EQ(namesIn("outside"), (std::vector<std::string>{"in-a.html", "in-b.html", "index.html"})) << c.what;
        for (const char* name : {"index.html", "in-a.html", "in-b.html"})
            EXPECT_EQ(read(std::string("outside/") + name), std::string("the user's ") + name)
                << c.what << ": " << name;
        EXPECT_EQ(temporaries(), std::vector<std::string>{}) << c.what;
    }
}

// A file of the user's in the site's folder that the manifest does not
// list, at the very name a new document would get: the document gets
// another, and the user's file is left as it was.
TEST_F(SiteFolder, AFileOfTheUsersKeepsItsNameFromANewDocument) {
    for (const std::string name : {"files/in-b.exe", "pages/in-b.html"}) {
        std::filesystem::remove_all(dir + "/site");
        std::filesystem::remove(dir + "/in/b.exe");
        ASSERT_EQ(site("--site site in").status, 0);
        write("site/" + name, "the user's own");
        const auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
        std::filesystem::last_write_time(dir + "/site/" + name, stamp);
        document("in/b.exe", "The second document\nbeta\n", "Beta");
        const Ran r = site("--site site in");
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(read("site/" + name), "the user's own") << name;
        EXPECT_EQ(std::filesystem::last_write_time(dir + "/site/" + name), stamp) << name;
        EXPECT_NE(read("site/documents.json")
                      .find("{\"page\": \"pages/in-b-2.html\", \"picture\": \"pictures/in-b-2.png\", \"file\": "
                            "\"files/in-b-2.exe\", \"source\": \"in/b.exe\""),
                  std::string::npos)
            << name;
        for (const char* file : {"pages/in-b-2.html", "pictures/in-b-2.png", "files/in-b-2.exe"})
            EXPECT_TRUE(exists(std::string("site/") + file)) << name << ": " << file;
    }
}

// A first build killed part-way leaves a folder that the same command
// finishes, with every document's page and no temporary file.
TEST_F(SiteFolder, ABuildKilledPartWayIsFinishedByTheSameCommand) {
    constexpr int count = 300;
    manyDocuments("many", count);
    const pid_t pid = start("--site site many");
    const int status = stopAfterPages(pid, "site", 20, SIGKILL);
    ASSERT_TRUE(endedBy(status, SIGKILL)) << "the build ended before it could be killed (status " << status << ")";
    ASSERT_LT(namesIn("site/pages").size(), size_t(count)) << "killed part-way";

    const Ran r = site("--site site many");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find(',')), "site: 300 documents");
    for (const char* folder : {"site/pages", "site/pictures", "site/files"})
        EXPECT_EQ(namesIn(folder).size(), size_t(count)) << folder;
    EXPECT_EQ(listedDocuments().size(), size_t(count));
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// The temporary file a killed build left of a file the site lists is
// removed by the next build; one of a name the site never gave stays.
TEST_F(SiteFolder, ATemporaryFileAKilledBuildLeftIsRemoved) {
    ASSERT_EQ(site("--site site in").status, 0);
    write("site/pages/in-a.html.tmp-abc123", "half a page");
    write("site/pages/mine.html.tmp-abc123", "the user's own");
    ASSERT_EQ(site("--site site in").status, 0);
    EXPECT_FALSE(exists("site/pages/in-a.html.tmp-abc123"));
    EXPECT_EQ(read("site/pages/mine.html.tmp-abc123"), "the user's own");
}

// The files a failed rebuild wrote for new documents are removed by the
// next build, which leaves no file of a document in the site that its
// manifest does not list.
TEST_F(SiteFolder, WhatAFailedRebuildWroteIsRemovedByTheNext) {
    struct Case {
        const char* what;
        bool killed;  // else stopped by a folder where an old document's page stands
    };
    for (const Case c : {Case{"stopped by a folder where a page stands", false}, Case{"killed part-way", true}}) {
        ASSERT_EQ(run("rm -rf site many in/c.exe").status, 0);
        document("in/c.exe", "An old document\ngamma\n", "Gamma");
        ASSERT_EQ(site("--site site in").status, 0) << c.what;
        if (c.killed) {
            manyDocuments("in/many", 300);
            const int status = stopAfterPages(start("--site site in"), "site", 20, SIGKILL);
            ASSERT_TRUE(endedBy(status, SIGKILL)) << c.what << ": the rebuild ended before it could be killed";
        } else {
            document("in/b.exe", "A new document\nbeta\n", "Beta");
            ASSERT_EQ(run("rm site/pages/in-c.html && mkdir site/pages/in-c.html").status, 0);
            const Ran failed = site("--site site in");
            ASSERT_EQ(failed.status, 1) << c.what << ": " << failed.err;
            ASSERT_TRUE(exists("site/pages/in-b.html")) << c.what << ": the new document's page was written";
            ASSERT_EQ(run("rmdir site/pages/in-c.html").status, 0);
        }
        ASSERT_EQ(run("rm -rf in/b.exe in/c.exe in/many").status, 0);
        const Ran r = site("--site site in");
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(namesIn("site/pages"), std::vector<std::string>{"in-a.html"}) << c.what;
        EXPECT_EQ(namesIn("site/pictures"), std::vector<std::string>{"in-a.png"}) << c.what;
        EXPECT_EQ(namesIn("site/files"), std::vector<std::string>{"in-a.exe"}) << c.what;
        EXPECT_EQ(listedDocuments(), std::set<std::string>{"in-a"}) << c.what;
    }
}

// SIGTERM while the documents are written on several threads ends the
// build by SIGTERM, and no temporary file is left, at whatever moment it
// comes.
TEST_F(SiteFolder, SigtermLeavesNoTemporaryFile) {
    constexpr int count = 500;
    manyDocuments("many", count);
    for (const size_t pages : {1, 5, 20, 60, 150}) {
        std::filesystem::remove_all(dir + "/site");
        const int status = stopAfterPages(start("--site site many"), "site", pages, SIGTERM);
        ASSERT_NE(status, -1) << "after " << pages << " pages: the build ended before SIGTERM came";
        EXPECT_TRUE(endedBy(status, SIGTERM)) << "after " << pages << " pages: wait status " << status;
        EXPECT_EQ(temporaries(), std::vector<std::string>{}) << "after " << pages << " pages";
    }
}

// A document keeps the name it was given while it stays: one found later
// whose name makes the same (a folder's other case) gets another.
TEST_F(SiteFolder, NamesOnceGivenAreKept) {
    ASSERT_EQ(run("mkdir in/case in/Case && mv in/a.exe in/case/a.exe").status, 0);
    ASSERT_EQ(site("--site site in").status, 0);
    document("in/Case/A.EXE", "Another document\nbeta\n", "Beta");
    const Ran r = site("--site site in");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string facts = read("site/documents.json");
    EXPECT_NE(facts.find("\"page\": \"pages/in-case-a.html\", \"picture\": \"pictures/in-case-a.png\", \"file\": "
                         "\"files/in-case-a.exe\", \"source\": \"in/case/a.exe\""),
              std::string::npos)
        << facts;
    EXPECT_NE(facts.find("\"page\": \"pages/in-case-a-2.html\", \"picture\": \"pictures/in-case-a-2.png\", \"file\": "
                         "\"files/in-case-a-2.exe\", \"source\": \"in/Case/A.EXE\""),
              std::string::npos)
        << facts;
}

// One build of a site at a time: while another holds the folder, a second
// is refused and writes nothing, and once it lets go the site builds.
TEST_F(SiteFolder, OneBuildOfASiteAtATime) {
    ASSERT_EQ(site("--site site in").status, 0);
    const std::string manifest = read("site/.selfdoc-site");
    document("in/b.exe", "Another document\nbeta\n", "Beta");
    {
        const int held = open((dir + "/site").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        const Ran r = site("--site site in");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "selfdoc-export: site: another selfdoc-export is building this site; let it end first\n");
        EXPECT_EQ(read("site/.selfdoc-site"), manifest);
        EXPECT_FALSE(exists("site/pages/in-b.html"));
        close(held);
    }
    EXPECT_EQ(site("--site site in").status, 0);
    EXPECT_TRUE(exists("site/pages/in-b.html"));
}

// The umask holds on every thread: under 022 each file of the site is
// 0644 and each folder 0755.
TEST_F(SiteFolder, EveryFileTakesTheUmask) {
    manyDocuments("many", 200);
    const Ran r = run("umask 022 && SELFDOC_WEB_DIR=web " + exporter + " --site site many");
    ASSERT_EQ(r.status, 0) << r.err;
    size_t files = 0, wrong = 0;
    std::string first;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "/site")) {
        struct stat st {};
        ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
        const mode_t expected = S_ISDIR(st.st_mode) ? 0755 : 0644;
        files += S_ISREG(st.st_mode) ? 1 : 0;
        if ((st.st_mode & 07777) != expected && wrong++ == 0) first = e.path().string();
    }
    EXPECT_EQ(files, 3u * 200 + 8);  // the own files, the manifest, the entries and the index's page, words and titles
    EXPECT_EQ(wrong, 0u) << "the first: " << first;
}

// A zip member's name marked as UTF-8 is read as such: --info shows it, the
// viewer opens the member by it, and the site names its page from it and
// shows it.
TEST_F(SiteFolder, UtfEightMemberNamesOfAZip) {
    write("x.zip", test::storedZip({{"caf\u00e9.exe", read("in/a.exe"), true}}));
    const Ran info = run(viewer + " --info --json x.zip");
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("\"archiveMember\": \"caf\u00e9.exe\""), std::string::npos) << info.out;
    const Ran text = run(viewer + " --text x.zip caf\u00e9.exe");
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("The first document"), std::string::npos) << text.out;

    ASSERT_EQ(run("mkdir zips && mv x.zip zips/").status, 0);
    const Ran r = site("--site site zips");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read("site/documents.json").find("\"page\": \"pages/zips-x-caf.html\""), std::string::npos);
    EXPECT_NE(read("site/index.html").find("from <b>zips/x.zip</b>, member <b>caf\u00e9.exe</b>"), std::string::npos);
}

// Each document's code page is found (guessed from its text, or one other
// than 437 its executable's trailer records) and the manifest records it
// and how; one --codepage gave is kept by a rebuild given none, until
// --codepage auto guesses again.
TEST_F(SiteFolder, EachDocumentsCodePageIsRecordedAndOneGivenIsKept) {
    // "Привет, мир" in code page 866's bytes, as an image and bound into an
    // executable whose trailer says 855.
    write("ru.txt", "\x8f\xe0\xa8\xa2\xa5\xe2, \xac\xa8\xe0\n");
    ASSERT_EQ(run(make + " ru.txt --cp437 -o in/ru.exe --title Russian").status, 0);
    const Ran bound = run(make + " ru.txt --cp437 --exe bound --title Bound --viewer " + test::shellWord(viewer));
    ASSERT_EQ(bound.status, 0) << bound.err;
    std::string program = read("bound");
    const std::vector<uint8_t> bytes(program.begin(), program.end());
    const BoundLookup found = findBoundImage(bytes, layout::maxFileSize);
    ASSERT_EQ(found.kind, BoundLookup::Kind::Bound);
    const auto trailer = boundTrailer(found.length, *CodePage::numbered(855));
    program.replace(program.size() - trailerSize, trailerSize, reinterpret_cast<const char*>(trailer.data()),
                    trailerSize);
    write("in/bound.exe", program);

    using Pages = std::map<std::string, std::string>;
    ASSERT_EQ(site("--site site in").status, 0);
    EXPECT_EQ(listedCodePages(),
              (Pages{{"in-a", "437 guessed"}, {"in-bound", "855 recorded"}, {"in-ru", "866 guessed"}}));
    const std::string index = read("site/index.html");
    EXPECT_NE(index.find("; code page 866 (Cyrillic)</p>"), std::string::npos) << index;
    EXPECT_NE(index.find("; code page 855 (Cyrillic)</p>"), std::string::npos) << index;
    EXPECT_NE(read("site/pages/in-ru.html").find("codepage=\"866\""), std::string::npos);
    // Its thumbnail is drawn in that code page's font, as --png draws it.
    for (const char* page : {"866", "437"})
        ASSERT_EQ(run(exporter + " in/ru.exe --codepage " + page + " --png ru" + page + ".png").status, 0);
    EXPECT_EQ(read("site/pictures/in-ru.png"), read("ru866.png"));
    EXPECT_NE(read("site/pictures/in-ru.png"), read("ru437.png"));

    ASSERT_EQ(site("--site site in --codepage 852").status, 0);
    const Pages given{{"in-a", "852 given"}, {"in-bound", "852 given"}, {"in-ru", "852 given"}};
    EXPECT_EQ(listedCodePages(), given);
    const Ran again = site("--site site in");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(listedCodePages(), given) << "a rebuild keeps the code page given";
    EXPECT_NE(again.out.find("0 files written"), std::string::npos) << again.out;
    EXPECT_NE(read("site/pages/in-ru.html").find("codepage=\"852\""), std::string::npos);

    ASSERT_EQ(site("--site site in --codepage auto").status, 0);
    EXPECT_EQ(listedCodePages(),
              (Pages{{"in-a", "437 guessed"}, {"in-bound", "866 guessed"}, {"in-ru", "866 guessed"}}));
}

// A rebuild makes only what changed: nothing where nothing did; one
// document's three files (and the site's own) where its bytes did; a file
// of a document that is missing or no longer as the build left it; and
// every document where the viewer changed, whatever its files' times say.
TEST_F(SiteFolder, ARebuildMakesOnlyWhatChanged) {
    document("in/b.exe", "The second document\nbeta\n", "Beta");
    document("in/c.exe", "The third document\ngamma\n", "Gamma");
    ASSERT_EQ(site("--site site in").status, 0);
    // Every file of the site by what says it was written.
    auto states = [&] {
        std::map<std::string, std::pair<ino_t, int64_t>> out;
        for (const std::string& name : siteNames()) {
            struct stat st {};
            if (lstat((dir + "/site/" + name).c_str(), &st) == 0)
                out[name] = {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
        }
        return out;
    };
    auto changedSince = [&](const auto& before) {
        std::set<std::string> changed;
        for (const auto& [name, state] : states())
            if (before.count(name) == 0 || before.at(name) != state) changed.insert(name);
        return changed;
    };
    // What a document's new text changes besides its own files: the list,
    // the facts, the search's shard of its words, and the records.
    const std::set<std::string> own = {".selfdoc-site", ".selfdoc-site-entries", "documents.json", "index.html",
                                       "index/words-1.js"};
    auto with = [&](std::set<std::string> names) {
        names.insert(own.begin(), own.end());
        return names;
    };

    auto before = states();
    Ran r = site("--site site in");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("; 0 files written, 15 unchanged, 0 removed"), std::string::npos) << r.out;
    EXPECT_EQ(changedSince(before), std::set<std::string>{});

    document("in/b.exe", "The second document, changed\nbeta delta\n", "Beta");
    before = states();
    r = site("--site site in");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("; 6 files written, 9 unchanged, 0 removed"), std::string::npos) << r.out;
    EXPECT_EQ(changedSince(before), with({"files/in-b.exe", "pages/in-b.html", "pictures/in-b.png"}));
    EXPECT_NE(read("site/index/words-1.js").find("delta"), std::string::npos);

    std::filesystem::remove(dir + "/site/pictures/in-c.png");
    before = states();
    r = site("--site site in");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("; 1 file written, 14 unchanged, 0 removed"), std::string::npos) << r.out;
    EXPECT_TRUE(exists("site/pictures/in-c.png"));

    // A page changed by hand to the same size and time is taken as the
    // build left it, until the viewer changes.
    const std::string page = read("site/pages/in-a.html");
    struct stat st {};
    ASSERT_EQ(stat((dir + "/site/pages/in-a.html").c_str(), &st), 0);
    write("site/pages/in-a.html", std::string(page.size(), 'x'));
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/site/pages/in-a.html").c_str(), times, 0), 0);
    ASSERT_EQ(site("--site site in").status, 0);
    EXPECT_EQ(read("site/pages/in-a.html"), std::string(page.size(), 'x'));
    write("web/selfdoc-viewer.js", "// the web viewer, a later version\n");
    r = site("--site site in");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("site/pages/in-a.html"), page) << "every page made again, and compared";
    EXPECT_NE(r.out.find("; 2 files written, 13 unchanged, 0 removed"), std::string::npos) << r.out;
}

// The site's own files (the index, its folder, the search and the facts)
// are left as they are only where a fresh build would write the same
// bytes: with nothing changed; not where one was changed or removed by
// hand, nor where a file that is no document joins the inputs. After each
// rebuild they are what a fresh build of the same inputs writes.
TEST_F(SiteFolder, TheSitesOwnFilesAreLeftOnlyWhereTheyWouldComeOutTheSame) {
    document("in/b.exe", "The second document\nbeta\n", "Beta");
    struct Case {
        const char* change;
        std::function<void()> make;
        std::set<std::string> written;  // of the site's own files
    };
    const std::vector<Case> cases = {
        {"nothing", [] {}, {}},
        {"index.html by hand",
         [&] { write("site/index.html", "<!DOCTYPE html><title>mine</title>\n"); },
         {"index.html"}},
        {"a shard removed", [&] { std::filesystem::remove(dir + "/site/index/words-1.js"); }, {"index/words-1.js"}},
        {"a file that is no document added",
         [&] { write("in/notes.txt", "not a document\n"); },
         {"index.html", "documents.json"}},
    };
    auto ownFiles = [&](const std::string& site) {
        std::map<std::string, std::string> out;
        for (const std::string& name : siteNames(site))
            if (name.find('/') == std::string::npos ? name[0] != '.' && name != "selfdoc-viewer.js"
                                                    : name.rfind("index/", 0) == 0)
                out[name] = read(site + "/" + name);
        return out;
    };
    auto inode = [&](const std::string& name) {
        struct stat st {};
        return stat((dir + "/site/" + name).c_str(), &st) == 0 ? st.st_ino : 0;
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir + "/site");
        std::filesystem::remove(dir + "/in/notes.txt");
        ASSERT_EQ(site("--site site in").status, 0) << c.change;
        std::map<std::string, ino_t> before;
        for (const auto& [name, bytes] : ownFiles("site")) before[name] = inode(name);
        c.make();
        const Ran r = site("--site site in");
        ASSERT_EQ(r.status, 0) << c.change << ": " << r.err;
        std::set<std::string> written;
        for (const auto& [name, bytes] : ownFiles("site"))
            if (before.count(name) == 0 || before[name] != inode(name)) written.insert(name);
        EXPECT_EQ(written, c.written) << c.change;
        std::filesystem::remove_all(dir + "/fresh");
        ASSERT_EQ(site("--site fresh in").status, 0) << c.change;
        EXPECT_EQ(ownFiles("site"), ownFiles("fresh")) << c.change;
    }
}

// The manifest of a build before the records of what each file was made
// of still reads: names are kept, every document is made and compared, and
// the next rebuild leaves them.
TEST_F(SiteFolder, AManifestWithoutRecordsOfWhatWasMadeStillReads) {
    document("in/b.exe", "The second document\nbeta\n", "Beta");
    ASSERT_EQ(site("--site site in").status, 0);
    std::istringstream lines(read("site/.selfdoc-site"));
    std::string older;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("made ", 0) != 0 && line.rfind("maker ", 0) != 0)
            older += (line == "selfdoc-site 3" ? "selfdoc-site 2" : line) + "\n";
    write("site/.selfdoc-site", older);
    std::filesystem::remove(dir + "/site/.selfdoc-site-entries");
    const std::set<std::string> names = listedDocuments();
    Ran r = site("--site site in");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("; 0 files written, 12 unchanged, 0 removed"), std::string::npos) << r.out;
    EXPECT_EQ(listedDocuments(), names);
    EXPECT_NE(read("site/.selfdoc-site").find("\nmade in-b "), std::string::npos);
    r = site("--site site in");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("; 0 files written, 12 unchanged, 0 removed"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace selfdoc
