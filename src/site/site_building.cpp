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

#include "files/archive_reading.h"
#include "files/document_reading.h"
#include "files/file_reading.h"
#include "files/messages.h"
#include "files/output_file.h"
#include "files/web_bundle.h"
#include "export/export_picture.h"
#include "site/site_folder.h"
#include "site/site_index.h"
#include "site/site_layout.h"
#include "site/site_pages.h"
#include "platform/code_page_guess.h"
#include "platform/posix/ending_signals.h"

namespace selfdoc {

namespace {

using Part = SiteFolder::Part;

// A document found, with its image file's bytes (checked; the image itself
// is loaded again where it is made), where it came from and its name.
struct FoundDocument {
    SiteSource source;
    std::vector<uint8_t> bytes;
    bool bound = false;
    CodePage codePage;  // its text's
    std::string stem;
    size_t number = 0;  // in the order found, from 0
};

// What a made document gives the site's own files.
struct DocumentPieces {
    std::string index, searchDocument, records, metadata;
};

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

std::span<const uint8_t> bytesOf(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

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

// The documents on their way: found by one thread, in order, made by the
// workers, and their pieces put into the spools in the order found. At most
// window documents are between being found and being put away.
class Pipeline {
public:
    Pipeline(const char* program, SiteFolder& site, Spools& spools, const std::string& pageTemplate,
             const std::vector<CellFont>& fonts)
        : site_(site), spools_(spools), pageTemplate_(pageTemplate), fonts_(fonts),
          progress_(program) {
        const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 64);
        window_ = 2 * cores + 2;
        for (size_t k = 0; k < cores; ++k) workers_.emplace_back([this] { work(); });
    }
    ~Pipeline() { finish(); }

    // Hands a document over; waits while the window is full. False once the
    // build has failed.
    bool add(FoundDocument document) {
        std::unique_lock<std::mutex> lock(mutex_);
        roomy_.wait(lock, [&] { return failed_ || found_ - put_ < window_; });
        if (failed_) return false;
        document.number = found_++;
        progress_.found();
        queue_.push_back(std::move(document));
        waiting_.notify_one();
        return true;
    }
    // Once every document is added: waits for the workers.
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
        if (!failed_) error_ = std::move(error);
        failed_ = true;
        roomy_.notify_all();
        waiting_.notify_all();
        return false;
    }
    [[nodiscard]] bool failed() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return failed_;
    }
    [[nodiscard]] const std::string& error() const noexcept { return error_; }
    [[nodiscard]] size_t documents() const noexcept { return put_; }

private:
    void work() {
        for (;;) {
            FoundDocument d;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                waiting_.wait(lock, [&] { return failed_ || ending_ || !queue_.empty(); });
                if (failed_ || queue_.empty()) return;
                d = std::move(queue_.front());
                queue_.pop_front();
            }
            DocumentPieces pieces;
            if (!make(d, pieces)) return;
            deliver(d.number, std::move(pieces));
            progress_.made();
        }
    }

    // The document's page, thumbnail and image written, and its pieces.
    bool make(FoundDocument& d, DocumentPieces& pieces) {
        const auto image = std::make_unique<DocumentImage>();
        (void)image->load(d.bytes);  // as checked when it was found
        SitePage page = sitePage(pageTemplate_, *image, d.bytes, d.bytes.size(), d.bound, d.stem, d.source, d.codePage);
        MemoryPng png;
        std::string error;
        const CellFont& font = fonts_[fontIndex(d.codePage)];
        if (!writePng(viewerScreen(*image).cells(), font, png, error)) return fail("cannot draw the thumbnails: " + error);
        if (!site_.put(Part::Pages, site_layout::name(Part::Pages, d.stem), bytesOf(page.html), error) ||
            !site_.put(Part::Pictures, site_layout::name(Part::Pictures, d.stem), png.png, error) ||
            !site_.put(Part::Files, site_layout::name(Part::Files, d.stem), d.bytes, error))
            return fail(std::move(error));
        pieces.index = indexEntryHtml(page.entry);
        pieces.searchDocument = searchDocumentJson(page.entry);
        appendSearchRecords(pieces.records, page.entry, d.number);
        pieces.metadata = metadataEntryJson(page.entry, d.number);
        return true;
    }

    // Puts the pieces away in the order the documents were found.
    void deliver(size_t number, DocumentPieces pieces) {
        const std::lock_guard<std::mutex> lock(mutex_);
        ready_.emplace(number, std::move(pieces));
        for (auto next = ready_.find(put_); next != ready_.end(); next = ready_.find(put_)) {
            const DocumentPieces& p = next->second;
            if (!spools_.index.append(p.index) || !spools_.searchDocuments.append(p.searchDocument) ||
                !spools_.records.append(p.records) || !spools_.metadata.append(p.metadata)) {
                if (!failed_) error_ = "cannot write a scratch file: " + std::string(std::strerror(errno));
                failed_ = true;
            }
            ready_.erase(next);
            ++put_;
        }
        roomy_.notify_all();
    }

    SiteFolder& site_;
    Spools& spools_;
    const std::string& pageTemplate_;
    const std::vector<CellFont>& fonts_;  // each code page's, in the order CodePage::all() gives
    Progress progress_;
    size_t window_ = 2;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable roomy_, waiting_;
    std::deque<FoundDocument> queue_;
    std::map<size_t, DocumentPieces> ready_;
    size_t found_ = 0, put_ = 0;
    bool failed_ = false, ending_ = false, finished_ = false;
    std::string error_;
};

// Walking the inputs: each document found named and handed to the
// pipeline, each file that is none (and each member passed over) said on
// standard error and kept for the index.
class Gathering {
public:
    Gathering(const char* program, SiteFolder& site, Spools& spools, Pipeline& pipeline, uint64_t unpackLimit,
              std::optional<CodePageChoice> codePage)
        : program_(program),
          site_(site),
          spools_(spools),
          pipeline_(pipeline),
          unpackLimit_(unpackLimit),
          codePage_(codePage) {}

    void input(const std::string& path, const std::string& key) {
        gatherPath(path, nameForShowing(key), key);
    }
    [[nodiscard]] size_t skipped() const noexcept { return skipped_; }
    [[nodiscard]] bool stopped() const noexcept { return stopped_; }

private:
    void skip(const std::string& name, const std::string& reason) {
        std::fprintf(stderr, "%s: skipped %s: %s\n", program_, name.c_str(), reason.c_str());
        const SkippedFile s{name, reason};
        if (!spools_.skippedHtml.append(skippedEntryHtml(s)) || !spools_.skippedJson.append(skippedEntryJson(s, skipped_)))
            stopped_ = !pipeline_.fail("cannot write a scratch file: " + std::string(std::strerror(errno)));
        ++skipped_;
    }

    // The code page a document's text is read in: the one --codepage
    // names for all, else the one it named for this document in an earlier
    // build, else one other than 437 that its file records, else the guess
    // from its text (as --codepage auto, for all).
    std::pair<CodePage, SiteFolder::CodePageFound> codePageOf(const std::string& stem, const LoadedDocument& loaded) {
        using Found = SiteFolder::CodePageFound;
        if (codePage_ && !codePage_->automatic) return {codePage_->page, Found::Given};
        if (!codePage_) {
            if (const std::optional<CodePage> given = site_.givenCodePage(stem)) return {*given, Found::Given};
            // An older executable's trailer says 437 for every document.
            if (loaded.codePage && *loaded.codePage != CodePage()) return {*loaded.codePage, Found::Recorded};
        }
        return {guessCodePage(loaded.image->text()), Found::Guessed};
    }

    // A document found: named on the site (its name listed before any of
    // its files is made), its code page found and recorded, then handed on.
    void found(SiteSource source, const std::string& key, DocumentRead read) {
        LoadedDocument loaded = checkDocument(std::move(read), "");
        if (!loaded.image) {
            skip(source.member.empty() ? source.file : source.file + " (" + source.member + ")",
                 reasonOf(loaded.error));
            return;
        }
        const std::string& file = source.file;
        const std::string natural =
            siteStem(source.member.empty() ? file.substr(0, file.size() - lastPart(file).size()) + source.memberFile
                                           : file + "/" + source.member);
        std::string error;
        FoundDocument d;
        d.stem = site_.nameFor(key, natural, error);
        if (d.stem.empty()) {
            stopped_ = !pipeline_.fail(std::move(error));
            return;
        }
        const auto [page, how] = codePageOf(d.stem, loaded);
        loaded.image.reset();
        if (!site_.recordCodePage(d.stem, page, how, error)) {
            stopped_ = !pipeline_.fail(std::move(error));
            return;
        }
        d.codePage = page;
        d.source = std::move(source);
        // Exactly its bytes: what was read for it may hold far more room.
        d.bytes.assign(loaded.bytes.begin(), loaded.bytes.end());
        d.bound = loaded.bound;
        if (!pipeline_.add(std::move(d))) stopped_ = true;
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
            SiteSource source{file, member, m.wholeInput ? uncompressedName(lastPart(file)) : lastPart(member),
                              m.wholeInput ? "" : m.name};
            found(std::move(source), m.wholeInput ? key : key + '\0' + m.name, documentIn(std::move(m.bytes)));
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
        found({shown, "", lastPart(shown), ""}, key, readDocument(path));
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

    const char* program_;
    SiteFolder& site_;
    Spools& spools_;
    Pipeline& pipeline_;
    uint64_t unpackLimit_;
    std::optional<CodePageChoice> codePage_;
    std::vector<FileIdentity> folders_;  // the folders walked, each once
    size_t skipped_ = 0;
    bool stopped_ = false;
};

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

// The site's own files, put together from the spools. A file whose pieces
// could not all be read is left as it was.
bool writeOwnFiles(SiteFolder& site, const Spools& spools, const FoundWebBundle& bundle, size_t documents,
                   size_t skipped, std::string& error) {
    auto copy = [](SiteFolder::Streamed& out, const Spool& spool) {
        bool whole = true;
        return spool.read([&](std::string_view bytes) { whole = whole && out.write(bytes); }) && whole;
    };
    auto finish = [&](SiteFolder::Streamed& out, bool whole) {
        if (whole) return out.finish(false, error);
        error = out.error().empty() ? "cannot read a scratch file: " + std::string(std::strerror(EIO)) : out.error();
        out.abandon();
        return false;
    };
    if (!site.put(Part::Top, site_layout::viewer, bytesOf(bundle.files.script), error)) return false;

    const IndexPieces index{spools.index, spools.skippedHtml, spools.searchDocuments, spools.records};
    if (!writeIndexFiles(site, bundle.siteIndex, index, documents, skipped, error)) return false;
    SiteFolder::Streamed facts(site, Part::Top, site_layout::metadata);
    const bool whole = facts.write(metadataStart) && copy(facts, spools.metadata) &&
                       facts.write(metadataMiddle(documents)) && copy(facts, spools.skippedJson) &&
                       facts.write(metadataEnd(skipped));
    return finish(facts, whole);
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
            return reportUsageError(program, quoteName(input) + " is in the site's folder " + quoteName(outdir) +
                                        ", which is never read");
    }
    SiteFolder site;
    if (!site.open(outdir, why)) return reportError(program, why);
    // The thumbnails' fonts, each code page's, once: where libansilove
    // fails, nothing is written.
    std::vector<CellFont> fonts(CodePage::all().size());
    for (size_t k = 0; k < fonts.size(); ++k)
        if (!loadCellFont({false, request.noBlink, CodePage::all()[k]}, fonts[k], why))
            return reportError(program, "cannot draw the thumbnails: " + why);

    // Before any other thread: the ending signals are taken in one place,
    // which removes the temporary files of every thread.
    const SignalTaker signals;
    if (!site.prepare(inputs, why)) return reportError(program, why);
    Spools spools;
    if (!spools.open(site.fd(), why)) return reportError(program, why);
    size_t documents = 0, skipped = 0;
    {
        Pipeline pipeline(program, site, spools, bundle->sitePage, fonts);
        Gathering g(program, site, spools, pipeline, request.unpackLimit, request.codePage);
        for (const std::string& input : request.inputs)
            if (!g.stopped()) g.input(input, shownInput(input));
        pipeline.finish();
        if (pipeline.failed()) return reportError(program, pipeline.error());
        documents = pipeline.documents();
        skipped = g.skipped();
    }
    if (documents == 0) {
        site.undoPrepare();
        return reportError(program, "no document found in what was given; nothing was written");
    }
    if (!writeOwnFiles(site, spools, *bundle, documents, skipped, why) || !site.finish(why))
        return reportError(program, why);

    return writeStandardOutput(program, quoteName(outdir) + ": " + counted(documents, "document", "documents") + ", " +
                             counted(skipped, "file skipped", "files skipped") + "; " +
                             counted(site.written(), "file written", "files written") + ", " +
                             std::to_string(site.unchanged()) + " unchanged, " + std::to_string(site.removed()) +
                             " removed\n",
                         "summary");
}

}  // namespace selfdoc
