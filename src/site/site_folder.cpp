// The site's folder: its manifest, the names it gives, and its files
// written where they changed.
#include "site/site_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "files/messages.h"

namespace selfdoc {

namespace {

// Keeps an output folder in step with a build's documents, using a manifest that says which files
// there may be replaced or removed. open checks and locks the folder and reads the last manifest,
// and setMaker decides whether its records still count. prepare makes what is absent and opens the
// journal, the scratch files and the entry store. Then nameFor assigns stems, put writes contents,
// and recordCodePage and recordMade collect manifest lines in scratch files. finish deletes what
// no longer belongs and writes the manifest last, while new names go into the journal at once, so
// that a killed build's names are known to the next.
constexpr const char* manifestName = ".selfdoc-site";
constexpr const char* entriesName = ".selfdoc-site-entries";
// The reader in open passes over these lines, since none of them begins with one of the words it
// looks for. They head the manifest both when prepare starts a new one and when finish writes it
// whole.
constexpr const char* manifestHead =
    "# The files selfdoc-export --site wrote here, which it may replace or remove: its own\n"
    "# (file NAME, file index/NAME) and each document's page, picture and file (document NAME SOURCE); and\n"
    "# the code page each document's text is read in (codepage NAME NUMBER HOW: given by\n"
    "# --codepage, which a rebuild keeps, or recorded by its file or guessed, found again).\n"
    "# What the files were made of, which a rebuild that would make the same leaves: the\n"
    "# viewer's version, templates and options (maker HASH) and each document's bytes and\n"
    "# source (made NAME HASH CODEPAGE HOW, its page, picture and file as SIZE:MTIME, and\n"
    "# where its entry for the index stands in .selfdoc-site-entries, AT LENGTH); and what the\n"
    "# site's own files were made of (own HASH), each as it stood (own-file NAME SIZE:MTIME).\n"
    "selfdoc-site 3\n";
constexpr const char* topFiles[] = {site_layout::index, site_layout::viewer, site_layout::search,
                                    site_layout::metadata};
// Bounds a stem and an index file's name alike. A suffix such as "-2" that nameFor adds counts
// too: a longer stem would be dropped by validStem when the next build reads the manifest.
constexpr size_t longestStem = 100;

// How a manifest's codepage line says its code page was found.
constexpr std::string_view foundWords[] = {"given", "recorded", "guessed"};

// A source in a manifest line: its bytes, with those that would end or
// split the line (and "%") as %XX.
std::string encoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // The test is on the unsigned value, so that bytes from 0x80 up, as in UTF-8 names, pass
        // unchanged instead of looking negative. "a b%" becomes "a%20b%25": the blank is 0x20 and
        // the percent sign 0x25, which is escaped so that decoded gives back the same bytes.
        if (b <= 0x20 || b == 0x7F || b == '%') {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Undoes encoded. A percent sign without two upper-case hex digits after it stays as it stands, so
// a line changed by hand still gives some source. In "a%20b" the digits 2 and 0 give 2 << 4 | 0 =
// 32, a blank, and k skips both digits.
std::string decoded(std::string_view text) {
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    std::string out;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '%' && k + 2 < text.size() + 0 && digit(text[k + 1]) >= 0 && digit(text[k + 2]) >= 0) {
            out += static_cast<char>(digit(text[k + 1]) << 4 | digit(text[k + 2]));
            k += 2;
        } else {
            out += text[k];
        }
    }
    return out;
}

// With neither "." nor "/" allowed, a stem read from a manifest cannot name anything outside its
// part's folder. That matters because removeDocumentFiles unlinks by stem. Upper-case letters are
// refused as well, so two stems never differ by case alone.
bool validStem(std::string_view stem) {
    return !stem.empty() && stem.size() <= longestStem && std::all_of(stem.begin(), stem.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

bool isTopFile(std::string_view name) {
    return std::any_of(std::begin(topFiles), std::end(topFiles), [&](const char* t) { return name == t; });
}

// The order is also that of the three marks in a "made" line: madeBefore compares marks[k] with
// the file in documentParts[k]. Another order here would set pages against pictures in manifests
// already written.
constexpr SiteFolder::Part documentParts[] = {SiteFolder::Part::Pages, SiteFolder::Part::Pictures,
                                              SiteFolder::Part::Files};
// The folders the site makes: each document's parts, and the index's.
constexpr SiteFolder::Part folderParts[] = {SiteFolder::Part::Pages, SiteFolder::Part::Pictures,
                                            SiteFolder::Part::Files, SiteFolder::Part::Index};
constexpr std::string_view indexFileMark = "file index/";
constexpr std::string_view ownFileMark = "own-file ";
// The site's own files that are made of the documents, at its top.
constexpr const char* ownTopFiles[] = {site_layout::index, site_layout::search, site_layout::metadata};

// Unlike a stem, this name carries its own ending, so dots are allowed, but not in front, which
// rules out "." and "..". A slash is refused, so that finish unlinks inside the index folder and
// nowhere else.
bool validIndexName(std::string_view name) {
    return !name.empty() && name.size() <= longestStem && name.front() != '.' &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}

// What stands at name in the folder, without following a link: 0 with
// its status, else the errno (ENOENT: nothing).
int statusAt(int dir, const std::string& name, struct stat& st) {
    return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// Opens a regular file of the folder to read, never a link, and never
// waiting on a FIFO.
UniqueFd openRegular(int dir, const std::string& name, struct stat& st) {
    // The type is checked on the opened descriptor and not on the name, so the file that was
    // checked is the file that is read even if the name changes hands in between. O_NOCTTY keeps a
    // terminal device from becoming the program's controlling terminal before that check turns it
    // away.
    UniqueFd fd(openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd && (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) fd.reset();
    return fd;
}

// Whether the file holds exactly these bytes.
bool holdsExactly(int fd, const struct stat& st, std::span<const uint8_t> bytes) {
    // Comparing sizes first settles most changed files without reading them. After that a failed
    // or early-ending read counts as a difference, which costs no more than writing the file
    // again.
    if (static_cast<uint64_t>(st.st_size) != bytes.size()) return false;
    uint8_t block[64 * 1024];
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = pread(fd, block, std::min(sizeof block, bytes.size() - at), static_cast<off_t>(at));
        if (n <= 0 || std::memcmp(block, bytes.data() + at, static_cast<size_t>(n)) != 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::string notRegular(const std::string& shown) {
    return quoteName(shown) +
           ": is not a regular file (a link, a folder or a FIFO stands there), which the site does not replace; "
           "move it away";
}

// A number of a manifest line, whole or none.
template <typename Number>
bool numberIn(std::string_view text, Number& n) {
    // from_chars takes no leading blank or plus sign and reports overflow, and the end test
    // refuses leftovers: "12" is taken, while "12x" and an empty text are not.
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), n);
    return fault == std::errc() && end == text.data() + text.size();
}

}  // namespace

// "made NAME FROM CODEPAGE HOW SIZE:MTIME SIZE:MTIME SIZE:MTIME AT LENGTH -",
// without its first word; the last word is for what a later build adds.
std::optional<SiteFolder::Made> SiteFolder::madeLine(std::string_view rest) {
    std::vector<std::string_view> words;
    while (!rest.empty()) {
        const size_t blank = rest.find(' ');
        words.push_back(rest.substr(0, blank));
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    // Nine values and the closing "-" make ten words. Any other count gives no record, and the
    // document is then made anew instead of being matched against half a line.
    if (words.size() != 10) return std::nullopt;
    Made made;
    made.stem = std::string(words[0]);
    made.from = std::string(words[1]);
    int number = 0;
    const auto how = std::find(std::begin(foundWords), std::end(foundWords), words[3]);
    if (!numberIn(words[2], number) || how == std::end(foundWords)) return std::nullopt;
    const std::optional<CodePage> page = CodePage::numbered(number);
    if (!page) return std::nullopt;
    made.codePage = *page;
    // The word's place in foundWords is the enum's value, and madeLineOf and recordCodePage index
    // the array by the same value. The array and CodePageFound must therefore keep one order.
    made.how = static_cast<CodePageFound>(how - std::begin(foundWords));
    for (size_t k = 0; k < 3; ++k) {
        const std::string_view mark = words[4 + k];
        const size_t colon = mark.find(':');
        if (colon == std::string_view::npos || !numberIn(mark.substr(0, colon), made.marks[k].size) ||
            !numberIn(mark.substr(colon + 1), made.marks[k].modified))
            return std::nullopt;
    }
    if (!numberIn(words[7], made.entryAt) || !numberIn(words[8], made.entryLength)) return std::nullopt;
    return made;
}

// Writes the words in the order madeLine reads them, each with a blank after it, so that the
// closing "-" needs none before it. A word added here changes the count of ten that madeLine asks
// for.
std::string SiteFolder::madeLineOf(const Made& made) {
    std::string line = "made ";
    auto word = [&](std::string_view w) {
        line += w;
        line += ' ';
    };
    word(made.stem);
    word(made.from);
    word(std::to_string(made.codePage.number()));
    word(foundWords[static_cast<int>(made.how)]);
    for (const FileMark& mark : made.marks) word(std::to_string(mark.size) + ':' + std::to_string(mark.modified));
    word(std::to_string(made.entryAt));
    word(std::to_string(made.entryLength));
    return line + "-\n";
}

bool Spool::open(int folder, std::string& error) {
    // O_TMPFILE gives a file with no name, which vanishes with its descriptor, so a killed build
    // leaves nothing to sweep up. A negative folder, or a file system that cannot do this, leads
    // to the fallback below.
    fd_.reset(folder >= 0 ? openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1);
    if (!fd_) {
        // No unnamed files there: one named in TMPDIR, gone at once.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/selfdoc-site-XXXXXX";
        fd_.reset(mkostemp(pattern.data(), O_CLOEXEC));
        // The unlinked file lives on for as long as fd_ is open, and no other place has to
        // remember to remove it.
        if (fd_) unlink(pattern.c_str());
    }
    if (!fd_) error = std::string("cannot make a scratch file: ") + std::strerror(errno);
    return static_cast<bool>(fd_);
}

// Gathers text in memory and writes once 16384 bytes are held, to save a system call per line.
// size_ counts held and written bytes together, and flush relies on that. After one failed write
// each later append is refused.
bool Spool::append(std::string_view bytes) {
    constexpr size_t piece = 16u << 10;
    if (failed_) return false;
    held_ += bytes;
    size_ += bytes.size();
    return held_.size() < piece || flush();
}

bool Spool::flush() const {
    // The held bytes are the tail of the spool, so they belong at the total less their own length.
    // With lines of 100 bytes the first flush comes at 16400 and starts at 0; the second comes at
    // size_ 32800 with 16400 held and starts at 16400.
    const uint64_t start = size_ - held_.size();
    size_t done = 0;
    while (done < held_.size() && !failed_) {
        const ssize_t n = pwrite(fd_.get(), held_.data() + done, held_.size() - done, static_cast<off_t>(start + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            failed_ = true;
        else
            done += static_cast<size_t>(n);
    }
    held_.clear();
    return !failed_;
}

// Bytes still held in memory are written out first, because the piece is read from the file. at
// must not be past size_, or the subtraction below would wrap. A piece is at most 1 MiB and is cut
// back to its last line end, so the next one starts at plus the final size of into. A line longer
// than a piece comes out divided.
bool Spool::readChunk(uint64_t at, std::string& into) const {
    if (!held_.empty() && !flush()) return false;
    constexpr size_t chunk = 1u << 20;
    into.resize(static_cast<size_t>(std::min<uint64_t>(chunk, size_ - at)));
    size_t have = 0;
    while (have < into.size()) {
        const ssize_t n = pread(fd_.get(), into.data() + have, into.size() - have, static_cast<off_t>(at + have));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        have += static_cast<size_t>(n);
    }
    // Whole lines, where the piece holds a line's end.
    if (at + into.size() < size_)
        if (const size_t end = into.rfind('\n'); end != std::string::npos) into.resize(end + 1);
    return true;
}

std::string SiteFolder::shown(Part part, const std::string& name) const {
    return outdir_ + "/" + (part == Part::Top ? "" : std::string(site_layout::folder(part)) + "/") + name;
}

// The descriptor stays owned by this object, and callers must not close it. The part folders are
// opened in openParts, so whatever goes through them, such as madeBefore, stemFree and put, has to
// wait until prepare has succeeded.
int SiteFolder::partFd(Part part) const noexcept {
    switch (part) {
    case Part::Pages:
        return pages_.get();
    case Part::Pictures:
        return pictures_.get();
    case Part::Files:
        return files_.get();
    case Part::Index:
        return index_.get();
    case Part::Top:
        break;
    }
    return folder_.get();
}

// Makes nothing on disk. An outdir that does not exist yet is a success with folder_ left unset,
// and prepare creates it. For one that exists, the lock comes before the manifest is read, so that
// no other build is rewriting it meanwhile.
bool SiteFolder::open(const std::string& outdir, std::string& error) {
    outdir_ = outdir;
    OutputTarget target;
    std::string refused;
    if (const int e = findOutputTarget(outdir, target, &refused, true); e != 0) {
        error = quoteName(outdir) + ": " +
                (e == EACCES && !refused.empty() ? refusedLinkText(outdir, refused) : std::strerror(e));
        return false;
    }
    parent_ = std::move(target.folder);
    leaf_ = target.name;
    existed_ = target.exists;
    if (!existed_) return true;
    if (!S_ISDIR(target.status.st_mode)) {
        error = quoteName(outdir) + ": is not a folder";
        return false;
    }
    // Opened relative to the parent found above and without following a link, so a link put at
    // this name since the check makes the open fail instead of leading elsewhere.
    folder_.reset(openat(parent_.get(), leaf_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder_) {
        error = quoteName(outdir) + ": " + std::strerror(errno);
        return false;
    }
    if (!lock(error)) return false;
    struct stat st {};
    UniqueFd manifest =
        statusAt(folder_.get(), manifestName, st) == 0 ? openRegular(folder_.get(), manifestName, st) : UniqueFd();
    if (!manifest) {
        bool empty = true;
        // fdopendir takes over its descriptor and closedir closes it, so it gets a duplicate and
        // folder_ stays open with its lock. A duplicate shares the read position, hence the
        // rewinddir.
        if (DIR* dir = fdopendir(fcntl(folder_.get(), F_DUPFD_CLOEXEC, 0))) {
            rewinddir(dir);
            while (const dirent* e = readdir(dir))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
            closedir(dir);
        }
        if (!empty)
            error = quoteName(outdir) + ": holds files and no site of selfdoc-export's; give a new or empty folder";
        return empty;
    }
    hadManifest_ = true;
    // The manifest, line by line: this build's form, or the list of file
    // names an older build wrote.
    std::string text, piece(64 * 1024, '\0');
    for (;;) {
        const ssize_t n = read(manifest.get(), piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(piece.data(), static_cast<size_t>(n));
    }
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without its line end, as a killed build can leave, is still taken. at then
        // becomes text.size() + 1, which ends the loop.
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (line.starts_with("document ")) {
            const std::string_view rest = line.substr(9);
            const size_t blank = rest.find(' ');
            const std::string stem(rest.substr(0, blank));
            if (!validStem(stem) || blank == std::string_view::npos) continue;
            const std::string key = decoded(rest.substr(blank + 1));
            // The first line of a stem counts and a repeated stem is ignored. A new stem whose
            // source already has another stem goes to extra_: it cannot be looked up by source,
            // but finish must know of it to remove its files.
            if (taken_.insert(stem).second && !byKey_.emplace(key, Known{stem, false}).second) extra_.push_back(stem);
            continue;
        }
        if (line.starts_with(indexFileMark)) {
            if (const std::string_view name = line.substr(indexFileMark.size()); validIndexName(name))
                indexListed_.emplace(name);
            continue;
        }
        // The blank is part of the match: without it the "own-file" lines handled next would be
        // taken for the hash.
        if (line.starts_with("own ")) {
            oldOwn_ = std::string(line.substr(4));
            continue;
        }
        if (line.starts_with(ownFileMark)) {
            // "own-file NAME SIZE:MTIME"
            const std::string_view rest = line.substr(ownFileMark.size());
            const size_t blank = rest.find(' ');
            const std::string_view mark = blank == std::string_view::npos ? "" : rest.substr(blank + 1);
            const size_t colon = mark.find(':');
            FileMark m;
            if (colon != std::string_view::npos && numberIn(mark.substr(0, colon), m.size) &&
                numberIn(mark.substr(colon + 1), m.modified))
                oldOwnFiles_.emplace_back(rest.substr(0, blank), m);
            continue;
        }
        if (line.starts_with("maker ")) {
            oldMaker_ = std::string(line.substr(6));
            continue;
        }
        if (line.starts_with("made ")) {
            if (std::optional<Made> made = madeLine(line.substr(5)); made && validStem(made->stem))
                oldMade_.insert_or_assign(made->stem, std::move(*made));
            continue;
        }
        if (line.starts_with("codepage ")) {
            // "codepage NAME NUMBER HOW"; a later line of a name wins.
            std::string_view rest = line.substr(9);
            // If there is no first blank, first + 1 wraps to 0 and the second search runs from the
            // start. That does no harm, as the next line drops such a line.
            const size_t first = rest.find(' '), second = rest.find(' ', first + 1);
            if (first == std::string_view::npos || second == std::string_view::npos) continue;
            const std::string stem(rest.substr(0, first));
            const std::string_view number = rest.substr(first + 1, second - first - 1), how = rest.substr(second + 1);
            int n = 0;
            const auto [stop, fault] = std::from_chars(number.data(), number.data() + number.size(), n);
            const bool whole = fault == std::errc() && stop == number.data() + number.size();
            const std::optional<CodePage> page = whole ? CodePage::numbered(n) : std::nullopt;
            // The earlier choice goes before the new line is judged, so a later line saying
            // "recorded" or "guessed" cancels a "given" one. Those two are not kept, since the
            // code page is found again for them.
            givenPages_.erase(stem);
            if (validStem(stem) && page && how == foundWords[0]) givenPages_.emplace(stem, *page);
            continue;
        }
        // An older build's list: "pages/NAME.html" and the like.
        for (Part part : documentParts) {
            const std::string folder = std::string(site_layout::folder(part)) + "/", ending = site_layout::ending(part);
            // For "pages/notes.html", with 6 bytes of folder and 5 of ending, the middle 16 - 6 -
            // 5 = 5 bytes give "notes". The size test refuses a line with nothing between the two.
            if (line.starts_with(folder) && line.ends_with(ending) && line.size() > folder.size() + ending.size()) {
                const std::string stem(line.substr(folder.size(), line.size() - folder.size() - ending.size()));
                // These lines tell no source, so the stem waits in unkeyed_ with false, meaning
                // not yet taken. nameFor may hand it to a document of that natural name; otherwise
                // finish removes its files.
                if (validStem(stem) && taken_.count(stem) == 0) unkeyed_.emplace(stem, false);
            }
        }
    }
    // Without any "made" line there are no offsets to look up. When the store is absent or not a
    // regular file, oldEntries_ stays unset and setMaker then keeps no record.
    if (!oldMade_.empty()) {
        struct stat entries {};
        if (statusAt(folder_.get(), entriesName, entries) == 0)
            oldEntries_ = openRegular(folder_.get(), entriesName, entries);
    }
    return true;
}

// Needs open to have read the manifest. The records become visible to madeBefore when the maker is
// the same and the old entry store could be opened; otherwise madeByKey_ stays empty and each
// document is made anew. finish writes the maker given here, so it must be set before then.
void SiteFolder::setMaker(const std::string& maker) {
    maker_ = maker;
    madeByKey_.clear();
    if (maker != oldMaker_ || !oldEntries_) return;
    for (const auto& [key, known] : byKey_)
        if (const auto made = oldMade_.find(known.stem); made != oldMade_.end()) madeByKey_.emplace(key, made->second);
}

// Vouches for the output alone: page, picture and file must each still have the size and time
// recorded. Whether the input is the same is for the caller to tell from the record's from and
// code page. The pointer leads into madeByKey_ and is void once setMaker is called again.
const SiteFolder::Made* SiteFolder::madeBefore(const std::string& key) const {
    const auto made = madeByKey_.find(key);
    if (made == madeByKey_.end()) return nullptr;
    for (size_t k = 0; k < 3; ++k)
        if (!(markOf(documentParts[k], made->second.stem) == made->second.marks[k])) return nullptr;
    return &made->second;
}

// Position and length come from a text file that may have been edited, so the length is capped at
// 64 MiB before memory is taken, and a range past the end of the store gives false. The bytes
// themselves are not judged here; readStoredEntry does that by tag and from line.
bool SiteFolder::oldEntry(const Made& made, std::string& into) const {
    constexpr uint64_t longest = 64u << 20;  // far beyond what one document gives
    if (!oldEntries_ || made.entryLength > longest) return false;
    into.resize(static_cast<size_t>(made.entryLength));
    size_t have = 0;
    while (have < into.size()) {
        const ssize_t n =
            pread(oldEntries_.get(), into.data() + have, into.size() - have, static_cast<off_t>(made.entryAt + have));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        have += static_cast<size_t>(n);
    }
    return true;
}

SiteFolder::FileMark SiteFolder::markOf(Part part, const std::string& stem) const {
    struct stat st {};
    if (statusAt(partFd(part), site_layout::name(part, stem), st) != 0 || !S_ISREG(st.st_mode)) return {};
    // Seconds and nanoseconds are joined into one whole number, so 12 s and 345 ns give
    // 12000000345. What is absent or not a regular file gives an empty mark instead of an error.
    // For the top and index parts, callers pass the file's name where a document's stem would
    // stand.
    return {static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

bool SiteFolder::flushEntries(std::string& error) {
    if (entries_ && entries_->write(entriesHeld_)) {
        entriesHeld_.clear();
        return true;
    }
    error = entries_ && !entries_->error().empty() ? entries_->error() : "cannot write the site's entries";
    return false;
}

bool SiteFolder::recordMade(Made made, std::string_view entry, std::string& error) {
    // Written in pieces of about 64 KiB: an entry is a few KiB.
    entriesHeld_ += entry;
    if (entriesHeld_.size() >= 64u << 10 && !flushEntries(error)) return false;
    // The position counts what has been handed over, written or still held. After entries of 3000
    // and 2000 bytes the third gets entryAt 5000, whether or not a flush fell in between. The
    // caller's own position and length in made are overwritten.
    made.entryAt = entriesWritten_;
    made.entryLength = entry.size();
    entriesWritten_ += entry.size();
    if (madeLines_.append(madeLineOf(made))) return true;
    error = "cannot write a scratch file: " + std::string(std::strerror(errno));
    return false;
}

bool SiteFolder::appendDocumentLine(const std::string& line, std::string& error) {
    if (documents_.append(line)) return true;
    error = "cannot write a scratch file: " + std::string(std::strerror(errno));
    return false;
}

bool SiteFolder::lock(std::string& error) {
    // One build at a time: a second one would find the first's files
    // half made, and their manifests would cross.
    if (flock(folder_.get(), LOCK_EX | LOCK_NB) == 0) return true;
    error = quoteName(outdir_) + ": " +
            (errno == EWOULDBLOCK ? "another selfdoc-export is building this site; let it end first"
                                  : std::string(std::strerror(errno)));
    return false;
}

bool SiteFolder::openParts(std::string& error) {
    for (Part part : folderParts) {
        const char* name = site_layout::folder(part);
        if (mkdirat(folder_.get(), name, 0777) == 0)
            madeParts_[static_cast<int>(part) - 1] = true;
        else if (errno != EEXIST) {
            error = quoteName(shown(Part::Top, name)) + ": " + std::strerror(errno);
            return false;
        }
        // An existing name is accepted above without looking at what it is; this open is the
        // check. O_DIRECTORY with O_NOFOLLOW fails on a link or a file, which the message below
        // tells apart from other errors.
        UniqueFd fd(openat(folder_.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) {
            error = quoteName(shown(Part::Top, name)) + ": " +
                    (errno == ELOOP || errno == ENOTDIR ? "is not a folder of the site's own (a link or a file stands "
                                                          "there), which the site does not write through"
                                                        : std::strerror(errno));
            return false;
        }
        (part == Part::Pages      ? pages_
         : part == Part::Pictures ? pictures_
         : part == Part::Files    ? files_
                                  : index_) = std::move(fd);
    }
    return true;
}

bool SiteFolder::checkTopFiles(std::string& error) const {
    // A new site's own files must not stand there already; an older one's
    // manifest lists them.
    for (const char* name : topFiles) {
        struct stat st {};
        if (statusAt(folder_.get(), name, st) != 0) continue;
        if (!S_ISREG(st.st_mode)) {
            error = notRegular(shown(Part::Top, name));
            return false;
        }
        if (!hadManifest_) {
            error = quoteName(shown(Part::Top, name)) + ": is not the site's own; move it away or give another folder";
            return false;
        }
    }
    return true;
}

// The first step that changes the disk, to be called after open has succeeded. It may stop half
// way, and the made flags record how far it came so that undoPrepare can take that back. inputs is
// kept by pointer for put to consult and must outlive the writing.
bool SiteFolder::prepare(const InputFiles& inputs, std::string& error) {
    inputs_ = &inputs;
    if (!existed_) {
        if (mkdirat(parent_.get(), leaf_.c_str(), 0777) != 0) {
            error = quoteName(outdir_) + ": " +
                    (errno == EEXIST ? "was made by another program meanwhile; run again" : std::strerror(errno));
            return false;
        }
        madeFolder_ = true;
        folder_.reset(openat(parent_.get(), leaf_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder_) {
            error = quoteName(outdir_) + ": " + std::strerror(errno);
            return false;
        }
        if (!lock(error)) return false;
    }
    // The top names are checked before any part folder is made, so a refusal for a foreign file
    // there leaves an existing folder as it was.
    if (!checkTopFiles(error) || !openParts(error)) return false;
    if (struct stat own{}; fstat(folder_.get(), &own) == 0) identity_ = FileIdentity{own.st_dev, own.st_ino, true};
    if (!documents_.open(folder_.get(), error) || !madeLines_.open(folder_.get(), error)) return false;
    struct stat st {};
    if (hadManifest_) {
        journal_.reset(openat(folder_.get(), manifestName, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (journal_ && (fstat(journal_.get(), &st) != 0 || !S_ISREG(st.st_mode))) journal_.reset();
    } else {
        journal_.reset(
            openat(folder_.get(), manifestName, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        madeManifest_ = static_cast<bool>(journal_);
        std::string head = manifestHead;
        for (const char* name : topFiles) head += std::string("file ") + name + "\n";
        std::vector<std::string> made(indexMade_.begin(), indexMade_.end());
        std::sort(made.begin(), made.end());
        for (const std::string& name : made) head += std::string(indexFileMark) + name + "\n";
        if (journal_ && write(journal_.get(), head.data(), head.size()) != static_cast<ssize_t>(head.size()))
            journal_.reset();
    }
    if (!journal_) {
        error = quoteName(shown(Part::Top, manifestName)) + ": " + std::strerror(errno ? errno : EIO);
        return false;
    }
    // Has to come before the entry store is opened: the sweep removes temporary files of that very
    // name, and this build's own must not exist yet.
    removeStaleTemporaries();
    entries_ = std::make_unique<Streamed>(*this, Part::Top, entriesName, false);
    if (!entries_->error().empty()) {
        error = entries_->error();
        return false;
    }
    return true;
}

// Files go before folders, because AT_REMOVEDIR removes a folder only when it is empty; one that
// has gained other contents stays. Failures are passed over, as there is already an error to
// report.
void SiteFolder::undoPrepare() noexcept {
    journal_.reset();
    entries_.reset();
    if (madeManifest_) unlinkat(folder_.get(), manifestName, 0);
    for (Part part : folderParts)
        if (madeParts_[static_cast<int>(part) - 1]) unlinkat(folder_.get(), site_layout::folder(part), AT_REMOVEDIR);
    if (!madeFolder_) return;
    folder_.reset();
    unlinkat(parent_.get(), leaf_.c_str(), AT_REMOVEDIR);
}

void SiteFolder::removeStaleTemporaries() {
    // "NAME.tmp-XXXXXX" of a file the manifest lists: the temporary file of
    // a build that was killed while writing it.
    auto ours = [&](Part part, std::string_view name) {
        const size_t mark = name.rfind(".tmp-");
        // ".tmp-" is 5 characters and the random part 6, so exactly 11 must follow the file's
        // name. What stands before them must be a name the manifest accounts for, so a stranger's
        // file that merely looks temporary is left.
        if (mark == std::string_view::npos || name.size() != mark + 11) return false;
        const std::string_view of = name.substr(0, mark);
        if (part == Part::Top) return of == manifestName || of == entriesName || isTopFile(of);
        if (part == Part::Index) return indexListed_.count(std::string(of)) != 0;
        const std::string_view ending = site_layout::ending(part);
        if (!of.ends_with(ending)) return false;
        const std::string stem(of.substr(0, of.size() - ending.size()));
        return taken_.count(stem) != 0 || unkeyed_.count(stem) != 0;
    };
    for (Part part : {Part::Top, Part::Pages, Part::Pictures, Part::Files, Part::Index}) {
        DIR* dir = fdopendir(fcntl(partFd(part), F_DUPFD_CLOEXEC, 0));
        if (dir == nullptr) continue;
        rewinddir(dir);
        // The names are collected first and unlinked after closedir, so that the folder does not
        // change while it is being read.
        std::vector<std::string> stale;
        while (const dirent* e = readdir(dir))
            if (ours(part, e->d_name)) stale.emplace_back(e->d_name);
        closedir(dir);
        for (const std::string& name : stale) {
            struct stat st {};
            if (statusAt(partFd(part), name, st) == 0 && S_ISREG(st.st_mode)) unlinkat(partFd(part), name.c_str(), 0);
        }
    }
}

bool SiteFolder::appendToManifest(const std::string& line, std::string& error) {
    // The line goes out in a single write on a descriptor opened with O_APPEND, so it lands at the
    // end whatever was written before. A partial write counts as a failure.
    if (write(journal_.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size())) return true;
    error = quoteName(shown(Part::Top, manifestName)) + ": " + std::strerror(errno ? errno : ENOSPC);
    return false;
}

bool SiteFolder::stemFree(const std::string& stem) const {
    if (taken_.count(stem) != 0) return false;
    for (Part part : documentParts) {
        struct stat st {};
        // Any answer but ENOENT makes the stem taken, be it a file, a link or a failed look. All
        // three parts must be free, since a document uses the one stem in each.
        if (statusAt(partFd(part), site_layout::name(part, stem), st) != ENOENT) return false;
    }
    return true;
}

// Gives a source the stem it had in the last build, so that links to its page keep working, and a
// new one otherwise. Returns an empty name with error set when a line cannot be written.
std::string SiteFolder::nameFor(const std::string& source, const std::string& natural, std::string& error) {
    // The same source twice in one build (two inputs of one name): the
    // second is a source of its own, kept as such from build to build.
    std::string key = source;
    // A key is used up once given in this build. A source "a.txt" that comes three times gets the
    // keys "a.txt", "a.txt#2" and "a.txt#3", and as the inputs come in the same order next time,
    // each finds its own stem again.
    for (int k = 2;; ++k) {
        const auto known = byKey_.find(key);
        if (known == byKey_.end()) break;
        if (!known->second.given) {
            known->second.given = true;
            if (!appendDocumentLine("document " + known->second.stem + " " + encoded(key) + "\n", error)) return "";
            return known->second.stem;
        }
        key = source + "#" + std::to_string(k);
    }
    std::string stem = natural;
    // Tries natural, then natural-2, natural-3 and so on. With "notes" taken the next try is
    // "notes-2". A stem from an older list is adopted although its files exist, because they are
    // the site's own; stemFree alone would refuse it.
    for (int k = 2;; ++k) {
        if (const auto old = unkeyed_.find(stem); old != unkeyed_.end() && !old->second) {
            old->second = true;
            break;
        }
        if (stemFree(stem)) break;
        stem = natural + "-" + std::to_string(k);
    }
    const std::string line = "document " + stem + " " + encoded(key) + "\n";
    // The journal learns the name before any file bears it, so a build killed from here on leaves
    // no page the next one cannot account for. The scratch copy is the one finish puts into the
    // new manifest.
    if (!appendToManifest(line, error) || !appendDocumentLine(line, error)) return "";
    taken_.insert(stem);
    byKey_.emplace(key, Known{stem, true});
    return stem;
}

std::optional<CodePage> SiteFolder::givenCodePage(const std::string& stem) const {
    const auto given = givenPages_.find(stem);
    if (given == givenPages_.end()) return std::nullopt;
    return given->second;
}

bool SiteFolder::recordCodePage(const std::string& stem, CodePage page, CodePageFound how, std::string& error) {
    // In the manifest this build writes whole at its end only: a killed
    // build's documents have their code pages found again.
    const std::string line = "codepage " + stem + " " + std::to_string(page.number()) + " " +
                             std::string(foundWords[static_cast<int>(how)]) + "\n";
    return appendDocumentLine(line, error);
}

// Writes one file whole, or leaves it when it already holds these bytes, which keeps its time and
// with it the marks of later builds. An unchanged file is counted as such, and success is
// returned.
bool SiteFolder::put(Part part, const std::string& name, std::span<const uint8_t> bytes, std::string& error) {
    const int dir = partFd(part);
    struct stat st {};
    if (statusAt(dir, name, st) == 0 && S_ISREG(st.st_mode)) {
        // Compares the file's identity, not its path, so an input that reaches this file by
        // another name or a hard link is also recognized and not replaced by its own output.
        if (const std::string* input = inputs_ != nullptr ? inputs_->named(identityOf(st)) : nullptr) {
            error = quoteName(shown(part, name)) + ": is the input " + *input + " itself; nothing was written";
            return false;
        }
        struct stat opened {};
        if (const UniqueFd old = openRegular(dir, name, opened); old && holdsExactly(old.get(), opened, bytes)) {
            count(false);
            return true;
        }
    }
    // Known to differ, or not there: written without comparing again (what
    // else may stand there the writer says).
    Streamed out(*this, part, name, true, false);
    if (out.write({reinterpret_cast<const char*>(bytes.data()), bytes.size()}) && out.finish(false, error)) return true;
    if (error.empty()) error = out.error();
    return false;
}

// Prepares a replacement beside the old file, which stays in place until finish commits. A failure
// is kept in error_ instead of being thrown: write then refuses and finish reports it. When
// compare is false, old_ stays unset and same_ starts false, so the bytes are written without
// comparing.
SiteFolder::Streamed::Streamed(SiteFolder& site, Part part, std::string name, bool counted, bool compare)
    : site_(site), shown_(site.shown(part, name)), counted_(counted) {
    const int dir = site.partFd(part);
    struct stat st {};
    const int there = statusAt(dir, name, st);
    if (there != 0 && there != ENOENT) {
        error_ = quoteName(shown_) + ": " + std::strerror(there);
        return;
    }
    if (there == 0 && !S_ISREG(st.st_mode)) {
        error_ = notRegular(shown_);
        return;
    }
    if (there == 0 && compare) {
        struct stat opened {};
        old_ = openRegular(dir, name, opened);
        oldSize_ = old_ ? static_cast<uint64_t>(opened.st_size) : 0;
    }
    same_ = static_cast<bool>(old_);
    const struct stat* old = there == 0 ? &st : nullptr;
    const int e = replacement_.begin(dir, name, replacementMode(old, 0666, false), old);
    if (e != 0) fail(e);
}

bool SiteFolder::Streamed::fail(int e) {
    // The first error is the one kept, since those that follow tend to be its consequences.
    if (error_.empty()) error_ = quoteName(shown_) + ": " + std::strerror(e);
    replacement_.abandon();
    return false;
}

bool SiteFolder::Streamed::write(std::string_view bytes) {
    if (!error_.empty()) return false;
    // Once a piece differs, same_ stays false and the old file is read no more. A piece reaching
    // past the old file's end differs without a read.
    if (same_) {
        // Compared with the old file as it goes: the same bytes leave it.
        std::string old(bytes.size(), '\0');
        const ssize_t n = written_ + bytes.size() <= oldSize_
                              ? pread(old_.get(), old.data(), old.size(), static_cast<off_t>(written_))
                              : -1;
        same_ = n == static_cast<ssize_t>(bytes.size()) && std::memcmp(old.data(), bytes.data(), bytes.size()) == 0;
    }
    // Written to the replacement even while the bytes agree: if a later piece differs, the earlier
    // ones must already be there.
    if (const int e = writeAll(replacement_.fd(), {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}))
        return fail(e);
    written_ += bytes.size();
    return true;
}

bool SiteFolder::Streamed::finish(bool synced, std::string& error) {
    if (error_.empty()) {
        // The length is compared too, because a new text may be just the beginning of the old one.
        // With 60 matching bytes against an old file of 100, same_ is still true, yet the file has
        // to be replaced.
        if (same_ && written_ == oldSize_) {
            replacement_.abandon();
            if (counted_) site_.count(false);
            return true;
        }
        if (const int e = replacement_.commit(synced); e != 0) {
            fail(e);
        } else {
            if (counted_) site_.count(true);
            return true;
        }
    }
    error = error_;
    return false;
}

void SiteFolder::removeDocumentFiles(const std::string& stem) {
    for (Part part : documentParts) {
        const std::string name = site_layout::name(part, stem);
        struct stat st {};
        // Only a regular file is unlinked, and removed_ counts those that really went. A part that
        // is already gone is no error.
        if (statusAt(partFd(part), name, st) == 0 && S_ISREG(st.st_mode) &&
            unlinkat(partFd(part), name.c_str(), 0) == 0)
            ++removed_;
    }
}

bool SiteFolder::listIndexFile(const std::string& name, std::string& error) {
    assert(validIndexName(name));
    // The mutex guards the two sets and the order of check and append, so that several threads may
    // list files at once. A name the manifest already has is not appended again. The call belongs
    // before the file is written, for the reason nameFor journals first.
    const std::lock_guard<std::mutex> lock(indexMutex_);
    if (indexListed_.count(name) == 0 && !appendToManifest(std::string(indexFileMark) + name + "\n", error))
        return false;
    indexListed_.insert(name);
    indexMade_.insert(name);
    return true;
}

// True means that the index, search and metadata files may stay as they are. False with error
// untouched means they have to be written again; false with error set means the manifest could not
// be extended.
bool SiteFolder::keepOwnFiles(const std::string& own, std::string& error) {
    if (own.empty() || own != oldOwn_ || oldOwn_.empty()) return false;
    // Each own file of the earlier build, and none missing from its list.
    std::unordered_set<std::string> top;
    std::vector<std::string> index;
    for (const auto& [name, mark] : oldOwnFiles_) {
        const bool inIndex = name.starts_with(site_layout::folder(Part::Index) + std::string("/"));
        const std::string leaf = inIndex ? name.substr(std::strlen(site_layout::folder(Part::Index)) + 1) : name;
        // Names come from manifest lines, so each must be one this site can have, and an index
        // file must also be listed. A single unknown name or changed mark rejects the whole set,
        // since these files are made together.
        if (inIndex ? !validIndexName(leaf) || indexListed_.count(leaf) == 0 : !isTopFile(leaf)) return false;
        if (!(markOf(inIndex ? Part::Index : Part::Top, leaf) == mark)) return false;
        (inIndex ? index.push_back(leaf) : (void)top.insert(leaf));
    }
    for (const char* name : ownTopFiles)
        if (top.count(name) == 0) return false;
    // Listing them again puts them in indexMade_; otherwise finish would take them for leftovers
    // and remove them. It waits until all checks have passed.
    for (const std::string& name : index)
        if (!listIndexFile(name, error)) return false;
    unchanged_ += oldOwnFiles_.size();
    return true;
}

// To be called once the writing is over, as it reads the sets without the mutex. If it fails
// before the last step, the old manifest stands, with the journal's lines added to it.
bool SiteFolder::finish(std::string& error) {
    // The documents gone, and the names a failed build gave that this one
    // did not: their files go.
    std::unordered_set<std::string> given;
    // Stems in use are gathered first because one stem can stand in two lists. A killed build that
    // adopted an older list's stem leaves both the list line and a document line. The next build
    // finds it by source, unkeyed_ still says not taken, and without this set its files would be
    // deleted.
    for (const auto& [key, known] : byKey_)
        if (known.given) given.insert(known.stem);
    for (const auto& [key, known] : byKey_)
        if (!known.given && given.count(known.stem) == 0) removeDocumentFiles(known.stem);
    for (const auto& [stem, taken] : unkeyed_)
        if (!taken && given.count(stem) == 0) removeDocumentFiles(stem);
    for (const std::string& stem : extra_)
        if (given.count(stem) == 0) removeDocumentFiles(stem);
    for (const std::string& name : indexListed_) {
        struct stat st {};
        if (indexMade_.count(name) == 0 && statusAt(index_.get(), name, st) == 0 && S_ISREG(st.st_mode) &&
            unlinkat(index_.get(), name.c_str(), 0) == 0)
            ++removed_;
    }
    if (entries_ && (!flushEntries(error) || !entries_->finish(false, error))) return false;
    // One syncfs puts the pages and the entry store on disk together, in place of a sync for each
    // file. It comes before the manifest, which must not describe files a power cut could still
    // lose.
    if (syncfs(folder_.get()) != 0) {
        error = quoteName(outdir_) + ": " + std::strerror(errno);
        return false;
    }
    // The manifest whole, with what this build wrote; its bytes on disk
    // before it takes the old one's place.
    std::string head = manifestHead;
    for (const char* name : topFiles) head += std::string("file ") + name + "\n";
    std::vector<std::string> made(indexMade_.begin(), indexMade_.end());
    // The set has no order of its own; sorting gives the same manifest text for the same files.
    std::sort(made.begin(), made.end());
    for (const std::string& name : made) head += std::string(indexFileMark) + name + "\n";
    head += "maker " + maker_ + "\n";
    if (!own_.empty()) {
        // How each own file stands now: one changed by hand is written again.
        std::string marks;
        auto mark = [&](Part part, const std::string& name) {
            const FileMark m = markOf(part, name);
            marks += std::string(ownFileMark) + (part == Part::Index ? site_layout::indexPath(name) : name) + " " +
                     std::to_string(m.size) + ":" + std::to_string(m.modified) + "\n";
            return m.modified != 0;
        };
        bool all = true;
        // mark stands first in the condition so that it runs for each name; after all it would be
        // skipped from the first absent file on. If one is absent, no "own" line is written, and
        // keepOwnFiles refuses next time.
        for (const char* name : ownTopFiles) all = mark(Part::Top, name) && all;
        for (const std::string& name : made) all = mark(Part::Index, name) && all;
        if (all) head += "own " + own_ + "\n" + marks;
    }
    Streamed manifest(*this, Part::Top, manifestName, false);
    bool whole = manifest.write(head);
    // The scratch files follow the head in pieces. When a write to the manifest fails, whole turns
    // false and the remaining pieces are skipped, but the error is left for finish below to
    // report; the message here is for a scratch file that cannot be read.
    if (whole && (!documents_.read([&](std::string_view bytes) { whole = whole && manifest.write(bytes); }) ||
                  !madeLines_.read([&](std::string_view bytes) { whole = whole && manifest.write(bytes); }))) {
        error = "cannot read a scratch file: " + std::string(std::strerror(errno));
        return false;
    }
    // Committed with synced set, unlike the other files, since this step makes the new state
    // count. Until it succeeds the old manifest stays in place.
    if (!manifest.finish(true, error)) return false;
    journal_.reset();
    return true;
}

}  // namespace selfdoc
