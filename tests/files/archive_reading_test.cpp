// The archive reader on archives a stranger sends: damaged ones, names
// that would act on a terminal, names marked UTF-8, members that are no
// files, archives inside archives, and more to unpack than an input may.
// Each archive is made here, with libarchive's writer or byte by byte.
#include "files/archive_reading.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cli/program.h"
#include "files/document_reading.h"
#include "support/fixtures.h"
#include "support/stored_zip.h"

namespace selfdoc {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

struct Entry {
    Entry(std::string n, Bytes b = {}, unsigned t = AE_IFREG, std::string l = {})
        : name(std::move(n)), bytes(std::move(b)), type(t), link(std::move(l)) {}
    std::string name;
    Bytes bytes;
    unsigned type;
    std::string link;  // a symbolic link's target, or the member a hard link names
};

// An archive of the entries in libarchive's format and filter given
// (ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP, ...).
Bytes archiveOf(const std::vector<Entry>& entries, int format = ARCHIVE_FORMAT_TAR_USTAR,
                int filter = ARCHIVE_FILTER_NONE) {
    archive* a = archive_write_new();
    if (format == ARCHIVE_FORMAT_RAW)
        archive_write_set_format_raw(a);
    else
        archive_write_set_format(a, format);
    archive_write_add_filter(a, filter);
    std::vector<uint8_t> buffer(64u << 20);
    size_t used = 0;
    EXPECT_EQ(archive_write_open_memory(a, buffer.data(), buffer.size(), &used), ARCHIVE_OK);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_copy_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        if (e.type == AE_IFLNK) archive_entry_copy_symlink(entry, e.link.c_str());
        if (e.type == AE_IFREG && !e.link.empty()) archive_entry_copy_hardlink(entry, e.link.c_str());
        archive_entry_set_size(entry,
                               e.type == AE_IFREG && e.link.empty() ? static_cast<la_int64_t>(e.bytes.size()) : 0);
        EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << e.name;
        if (!e.bytes.empty()) {
            EXPECT_EQ(archive_write_data(a, e.bytes.data(), e.bytes.size()), static_cast<la_ssize_t>(e.bytes.size()));
        }
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    buffer.resize(used);
    return buffer;
}

// A zip of stored members, byte by byte.
struct Stored {
    Stored(std::string n, Bytes b, bool u = false) : name(std::move(n)), bytes(std::move(b)), utf8(u) {}
    std::string name;
    Bytes bytes;
    bool utf8;  // the flag that says the name is UTF-8
};
Bytes zipOf(const std::vector<Stored>& members) {
    std::vector<test::ZipMember> zip;
    for (const Stored& m : members) zip.push_back({m.name, std::string(m.bytes.begin(), m.bytes.end()), m.utf8});
    return bytesOf(test::storedZip(zip));
}

// Every member the reader hands over: its name, and its bytes' size or why
// it was passed over.
struct Walked {
    ArchiveRead read;
    std::vector<std::string> members;
};
Walked walk(const Bytes& archive, ArchiveLimits limits = {}) {
    Walked w;
    EXPECT_FALSE(archive.empty());
    w.read = readArchive(-1, archive, limits, [&](ArchiveMember& m) {
        std::string said = m.name;
        said += m.passedOver.empty() ? " " : ": ";
        said += m.passedOver.empty() ? std::to_string(m.bytes.size()) : m.passedOver;
        w.members.push_back(std::move(said));
        return true;
    });
    return w;
}

// A file as the programs get it: read by readDocument from its own file.
class ArchiveFile {
public:
    explicit ArchiveFile(const Bytes& bytes) : fd_(memfd_create("archive", MFD_CLOEXEC)) {
        EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    ~ArchiveFile() { close(fd_); }
    [[nodiscard]] std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

LoadedDocument load(const Bytes& archive, const std::optional<std::string>& member = {}) {
    enableArchives(8u << 20);
    const ArchiveFile file(archive);
    return loadDocument(file.path(), "disk.zip", member, true);
}

bool showable(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

const Bytes document = test::imageFile("A document\n", "The document");

TEST(ArchiveReading, AnArchiveDamagedAnywhereIsOneLineNeverACrash) {
    Bytes pkZeros = bytesOf("PK\x03\x04");
    pkZeros.resize(64, 0);  // a member of no name and no bytes, then nothing of a zip
    Bytes badCrc = zipOf({{"A.EXE", document}});
    badCrc[30 + 5 + 100] ^= 0xFF;
    Bytes cutTar = archiveOf({{"A.EXE", document}, {"B.EXE", document}}, ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_GZIP);
    cutTar.resize(cutTar.size() / 2);
    struct Case {
        const char* what;
        Bytes archive;
        std::string error;
    };
    const Case cases[] = {
        {"a zip's header and zeros", pkZeros, "disk.zip: is a damaged archive: its next member cannot be read"},
        {"a member whose data is damaged", badCrc,
         "disk.zip: is an archive with no document image in it (1 member not read: A.EXE: cannot be read: ZIP bad "
         "CRC"},
        {"a compressed tar cut short", cutTar, "disk.zip: is a damaged archive: "},
    };
    for (const Case& c : cases) {
        const LoadedDocument loaded = load(c.archive);
        EXPECT_FALSE(loaded.image) << c.what;
        EXPECT_EQ(loaded.error.substr(0, c.error.size()), c.error) << c.what << ": " << loaded.error;
        EXPECT_TRUE(showable(loaded.error)) << c.what;
    }
}

// A name is data from a stranger: in a message it is quoted as a shell
// would, never written raw.
TEST(ArchiveReading, ANameInAMessageNeverActsOnTheTerminal) {
    const std::string name = "a\x1b]0;PWNED\a\x1b[2J.exe";
    Bytes damaged = zipOf({{name, document}});
    damaged[30 + name.size() + 200] ^= 0xFF;
    for (const LoadedDocument& loaded :
         {load(damaged), load(damaged, name), load(zipOf({{name, bytesOf("text\n")}}), name)}) {
        EXPECT_FALSE(loaded.image);
        EXPECT_TRUE(showable(loaded.error)) << loaded.error;
        EXPECT_NE(loaded.error.find("'a'$'\\033'']0;PWNED'$'\\a\\033''[2J.exe'"), std::string::npos) << loaded.error;
    }
}

TEST(ArchiveReading, NamesMarkedUtf8AreKept) {
    const std::string cafe = "caf\xc3\xa9.exe";
    const Bytes zip = zipOf({{cafe, document, true}, {"caf\x82.exe", document}});
    EXPECT_EQ(walk(zip).members, (std::vector<std::string>{cafe + " " + std::to_string(document.size()),
                                                           "caf\x82.exe " + std::to_string(document.size())}));
    const LoadedDocument loaded = load(zip, cafe);
    ASSERT_TRUE(loaded.image) << loaded.error;
    EXPECT_EQ(loaded.member, cafe);
    // A DOS archive's names, in no marked character set, are their bytes.
    const LoadedDocument dos = load(zipOf({{"caf\x82.exe", document}}));
    ASSERT_TRUE(dos.image) << dos.error;
    EXPECT_EQ(dos.member, "caf\x82.exe");
}

// Links, devices and FIFOs are passed over, each said with why: where the
// member is named, and in the listing of an archive of several.
TEST(ArchiveReading, MembersThatAreNoFilesAreSaidWithWhy) {
    const Bytes tar = archiveOf({{"A.EXE", document},
                                 {"B.EXE", document},
                                 {"LINK.EXE", {}, AE_IFLNK, "A.EXE"},
                                 {"HARD.EXE", {}, AE_IFREG, "A.EXE"},
                                 {"FIFO", {}, AE_IFIFO},
                                 {"DEV", {}, AE_IFCHR},
                                 {"dir/", {}, AE_IFDIR}});
    EXPECT_EQ(
        walk(tar).members,
        (std::vector<std::string>{"A.EXE " + std::to_string(document.size()),
                                  "B.EXE " + std::to_string(document.size()), "LINK.EXE: is a symbolic link",
                                  "HARD.EXE: is a hard link to another member", "FIFO: is a FIFO", "DEV: is a device"}))
        << "a folder is no member";
    EXPECT_EQ(load(tar, "link.exe").error, "disk.zip: LINK.EXE is a symbolic link, so it is not opened");
    const LoadedDocument several = load(tar);
    EXPECT_EQ(several.listing,
              "A.EXE  The document\nB.EXE  The document\nLINK.EXE  (not read: is a symbolic link)\n"
              "HARD.EXE  (not read: is a hard link to another member)\nFIFO  (not read: is a FIFO)\n"
              "DEV  (not read: is a device)\n");
    const LoadedDocument one = load(archiveOf({{"A.EXE", document}, {"LINK.EXE", {}, AE_IFLNK, "A.EXE"}}));
    ASSERT_TRUE(one.image) << one.error;
    ASSERT_EQ(one.passedOver.size(), 1u);
    EXPECT_EQ(one.passedOver[0].member, "LINK.EXE");
    EXPECT_EQ(one.passedOverCount, 1u);
}

// The viewer opens archives inside archives as a site does, as deep as
// four: their members are named by the path through them.
TEST(ArchiveReading, ArchivesInsideArchivesAreRead) {
    const Bytes inner = zipOf({{"ONE.EXE", document}, {"TWO.EXE", document}});
    const Bytes outer =
        archiveOf({{"disk1.zip", inner}, {"THREE.EXE", document}}, ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_GZIP);
    const std::string size = std::to_string(document.size());
    EXPECT_EQ(walk(outer).members, (std::vector<std::string>{"disk1.zip/ONE.EXE " + size, "disk1.zip/TWO.EXE " + size,
                                                             "THREE.EXE " + size}));
    const LoadedDocument named = load(outer, "two.exe");
    ASSERT_TRUE(named.image) << named.error;
    EXPECT_EQ(named.member, "disk1.zip/TWO.EXE");
    EXPECT_EQ(load(outer).listing,
              "disk1.zip/ONE.EXE  The document\ndisk1.zip/TWO.EXE  The document\n"
              "THREE.EXE  The document\n");
    // A compressed member is named as itself, and its document is in it.
    const Bytes gzipped = archiveOf({{"ONE.EXE", document}}, ARCHIVE_FORMAT_RAW, ARCHIVE_FILTER_GZIP);
    EXPECT_EQ(walk(zipOf({{"ONE.EXE.gz", gzipped}})).members, std::vector<std::string>{"ONE.EXE.gz " + size});

    // Four deep, and no deeper: the fifth is a member as it is.
    Bytes nested = zipOf({{"DOC.EXE", document}});
    for (const char* name : {"d2.zip", "d3.zip", "d4.zip", "d5.zip"}) nested = zipOf({{name, nested}});
    const std::vector<std::string> deep = walk(nested).members;
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep[0].substr(0, deep[0].find(' ')), "d5.zip/d4.zip/d3.zip/d2.zip");
    // Bytes that only begin like an archive are a member as any other.
    EXPECT_EQ(walk(zipOf({{"NOTES.TXT", bytesOf("BZh is how bzip2 begins\n")}})).members,
              std::vector<std::string>{"NOTES.TXT 24"});
}

// What an input may unpack is counted over all its members, those inside
// archives in it too: past it, the member is passed over with why and
// nothing more of the input is read.
TEST(ArchiveReading, AnInputUnpacksNoMoreThanItsLimit) {
    const Bytes zeros(12u << 20, 0);
    ArchiveLimits limits;
    limits.unpackLimit = 8u << 20;
    const std::string cap =
        "is past the 8 MiB one input may unpack (--unpack-limit raises it), so it and the rest of the input are not "
        "read";
    struct Case {
        const char* what;
        Bytes archive;
        std::vector<std::string> members;
    };
    const Case cases[] = {
        {"a tar.bz2",
         archiveOf({{"BIG.DAT", zeros}, {"A.EXE", document}}, ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_BZIP2),
         {"BIG.DAT: " + cap}},
        // (Not zeros: those read as a tar's end.)
        {"a lone compressed file",
         archiveOf({{"BIG", Bytes(12u << 20, 'x')}}, ARCHIVE_FORMAT_RAW, ARCHIVE_FILTER_XZ),
         {": " + cap}},
        {"members that each fit, together too many",
         archiveOf({{"A.DAT", Bytes(5u << 20, 0)}, {"B.DAT", Bytes(5u << 20, 0)}, {"C.EXE", document}},
                   ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_GZIP),
         {"A.DAT 5242880", "B.DAT: " + cap}},
        {"a tar.gz inside a zip",
         zipOf({{"in.tgz", archiveOf({{"BIG.DAT", zeros}}, ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_GZIP)}}),
         {"in.tgz/BIG.DAT: " + cap}},
    };
    for (const Case& c : cases) EXPECT_EQ(walk(c.archive, limits).members, c.members) << c.what;
    limits.memberLimit = 1u << 20;
    limits.unpackLimit = 64u << 20;
    EXPECT_EQ(walk(cases[0].archive, limits).members,
              (std::vector<std::string>{
                  "BIG.DAT: is larger than 1 MiB, more than any document image or self-displaying executable",
                  "A.EXE " + std::to_string(document.size())}))
        << "a member over the member limit is passed over, the rest read";
    EXPECT_EQ(load(cases[0].archive, "a.exe").error,
              "disk.zip: holds no member named a.exe within the 8 MiB it may unpack (--unpack-limit raises the limit)");
}

}  // namespace
}  // namespace selfdoc
