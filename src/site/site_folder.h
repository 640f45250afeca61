// The site's folder, which is the site's own. It is reached once, by the
// link rule on every part of its name, and everything in it is done
// relative to it: no link inside it is followed, only regular files are
// read or replaced there, and only files its manifest lists (".selfdoc-site",
// the list of what the builds wrote, which is also the mark of a folder that
// holds a site). A file is listed before it is made, so that a build killed
// at any point leaves a folder the same command finishes, and the next build
// removes what a failed one left. Each document keeps the name it was given
// while it stays, whatever others come and go.
#pragma once

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "files/output_file.h"
#include "platform/code_page.h"
#include "platform/posix/file_replacement.h"
#include "site/site_layout.h"

namespace selfdoc {

// An unnamed scratch file, gone with its descriptor: pieces of the site's
// big files, written as the documents are made and read back at the end.
// What is appended goes to the file in pieces of about 16 KiB, each in one
// write (a document's few lines would be a write each).
class Spool {
public:
    // In the folder given (a descriptor), else in TMPDIR.
    [[nodiscard]] bool open(int folder, std::string& error);
    [[nodiscard]] bool append(std::string_view bytes);
    [[nodiscard]] uint64_t size() const noexcept { return size_; }
    // Gives its bytes to each, in pieces of at most a mebibyte that end at
    // a line's end where one does.
    template <typename Each>
    bool read(Each each) const;

    [[nodiscard]] bool readChunk(uint64_t at, std::string& into) const;  // false at the end or on a failure

private:
    bool flush() const;
    UniqueFd fd_;
    uint64_t size_ = 0;         // with what is held
    mutable std::string held_;  // appended, not yet in the file
    mutable bool failed_ = false;
};

template <typename Each>
bool Spool::read(Each each) const {
    std::string chunk;
    for (uint64_t at = 0; at < size_;) {
        if (!readChunk(at, chunk)) return false;
        at += chunk.size();
        each(std::string_view(chunk));
    }
    return !failed_;
}

class SiteFolder {
public:
    using Part = SitePart;
    // How a document's code page was found: named by the command line
    // (--codepage N), recorded by its file (a self-displaying executable's
    // trailer), or guessed from its text.
    enum class CodePageFound : uint8_t { Given, Recorded, Guessed };

    // Looks at OUTDIR: it may be missing, empty, or a site (whose manifest
    // is read); anything else is refused (error says why), and so is a
    // folder another build holds (each holds its folder while it runs).
    [[nodiscard]] bool open(const std::string& outdir, std::string& error);
    // Makes the folder where it is missing, its three folders and its
    // manifest, and removes the temporary files a killed build left of
    // files the manifest lists. inputs are the files no output may be.
    [[nodiscard]] bool prepare(const InputFiles& inputs, std::string& error);
    // Removes what prepare made, when nothing more was written (a site of
    // nothing is not written).
    void undoPrepare() noexcept;
    [[nodiscard]] int fd() const noexcept { return folder_.get(); }
    // The folder by its device and inode, once prepared (a walk of the
    // inputs passes over it).
    [[nodiscard]] FileIdentity identity() const noexcept { return identity_; }
    [[nodiscard]] const std::string& name() const noexcept { return outdir_; }

    // The name the document found at key (where it came from) has on the
    // site: the one it had, else one made of natural (a stem, see
    // siteStem) with "-2" and on where taken, never one the manifest lists
    // nor one whose files stand there already. A new one is in the
    // manifest before it is given. Empty, with error, when the manifest
    // cannot be written.
    [[nodiscard]] std::string nameFor(const std::string& key, const std::string& natural, std::string& error);

    // The code page an earlier build was given for the document of this
    // name (by --codepage N), which a build given none keeps. Where the
    // earlier one recorded or guessed it, none: it is found again.
    [[nodiscard]] std::optional<CodePage> givenCodePage(const std::string& stem) const;
    // The manifest records the code page of the document just named, and
    // how it was found. False, with error, when it cannot be written.
    [[nodiscard]] bool recordCodePage(const std::string& stem, CodePage page, CodePageFound how, std::string& error);

    // How a document's file stood after the build that made it: a file
    // changed or replaced since is made again.
    struct FileMark {
        uint64_t size = 0;
        int64_t modified = 0;  // nanoseconds
        bool operator==(const FileMark&) const = default;
    };
    // What a document's files (page, picture and file) were made of, as the
    // manifest keeps it, and where its entry stands in the entries file.
    struct Made {
        std::string stem;
        std::string from;  // the hex of a hash of its bytes and where it came from
        CodePage codePage;
        CodePageFound how = CodePageFound::Guessed;
        std::array<FileMark, 3> marks{};  // pages, pictures, files
        uint64_t entryAt = 0, entryLength = 0;
    };
    // What every page is made of besides its document: the viewer's
    // version, the templates, the options. Given after open and before
    // prepare; an earlier build's records count only where it made its
    // files with the same.
    void setMaker(const std::string& maker);
    // What the earlier build made of the document found at key, where its
    // three files still stand as that build left them; else none. Safe on
    // several threads at once.
    [[nodiscard]] const Made* madeBefore(const std::string& key) const;
    // That build's entry of the document (see site_entry_store.h). False
    // when it cannot be read.
    [[nodiscard]] bool oldEntry(const Made& made, std::string& into) const;
    // How a document's file of the part stands now.
    [[nodiscard]] FileMark markOf(Part part, const std::string& stem) const;
    // Records what the document just made (or kept) was made of, with its
    // entry; the documents in the order of the index, one at a time.
    [[nodiscard]] bool recordMade(Made made, std::string_view entry, std::string& error);
    // A document's files left as they were without being compared.
    void keep(size_t files) noexcept { unchanged_ += files; }

    // Writes a file of the site where its bytes differ from the file there
    // (whole, through a temporary file, unsynced): a regular file, never
    // through a link. Safe on several threads at once.
    [[nodiscard]] bool put(Part part, const std::string& name, std::span<const uint8_t> bytes, std::string& error);

    // A file of the site written in pieces, left as it was when its bytes
    // turn out the same.
    class Streamed {
    public:
        // counted: in the build's summary (the manifest is not); compare:
        // with the old file as it goes (false where it is known to differ).
        Streamed(SiteFolder& site, Part part, std::string name, bool counted = true, bool compare = true);
        [[nodiscard]] bool write(std::string_view bytes);
        [[nodiscard]] bool finish(bool synced, std::string& error);
        // Leaves the old file as it was.
        void abandon() noexcept { replacement_.abandon(); }
        [[nodiscard]] const std::string& error() const noexcept { return error_; }

    private:
        bool fail(int e);
        SiteFolder& site_;
        std::string shown_;
        bool counted_;
        FileReplacement replacement_;
        UniqueFd old_;
        uint64_t oldSize_ = 0, written_ = 0;
        bool same_ = false;
        std::string error_;
    };

    // Lists a file of the index's folder in the manifest before it is made
    // (its name made of letters, digits, "-" and "."). Those an earlier
    // build listed that this one does not are removed by finish. Safe on
    // several threads at once.
    [[nodiscard]] bool listIndexFile(const std::string& name, std::string& error);

    // The site's own files but the viewer (the index, its folder, the
    // search and the facts) are made of what the documents gave them, in
    // order, and of the maker and the index's template: own is a hash of
    // all that. Where the earlier build's was the same and each of its own
    // files still stands as that build left it, they are left as they are
    // (they would come out byte for byte the same) and counted unchanged:
    // true. Else false, and they are to be written.
    [[nodiscard]] bool keepOwnFiles(const std::string& own, std::string& error);
    // What this build's own files were made of, which finish records with
    // how each stands.
    void setOwn(const std::string& own) { own_ = own; }

    // Once every document is in: removes the files of the documents gone
    // (those the manifest lists that no nameFor asked for), puts everything
    // on disk, and writes the manifest whole with what this build wrote.
    [[nodiscard]] bool finish(std::string& error);

    [[nodiscard]] size_t written() const noexcept { return written_; }
    [[nodiscard]] size_t unchanged() const noexcept { return unchanged_; }
    [[nodiscard]] size_t removed() const noexcept { return removed_; }

    // A path in the site, for messages: "OUTDIR/pages/NAME".
    [[nodiscard]] std::string shown(Part part, const std::string& name) const;

private:
    struct Known {
        std::string stem;
        bool given = false;  // by this build
    };
    int partFd(Part part) const noexcept;
    bool lock(std::string& error);
    bool openParts(std::string& error);
    bool appendToManifest(const std::string& line, std::string& error);
    bool stemFree(const std::string& stem) const;
    void removeStaleTemporaries();
    void removeDocumentFiles(const std::string& stem);
    void count(bool changed) noexcept { ++(changed ? written_ : unchanged_); }
    bool appendDocumentLine(const std::string& line, std::string& error);
    bool flushEntries(std::string& error);
    static std::optional<Made> madeLine(std::string_view rest);
    static std::string madeLineOf(const Made& made);
    bool checkTopFiles(std::string& error) const;

    std::string outdir_;
    UniqueFd parent_;  // the folder OUTDIR stands in, and its name there
    std::string leaf_;
    UniqueFd folder_, pages_, pictures_, files_, index_;
    UniqueFd journal_;  // the manifest, appended to
    FileIdentity identity_;
    bool existed_ = false, hadManifest_ = false;
    // What prepare made, which undoPrepare removes again.
    bool madeFolder_ = false, madeManifest_ = false, madeParts_[4] = {};
    const InputFiles* inputs_ = nullptr;
    std::unordered_map<std::string, Known> byKey_;  // where documents came from, and their names
    std::unordered_set<std::string> taken_;         // every name listed or given
    // Names an older manifest listed without where they came from, which
    // the document of that name takes again; true once taken.
    std::unordered_map<std::string, bool> unkeyed_;
    std::vector<std::string> extra_;                        // names listed twice for one source: removed unless given
    std::unordered_map<std::string, CodePage> givenPages_;  // by name, the code pages --codepage gave
    std::mutex indexMutex_;                                 // for listIndexFile
    std::unordered_set<std::string> indexListed_, indexMade_;  // the index folder's files, listed and made
    Spool documents_;                                          // this build's documents, as manifest lines
    Spool madeLines_;                                          // what each was made of, in the order of the index
    std::string maker_, oldMaker_;
    std::string own_, oldOwn_;                                   // what the site's own files were made of
    std::vector<std::pair<std::string, FileMark>> oldOwnFiles_;  // and how each stood: "index.html", "index/NAME"
    std::unordered_map<std::string, Made> oldMade_;              // by name, from the manifest
    std::unordered_map<std::string, Made> madeByKey_;  // the same by where it came from, once the maker is given
    UniqueFd oldEntries_;                              // the earlier build's entries
    std::unique_ptr<Streamed> entries_;                // this build's, in the order of the index
    std::string entriesHeld_;                          // the last of them, not yet written
    uint64_t entriesWritten_ = 0;
    std::atomic<size_t> written_{0}, unchanged_{0}, removed_{0};
};

}  // namespace selfdoc
