// Building a static site of documents as one stream: the documents are
// found one after another, made on every core (page, thumbnail, image), and
// their entries in the index, the search and the facts go to scratch files
// in the order they were found; the site's own files are put together from
// those at the end. A bounded number of documents is held at any time, so
// that a site of any size is made in the same memory.
#include "site/site_building.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "export/export_picture.h"
#include "export/sha256.h"
#include "files/archive_reading.h"
#include "files/document_reading.h"
#include "files/file_reading.h"
#include "files/messages.h"
#include "files/output_file.h"
#include "files/web_bundle.h"
#include "platform/code_page_guess.h"
#include "platform/posix/ending_signals.h"
#include "site/site_entry_store.h"
#include "site/site_folder.h"
#include "site/site_index.h"
#include "site/site_layout.h"
#include "site/site_pages.h"

namespace selfdoc {

namespace {

using Part = SiteFolder::Part;

// What a made document gives the site's own files.
struct DocumentPieces {
    std::string index, searchDocument, records, metadata;
};

// A file or archive member found, on its way through the pipeline.
struct Task {
    size_t order = 0;  // in the order found, from 0
    SiteSource source;
    std::string key;                   // where it came from, which the manifest names it by
    std::string path;                  // the file to read; empty for an archive's member, read as it was found
    std::vector<uint8_t> memberBytes;  // that member's
    std::string skipName, skipReason;  // a file or member that is no document, to be said in its place
    // Read: the image file's bytes, checked (the image kept) or unchanged
    // since the earlier build (what it made, and its entry).
    std::vector<uint8_t> bytes;
    bool bound = false;
    std::optional<CodePage> recordedPage;  // by a self-displaying executable's trailer
    std::string from;
    std::unique_ptr<DocumentImage> image;
    std::optional<CodePage> guessed;
    const SiteFolder::Made* before = nullptr;
    std::string oldEntry;  // and, once made, its new one
    // Named.
    std::string stem;
    CodePage codePage;
    SiteFolder::CodePageFound how = SiteFolder::CodePageFound::Guessed;
    size_t number = 0;  // among the documents, in the order found, from 0
    // Made.
    DocumentPieces pieces;
    SiteFolder::Made made;
};

std::string hex(const Sha256Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const uint8_t b : digest) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string lastPart(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A folder by its device and inode (identityOf knows regular files only).
FileIdentity folderIdentity(const struct stat& st) { return FileIdentity{st.st_dev, st.st_ino, true}; }

// What checkDocument says of bytes with no name: the reason alone.
std::string reasonOf(const std::string& error) { return error.rfind(": ", 0) == 0 ? error.substr(2) : error; }

// A compressed file's name without the compression's: "MANUAL.EXE" of
// "MANUAL.EXE.gz".
std::string uncompressedName(const std::string& name) {
    for (const char* ending : {".gz", ".bz2", ".xz", ".GZ", ".BZ2", ".XZ"})
        if (name.size() > std::strlen(ending) && name.ends_with(ending))
            return name.substr(0, name.size() - std::strlen(ending));
    return name;
}

std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Progress on a terminal: "made 120 of 1,000 documents found", at most ten
// times a second, cleared at the end.
class Progress {
public:
    explicit Progress(const char* program) : program_(program), shown_(isatty(STDERR_FILENO)) {}
    void found() { ++found_; }
    void made() {
        const size_t now = ++made_;
        if (!shown_) return;
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto time = std::chrono::steady_clock::now();
        if (time - last_ < std::chrono::milliseconds(100)) return;
        last_ = time;
        std::fprintf(stderr, "\r%s: made %zu of %zu documents found", program_, now, found_.load());
        std::fflush(stderr);
    }
    void end() {
        if (shown_ && made_ > 0) std::fprintf(stderr, "\r\x1b[K");
    }

private:
    const char* program_;
    bool shown_;
    std::atomic<size_t> found_{0}, made_{0};
    std::mutex mutex_;
    std::chrono::steady_clock::time_point last_{};
};

// Where a build's time goes, for the site benchmark: with
// SELFDOC_SITE_PHASES set, each phase's wall time and the workers' time
// reading and making, on standard error at the end.
class Phases {
public:
    Phases() : shown_(std::getenv("SELFDOC_SITE_PHASES") != nullptr) {}
    void mark(const char* phase) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        lines_ += std::string(phase) + " " + std::to_string(seconds(now - last_)) + " s\n";
        last_ = now;
    }
    // A worker's time on one step, from start to now.
    void spent(std::atomic<int64_t>& on, std::chrono::steady_clock::time_point start) {
        if (shown_) on += (std::chrono::steady_clock::now() - start).count();
    }
    [[nodiscard]] bool shown() const noexcept { return shown_; }
    void show() {
        if (!shown_) return;
        lines_ += "workers reading " + std::to_string(seconds(std::chrono::nanoseconds(reading.load()))) +
                  " s, making " + std::to_string(seconds(std::chrono::nanoseconds(making.load()))) + " s; naming " +
                  std::to_string(seconds(std::chrono::nanoseconds(naming.load()))) + " s, putting away " +
                  std::to_string(seconds(std::chrono::nanoseconds(delivering.load()))) +
                  " s, one at a time; the walk waiting " +
                  std::to_string(seconds(std::chrono::nanoseconds(waiting.load()))) + " s\n";
        std::fputs(lines_.c_str(), stderr);
    }
    std::atomic<int64_t> reading{0}, making{0}, naming{0}, delivering{0},
        waiting{0};  // steady_clock ticks, summed over the workers

private:
    template <typename Duration>
    static double seconds(Duration d) {
        return std::chrono::duration<double>(d).count();
    }
    bool shown_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::string lines_;
};

// The scratch files the site's own files are put together from.
struct Spools {
    Spool index, searchDocuments, records, metadata, skippedHtml, skippedJson;
    bool open(int folder, std::string& error) {
        for (Spool* s : {&index, &searchDocuments, &records, &metadata, &skippedHtml, &skippedJson})
            if (!s->open(folder, error)) return false;
        return true;
    }
};

// Where a code page's font stands among the thumbnails' fonts.
size_t fontIndex(CodePage page) {
    const std::span<const CodePage> all = CodePage::all();
    return static_cast<size_t>(std::find(all.begin(), all.end(), page) - all.begin());
}

// The documents on their way, each a task in the order found: read and
// checked on any core (its code page guessed), named by one thread at a
// time in the order found, made on any core (page, thumbnail, image; or,
// unchanged since the earlier build, its entry taken from there), and its
// pieces put into the spools in the order found. At most window tasks are
// between being found and being put away.
class Pipeline {
public:
    Pipeline(const char* program, SiteFolder& site, Spools& spools, const std::string& pageTemplate,
             const std::vector<CellFont>& fonts, std::optional<CodePageChoice> codePage, Phases& phases)
        : program_(program),
          site_(site),
          spools_(spools),
          pageTemplate_(pageTemplate),
          fonts_(fonts),
          codePage_(codePage),
          phases_(phases),
          progress_(program) {
        const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 64);
        window_ = 4 * cores + 4;
        for (size_t k = 0; k < cores; ++k) workers_.emplace_back([this] { work(); });
    }
    ~Pipeline() { finish(); }

    // Hands a task over; once the window is full, waits until half of it
    // is free (a wait for each task put away would wake the walk as often).
    // False once the build has failed.
    bool add(Task task) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(mutex_);
        if (inFlight_ >= window_) roomy_.wait(lock, [&] { return failed_ || inFlight_ <= window_ / 2; });
        phases_.spent(phases_.waiting, start);
        if (failed_) return false;
        task.order = found_++;
        ++inFlight_;
        if (task.skipReason.empty()) progress_.found();
        reading_.push_back(std::move(task));
        waiting_.notify_one();
        return true;
    }
    // Once every task is added: waits for the workers.
    void finish() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (finished_) return;
            finished_ = true;
            ending_ = true;
        }
        waiting_.notify_all();
        for (std::thread& t : workers_) t.join();
        progress_.end();
    }
    bool fail(std::string error) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return failLocked(std::move(error));
    }
    [[nodiscard]] bool failed() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return failed_;
    }
    [[nodiscard]] const std::string& error() const noexcept { return error_; }
    [[nodiscard]] size_t documents() const noexcept { return put_; }
    [[nodiscard]] size_t skipped() const noexcept { return skipped_; }
    // A hash of what the documents and the skipped files gave the site's
    // own files, in their order.
    [[nodiscard]] std::string gave() const { return documentsGave_ + ' ' + skippedGave_; }

private:
    bool failLocked(std::string error) {
        if (!failed_) error_ = std::move(error);
        failed_ = true;
        roomy_.notify_all();
        waiting_.notify_all();
        return false;
    }

    void work() {
        for (;;) {
            Task t;
            bool toMake = false;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                waiting_.wait(lock, [&] {
                    return failed_ || !making_.empty() || !reading_.empty() || (ending_ && inFlight_ == 0);
                });
                if (failed_ || (making_.empty() && reading_.empty())) return;
                // What is furthest on first: it frees the window soonest.
                toMake = !making_.empty();
                std::deque<Task>& from = toMake ? making_ : reading_;
                t = std::move(from.front());
                from.pop_front();
            }
            const auto start = std::chrono::steady_clock::now();
            if (toMake) {
                const bool made = make(t);
                phases_.spent(phases_.making, start);
                if (!made) return;
                deliver(std::move(t));
                progress_.made();
            } else {
                read(t);
                phases_.spent(phases_.reading, start);
                if (!name(std::move(t))) return;
            }
        }
    }

    // What its files are made of: the hex of a hash of its image's bytes
    // and of all else that is written with them.
    static std::string fromOf(const Task& t) {
        std::string what = hex(sha256(t.bytes));
        for (const std::string* s : {&t.source.file, &t.source.member, &t.source.memberFile, &t.source.storedMember}) {
            what += '\0';
            what += *s;
        }
        what += '\0';
        what += t.bound ? "bound" : "image";
        what += '\0';
        if (t.recordedPage) what += std::to_string(t.recordedPage->number());
        return hex(sha256(what));
    }

    // Whether an unchanged document keeps the code page it was made in:
    // always where none is asked for (it is found again as before), where
    // --codepage N names that one, and with --codepage auto where it was
    // guessed before.
    bool keepsCodePage(const SiteFolder::Made& made) const {
        if (!codePage_) return true;
        if (codePage_->automatic) return made.how == SiteFolder::CodePageFound::Guessed;
        return made.codePage == codePage_->page;
    }

    // On any core: the file read (an archive's member was read as it was
    // found), and either found unchanged since the earlier build or
    // checked, with its code page guessed.
    void read(Task& t) {
        if (!t.skipReason.empty()) return;
        DocumentRead r = t.path.empty() ? documentIn(std::move(t.memberBytes)) : readDocument(t.path);
        if (r.ok) {
            // Exactly its bytes: what was read for it may hold far more room.
            t.bytes.assign(r.bytes.begin(), r.bytes.end());
            t.bound = r.bound;
            t.recordedPage = r.codePage;
            t.from = fromOf(t);
            const SiteFolder::Made* made = site_.madeBefore(t.key);
            if (made != nullptr && made->from == t.from && keepsCodePage(*made) && site_.oldEntry(*made, t.oldEntry)) {
                t.before = made;
                return;
            }
            t.oldEntry.clear();
        }
        LoadedDocument loaded = checkDocument(std::move(r), "");
        if (!loaded.image) {
            t.skipName = t.source.member.empty() ? t.source.file : t.source.file + " (" + t.source.member + ")";
            t.skipReason = reasonOf(loaded.error);
            return;
        }
        if (t.bytes.empty()) {
            t.bytes.assign(loaded.bytes.begin(), loaded.bytes.end());
            t.bound = loaded.bound;
            t.recordedPage = loaded.codePage;
            t.from = fromOf(t);
        }
        if (!codePage_ || codePage_->automatic) t.guessed = guessCodePage(loaded.image->text());
        t.image = std::move(loaded.image);
    }

    // Takes a task read; whichever thread finds the next in order unnamed
    // names every one that is ready from there on.
    bool name(Task t) {
        std::unique_lock<std::mutex> lock(mutex_);
        read_.emplace(t.order, std::move(t));
        if (naming_) return true;
        naming_ = true;
        for (auto next = read_.find(named_); next != read_.end() && !failed_; next = read_.find(named_)) {
            Task n = std::move(next->second);
            read_.erase(next);
            ++named_;
            lock.unlock();
            std::string error;
            const auto start = std::chrono::steady_clock::now();
            const bool ok = nameOne(n, error);
            phases_.spent(phases_.naming, start);
            lock.lock();
            if (!ok) {
                naming_ = false;
                return failLocked(std::move(error));
            }
            if (n.skipReason.empty()) {
                making_.push_back(std::move(n));
                waiting_.notify_one();
            } else {
                putAway(1);
            }
        }
        naming_ = false;
        return !failed_;
    }

    // A file that is no document said and listed in its place; a document
    // named on the site (its name listed before any of its files is made)
    // and its code page found and recorded. One task at a time.
    bool nameOne(Task& t, std::string& error) {
        if (!t.skipReason.empty()) {
            std::fprintf(stderr, "%s: skipped %s: %s\n", program_, t.skipName.c_str(), t.skipReason.c_str());
            const SkippedFile s{t.skipName, t.skipReason};
            const bool listed = spools_.skippedHtml.append(skippedEntryHtml(s)) &&
                                spools_.skippedJson.append(skippedEntryJson(s, skipped_));
            ++skipped_;
            skippedGave_ = hex(sha256(skippedGave_ + '\n' + s.name + '\0' + s.reason));
            if (!listed) error = "cannot write a scratch file: " + std::string(std::strerror(errno));
            return listed;
        }
        const std::string& file = t.source.file;
        const std::string natural =
            siteStem(t.source.member.empty() ? file.substr(0, file.size() - lastPart(file).size()) + t.source.memberFile
                                             : file + "/" + t.source.member);
        t.stem = site_.nameFor(t.key, natural, error);
        if (t.stem.empty()) return false;
        if (t.before != nullptr && t.before->stem != t.stem) {
            // Named otherwise than before (a second input of the same
            // name): made anew, its image loaded now.
            t.before = nullptr;
            t.oldEntry.clear();
        }
        if (t.before == nullptr && !t.image) {
            t.image = std::make_unique<DocumentImage>();
            (void)t.image->load(t.bytes);  // as checked by the build that made it
            if (!codePage_ || codePage_->automatic) t.guessed = guessCodePage(t.image->text());
        }
        using Found = SiteFolder::CodePageFound;
        if (t.before != nullptr) {
            t.codePage = t.before->codePage;
            t.how = codePage_ && !codePage_->automatic ? Found::Given : t.before->how;
        } else if (codePage_ && !codePage_->automatic) {
            t.codePage = codePage_->page, t.how = Found::Given;
        } else if (const std::optional<CodePage> given = codePage_ ? std::nullopt : site_.givenCodePage(t.stem)) {
            t.codePage = *given, t.how = Found::Given;
        } else if (!codePage_ && t.recordedPage && *t.recordedPage != CodePage()) {
            // An older executable's trailer says 437 for every document.
            t.codePage = *t.recordedPage, t.how = Found::Recorded;
        } else {
            t.codePage = *t.guessed, t.how = Found::Guessed;
        }
        t.number = documentsNamed_++;
        return site_.recordCodePage(t.stem, t.codePage, t.how, error);
    }

    // The document's page, thumbnail and image written, or kept as the
    // earlier build made them, and its pieces.
    bool make(Task& t) {
        SiteEntry entry;
        entry.stem = t.stem;
        entry.source = t.source;
        entry.codePage = t.codePage;
        t.made.stem = t.stem;
        t.made.from = t.from;
        t.made.codePage = t.codePage;
        t.made.how = t.how;
        std::string error;
        if (t.before != nullptr && readStoredEntry(t.oldEntry, t.from, entry)) {
            t.made.marks = t.before->marks;
            site_.keep(3);
        } else {
            if (!t.image) {
                t.image = std::make_unique<DocumentImage>();
                (void)t.image->load(t.bytes);
            }
            SitePage page =
                sitePage(pageTemplate_, *t.image, t.bytes, t.bytes.size(), t.bound, t.stem, t.source, t.codePage);
            MemoryPng png;
            const CellFont& font = fonts_[fontIndex(t.codePage)];
            if (!writePng(viewerScreen(*t.image).cells(), font, png, error))
                return fail("cannot draw the thumbnails: " + error);
            t.image.reset();
            if (!site_.put(Part::Pages, site_layout::name(Part::Pages, t.stem), bytesOf(page.html), error) ||
                !site_.put(Part::Pictures, site_layout::name(Part::Pictures, t.stem), png.png, error) ||
                !site_.put(Part::Files, site_layout::name(Part::Files, t.stem), t.bytes, error))
                return fail(std::move(error));
            size_t k = 0;
            for (Part part : {Part::Pages, Part::Pictures, Part::Files}) t.made.marks[k++] = site_.markOf(part, t.stem);
            entry = std::move(page.entry);
            t.oldEntry = storedEntry(entry, t.from);
        }
        t.pieces.index = indexEntryHtml(entry);
        t.pieces.searchDocument = searchDocumentJson(entry);
        appendSearchRecords(t.pieces.records, entry, t.number);
        t.pieces.metadata = metadataEntryJson(entry, t.number);
        t.bytes = {};
        return true;
    }

    // Puts the pieces away in the order the documents were found. The
    // scratch files are written under a lock of their own, so that the
    // workers take and hand over tasks meanwhile.
    void deliver(Task t) {
        size_t done = 0;
        std::string error;
        {
            const std::lock_guard<std::mutex> lock(putting_);
            const auto start = std::chrono::steady_clock::now();
            const size_t number = t.number;
            ready_.emplace(number, std::move(t));
            for (auto next = ready_.find(put_); next != ready_.end() && error.empty(); next = ready_.find(put_)) {
                const Task& d = next->second;
                const DocumentPieces& p = d.pieces;
                if (!spools_.index.append(p.index) || !spools_.searchDocuments.append(p.searchDocument) ||
                    !spools_.records.append(p.records) || !spools_.metadata.append(p.metadata))
                    error = "cannot write a scratch file: " + std::string(std::strerror(errno));
                else
                    (void)site_.recordMade(d.made, d.oldEntry, error);
                // What the index, the search and the facts take of it.
                const SiteFolder::Made& m = d.made;
                documentsGave_ =
                    hex(sha256(documentsGave_ + '\n' + m.stem + '\0' + m.from + '\0' +
                               std::to_string(m.codePage.number()) + '\0' + std::to_string(static_cast<int>(m.how))));
                ready_.erase(next);
                ++put_;
                ++done;
            }
            phases_.spent(phases_.delivering, start);
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!error.empty()) failLocked(std::move(error));
        putAway(done);
    }

    // Tasks gone from the window: room for the walk, and once the last is
    // away, the workers' end. With the lock held.
    void putAway(size_t tasks) {
        if (tasks == 0) return;
        inFlight_ -= tasks;
        if (inFlight_ <= window_ / 2) roomy_.notify_one();  // only the walk waits for room
        if (ending_ && inFlight_ == 0) waiting_.notify_all();
    }

    const char* program_;
    SiteFolder& site_;
    Spools& spools_;
    const std::string& pageTemplate_;
    const std::vector<CellFont>& fonts_;  // each code page's, in the order CodePage::all() gives
    std::optional<CodePageChoice> codePage_;
    Phases& phases_;
    Progress progress_;
    size_t window_ = 2;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable roomy_, waiting_;
    std::deque<Task> reading_, making_;
    std::map<size_t, Task> read_;   // by the order found, waiting to be named
    std::mutex putting_;            // the order of putting away: ready_, put_ and the spools
    std::map<size_t, Task> ready_;  // by the document's number, waiting to be put away
    size_t found_ = 0, inFlight_ = 0, named_ = 0, documentsNamed_ = 0, put_ = 0, skipped_ = 0;
    bool naming_ = false, failed_ = false, ending_ = false, finished_ = false;
    std::string error_;
    std::string documentsGave_, skippedGave_;
};

// Walking the inputs: each file and archive member found handed to the
// pipeline in order, as a task to read or as one to say and list as no
// document (a file that cannot be opened, a member passed over).
class Gathering {
public:
    Gathering(SiteFolder& site, Pipeline& pipeline, uint64_t unpackLimit)
        : site_(site), pipeline_(pipeline), unpackLimit_(unpackLimit) {}

    void input(const std::string& path, const std::string& key) { gatherPath(path, nameForShowing(key), key); }
    [[nodiscard]] bool stopped() const noexcept { return stopped_; }

private:
    void add(Task t) {
        if (!pipeline_.add(std::move(t))) stopped_ = true;
    }
    void skip(const std::string& name, const std::string& reason) {
        Task t;
        t.skipName = name;
        t.skipReason = reason;
        add(std::move(t));
    }

    void gatherArchive(const std::string& file, const std::string& key, int fd) {
        ArchiveLimits limits;
        limits.memberLimit = streamLimit;
        limits.unpackLimit = unpackLimit_;
        const ArchiveRead archive = readArchive(fd, {}, limits, [&](ArchiveMember& m) {
            // A member is shown by its name, '' for one of none; the one
            // member of a lone compressed file is the file itself.
            const std::string member = m.wholeInput ? "" : m.name.empty() ? "''" : nameForShowing(m.name);
            if (!m.passedOver.empty()) {
                skip(m.wholeInput ? file : file + " (" + member + ")", m.passedOver);
                return !stopped_;
            }
            Task t;
            t.source = {file, member, m.wholeInput ? uncompressedName(lastPart(file)) : lastPart(member),
                        m.wholeInput ? "" : m.name};
            t.key = m.wholeInput ? key : key + '\0' + m.name;
            t.memberBytes = std::move(m.bytes);
            add(std::move(t));
            return !stopped_;
        });
        if (!archive.ok) skip(file, archive.error);
    }

    void gatherFile(const std::string& path, const std::string& shown, const std::string& key) {
        std::string error;
        const int fd = openForReading(path, error);
        if (fd < 0) return skip(shown, error);
        uint8_t head[archiveHeadSize] = {};
        const ssize_t have = pread(fd, head, sizeof head, 0);
        if (have > 0 && looksLikeArchive({head, static_cast<size_t>(have)})) {
            gatherArchive(shown, key, fd);
            close(fd);
            return;
        }
        close(fd);
        Task t;
        t.source = {shown, "", lastPart(shown), ""};
        t.key = key;
        t.path = path;
        add(std::move(t));
    }

    // A file, or a folder and everything in it (names that begin with a dot
    // passed over, as ls does), in the order of their names, numbers by value.
    void gatherPath(const std::string& path, const std::string& shown, const std::string& key) {
        if (stopped_) return;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return skip(shown, std::strerror(errno));
        if (S_ISREG(st.st_mode)) return gatherFile(path, shown, key);
        if (!S_ISDIR(st.st_mode)) return skip(shown, "is neither a file nor a folder");
        const FileIdentity folder = folderIdentity(st);
        if (folder.sameAs(site_.identity())) return;  // the site's own folder is never read
        for (const FileIdentity& seen : folders_)
            if (seen.sameAs(folder)) return;
        folders_.push_back(folder);
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr) return skip(shown, std::strerror(errno));
        std::vector<std::string> names;
        while (const dirent* e = readdir(dir))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        closedir(dir);
        // As people number things: DISK2 before DISK10.
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return strverscmp(a.c_str(), b.c_str()) < 0; });
        const std::string base = path.back() == '/' ? path : path + "/";
        const std::string shownBase = shown.back() == '/' ? shown : shown + "/";
        for (const std::string& name : names)
            gatherPath(base + name, shownBase + nameForShowing(name), key + "/" + name);
    }

    SiteFolder& site_;
    Pipeline& pipeline_;
    uint64_t unpackLimit_;
    std::vector<FileIdentity> folders_;  // the folders walked, each once
    bool stopped_ = false;
};

// What every page and thumbnail is made of besides its document: this
// selfdoc's version, the viewer and the page's template it is made with,
// and how bit 7 is drawn. A rebuild with another remakes every document.
std::string makerOf(const FoundWebBundle& bundle, const SiteRequest& request) {
    std::string what = "selfdoc " SELFDOC_VERSION;
    for (const std::string* s : {&bundle.files.script, &bundle.sitePage}) {
        what += '\0';
        what += hex(sha256(*s));
    }
    what += request.noBlink ? "\nno-blink" : "\nblink";
    return hex(sha256(what));
}

// The real path of a name, or empty.
std::string realPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return "";
    std::string out = real;
    std::free(real);
    return out;
}

// What the site calls an input: its last name part, so that the folders
// above it on the builder's machine are not published ("disks" of
// "/home/me/disks/"; the folder's own name for ".").
std::string shownInput(const std::string& input) {
    std::string name = input;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos && slash + 1 < name.size()) name = name.substr(slash + 1);
    if (name == "." || name == ".." || name == "/") {
        const std::string real = realPath(input);
        const size_t at = real.rfind('/');
        name = at == std::string::npos || at + 1 >= real.size() ? "documents" : real.substr(at + 1);
    }
    return name;
}

std::string counted(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What the site's own files but the viewer are made of: the maker, the
// index's template, and what the documents and skipped files gave, in order.
std::string ownOf(const std::string& maker, const FoundWebBundle& bundle, size_t documents, size_t skipped,
                  const std::string& gave) {
    return hex(sha256(maker + '\0' + hex(sha256(bundle.siteIndex)) + '\0' + std::to_string(documents) + '\0' +
                      std::to_string(skipped) + '\0' + gave));
}

// The site's own files, put together from the spools, or left as they are
// where they would come out the same. A file whose pieces could not all be
// read is left as it was.
bool writeOwnFiles(SiteFolder& site, const Spools& spools, const FoundWebBundle& bundle, size_t documents,
                   size_t skipped, const std::string& own, Phases& phases, std::string& error) {
    auto copy = [](SiteFolder::Streamed& out, const Spool& spool) {
        bool whole = true;
        return spool.read([&](std::string_view bytes) { whole = whole && out.write(bytes); }) && whole;
    };
    auto finish = [](SiteFolder::Streamed& out, bool whole, std::string& failure) {
        if (whole) return out.finish(false, failure);
        failure = out.error().empty() ? "cannot read a scratch file: " + std::string(std::strerror(EIO)) : out.error();
        out.abandon();
        return false;
    };
    if (!site.put(Part::Top, site_layout::viewer, bytesOf(bundle.files.script), error)) return false;
    site.setOwn(own);
    if (site.keepOwnFiles(own, error)) return true;
    if (!error.empty()) return false;

    // The facts on a core of their own, beside the index and the search.
    std::string factsError;
    bool factsWritten = false;
    std::thread factsWriter([&] {
        SiteFolder::Streamed facts(site, Part::Top, site_layout::metadata);
        const bool whole = facts.write(metadataStart) && copy(facts, spools.metadata) &&
                           facts.write(metadataMiddle(documents)) && copy(facts, spools.skippedJson) &&
                           facts.write(metadataEnd(skipped));
        factsWritten = finish(facts, whole, factsError);
    });
    const IndexPieces index{spools.index, spools.skippedHtml, spools.searchDocuments, spools.records};
    const bool indexed = writeIndexFiles(site, bundle.siteIndex, index, documents, skipped, error);
    factsWriter.join();
    phases.mark("index, search and facts");
    if (indexed && !factsWritten) error = factsError;
    return indexed && factsWritten;
}

}  // namespace

int buildSite(const char* program, const SiteRequest& request) {
    const std::string& outdir = request.outdir;
    InputFiles inputs;
    std::string why;
    const std::optional<FoundWebBundle> bundle = findWebBundle(why, true);
    if (!bundle) return reportError(program, why);
    inputs.add(quoteName(bundle->folder + "/" + web_files::viewer), bundle->script);
    inputs.add(quoteName(bundle->folder + "/" + web_files::sitePage), bundle->sitePageIdentity);
    inputs.add(quoteName(bundle->folder + "/" + web_files::siteIndex), bundle->siteIndexIdentity);

    // The site's folder is never read as input, nor anything inside it.
    const std::string realSite = realPath(outdir);
    for (const std::string& input : request.inputs) {
        if (struct stat is{}; stat(input.c_str(), &is) != 0)
            return reportError(program, quoteName(input) + ": " + std::strerror(errno));
        const std::string real = realPath(input);
        if (!realSite.empty() && (real == realSite || real.rfind(realSite + "/", 0) == 0))
            return reportUsageError(
                program, quoteName(input) + " is in the site's folder " + quoteName(outdir) + ", which is never read");
    }
    SiteFolder site;
    Phases phases;
    if (!site.open(outdir, why)) return reportError(program, why);
    phases.mark("manifest read");
    // The thumbnails' fonts, each code page's, once: where libansilove
    // fails, nothing is written.
    std::vector<CellFont> fonts(CodePage::all().size());
    for (size_t k = 0; k < fonts.size(); ++k)
        if (!loadCellFont({false, request.noBlink, CodePage::all()[k]}, fonts[k], why))
            return reportError(program, "cannot draw the thumbnails: " + why);

    // Before any other thread: the ending signals are taken in one place,
    // which removes the temporary files of every thread.
    const SignalTaker signals;
    const std::string maker = makerOf(*bundle, request);
    site.setMaker(maker);
    phases.mark("fonts");
    if (!site.prepare(inputs, why)) return reportError(program, why);
    phases.mark("prepared");
    Spools spools;
    if (!spools.open(site.fd(), why)) return reportError(program, why);
    size_t documents = 0, skipped = 0;
    std::string gave;
    {
        Pipeline pipeline(program, site, spools, bundle->sitePage, fonts, request.codePage, phases);
        Gathering g(site, pipeline, request.unpackLimit);
        for (const std::string& input : request.inputs)
            if (!g.stopped()) g.input(input, shownInput(input));
        phases.mark("walked");
        pipeline.finish();
        if (pipeline.failed()) return reportError(program, pipeline.error());
        documents = pipeline.documents();
        skipped = pipeline.skipped();
        gave = pipeline.gave();
    }
    if (documents == 0) {
        site.undoPrepare();
        return reportError(program, "no document found in what was given; nothing was written");
    }
    phases.mark("read and made after the walk");
    if (!writeOwnFiles(site, spools, *bundle, documents, skipped, ownOf(maker, *bundle, documents, skipped, gave),
                       phases, why))
        return reportError(program, why);
    if (!site.finish(why)) return reportError(program, why);
    phases.mark("finished: removed, synced, manifest");
    phases.show();

    return writeStandardOutput(program,
                               quoteName(outdir) + ": " + counted(documents, "document", "documents") + ", " +
                                   counted(skipped, "file skipped", "files skipped") + "; " +
                                   counted(site.written(), "file written", "files written") + ", " +
                                   std::to_string(site.unchanged()) + " unchanged, " + std::to_string(site.removed()) +
                                   " removed\n",
                               "summary");
}

}  // namespace selfdoc
