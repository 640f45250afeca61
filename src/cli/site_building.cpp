// Building a static site of documents: find them, make each one's page and
// thumbnail on every core, put the index together, and write what changed.
#include "cli/site_building.h"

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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "cli/archive_reading.h"
#include "cli/document_reading.h"
#include "cli/file_reading.h"
#include "cli/messages.h"
#include "cli/output_file.h"
#include "cli/web_bundle.h"
#include "export/export_picture.h"
#include "export/site_pages.h"

namespace selfdoc {

namespace {

// The list of the files a build wrote, in the site's folder: what the next
// build may replace or remove, and the mark of a folder that holds a site.
constexpr const char* manifestName = ".selfdoc-site";
// Archives inside archives are opened this deep.
constexpr int deepestArchive = 4;

// A document found: its image file's bytes, checked; the image itself (its
// 64 KB segment) is loaded again where it is made, so that a collection
// is not held in memory as images.
struct FoundDocument {
    SiteSource source;
    LoadedDocument loaded;  // without its image
};

struct Gathering {
    std::vector<FoundDocument> documents;
    std::vector<SkippedFile> skipped;
    InputFiles* inputs = nullptr;
    FileIdentity site;                  // the site's folder, never read
    std::vector<FileIdentity> folders;  // the folders walked, each once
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

void gatherArchive(Gathering& g, const std::string& file, int fd, std::span<const uint8_t> bytes,
                   const std::string& inside, int depth) {
    const size_t before = g.documents.size();
    const ArchiveRead archive = readArchive(fd, bytes, streamLimit, [&](ArchiveMember& m) {
        const std::string member = inside + nameForShowing(m.name);
        if (depth < deepestArchive && looksLikeArchive(m.bytes)) {
            gatherArchive(g, file, -1, m.bytes, member + "/", depth + 1);
            return true;
        }
        LoadedDocument loaded = checkDocument(documentIn(std::move(m.bytes)), "");
        if (!loaded.image) {
            g.skipped.push_back({file + " (" + member + ")", reasonOf(loaded.error)});
            return true;
        }
        loaded.member = m.name;
        loaded.image.reset();
        g.documents.push_back({{file, member, lastPart(member), m.name}, std::move(loaded)});
        return true;
    });
    if (!archive.ok) g.skipped.push_back({inside.empty() ? file : file + " (" + inside + ")", archive.error});
    // A lone compressed file has no members: its document is the file.
    if (archive.compressedFile && inside.empty())
        for (size_t k = before; k < g.documents.size(); ++k) {
            g.documents[k].source.member.clear();
            g.documents[k].source.storedMember.clear();
            g.documents[k].source.memberFile = uncompressedName(lastPart(file));
        }
}

void gatherFile(Gathering& g, const std::string& path, const std::string& shown, const struct stat& st) {
    g.inputs->add(quoteName(path), identityOf(st));
    uint8_t head[archiveHeadSize] = {};
    std::string error;
    const int fd = openForReading(path, error);
    if (fd < 0) {
        g.skipped.push_back({shown, error});
        return;
    }
    const ssize_t have = pread(fd, head, sizeof head, 0);
    if (have > 0 && looksLikeArchive({head, static_cast<size_t>(have)})) {
        gatherArchive(g, shown, fd, {}, "", 1);
        close(fd);
        return;
    }
    close(fd);
    LoadedDocument loaded = checkDocument(readDocument(path), "");
    if (!loaded.image) {
        g.skipped.push_back({shown, reasonOf(loaded.error)});
        return;
    }
    loaded.image.reset();
    g.documents.push_back({{shown, "", lastPart(shown), ""}, std::move(loaded)});
}

// A file, or a folder and everything in it (names that begin with a dot
// passed over, as ls does), in the order of their names, numbers by value.
void gatherPath(Gathering& g, const std::string& path, const std::string& shown) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        g.skipped.push_back({shown, std::strerror(errno)});
        return;
    }
    if (S_ISREG(st.st_mode)) return gatherFile(g, path, shown, st);
    if (!S_ISDIR(st.st_mode)) {
        g.skipped.push_back({shown, "is neither a file nor a folder"});
        return;
    }
    const FileIdentity folder = folderIdentity(st);
    if (folder.sameAs(g.site)) return;
    for (const FileIdentity& seen : g.folders)
        if (seen.sameAs(folder)) return;
    g.folders.push_back(folder);
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        g.skipped.push_back({shown, std::strerror(errno)});
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(dir);
    // As people number things: DISK2 before DISK10.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strverscmp(a.c_str(), b.c_str()) < 0; });
    const std::string base = path.back() == '/' ? path : path + "/";
    const std::string shownBase = shown.back() == '/' ? shown : shown + "/";
    for (const std::string& name : names) gatherPath(g, base + name, shownBase + nameForShowing(name));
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

// A name in the manifest that this program writes: one of its own files
// at the top, or a page, picture or file of a document. Anything else in
// the list is never removed.
bool siteFileName(const std::string& name) {
    for (const char* top : {site_files::index, site_files::viewer, site_files::search, site_files::metadata})
        if (name == top) return true;
    const size_t slash = name.find('/');
    if (slash == std::string::npos) return false;
    const std::string folder = name.substr(0, slash), file = name.substr(slash + 1);
    const char* ending = folder == site_files::pages      ? ".html"
                         : folder == site_files::pictures ? ".png"
                         : folder == site_files::files    ? ".exe"
                                                          : nullptr;
    if (ending == nullptr || file.size() <= std::strlen(ending) || !file.ends_with(ending)) return false;
    return std::all_of(file.begin(), file.end() - static_cast<std::ptrdiff_t>(std::strlen(ending)),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; });
}

std::vector<std::string> manifestNames(const std::string& text) {
    std::vector<std::string> names;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (siteFileName(line)) names.push_back(std::move(line));
        at = end + 1;
    }
    return names;
}

class MemoryPng final : public PngSink {
public:
    bool take(std::span<const uint8_t> bytes) override {
        png.insert(png.end(), bytes.begin(), bytes.end());
        return true;
    }
    std::vector<uint8_t> png;
};

// Progress on a terminal: "made 120 of 1,000 documents", at most ten
// times a second, cleared at the end.
class Progress {
public:
    Progress(const char* program, size_t total) : program_(program), total_(total), shown_(isatty(STDERR_FILENO)) {}
    void done() {
        const size_t now = ++done_;
        if (!shown_) return;
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto time = std::chrono::steady_clock::now();
        if (now != total_ && time - last_ < std::chrono::milliseconds(100)) return;
        last_ = time;
        std::fprintf(stderr, "\r%s: made %zu of %zu documents", program_, now, total_);
        std::fflush(stderr);
    }
    void end() {
        if (shown_ && done_ > 0) std::fprintf(stderr, "\r\x1b[K");
    }

private:
    const char* program_;
    size_t total_;
    bool shown_;
    std::atomic<size_t> done_{0};
    std::mutex mutex_;
    std::chrono::steady_clock::time_point last_{};
};

std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The site's folder as found: new, empty, or one this program built (the
// list of the files it wrote there, to replace or remove).
struct SiteFolder {
    bool ok = false;
    std::string error;  // when !ok
    FileIdentity identity;
    std::string manifest;
};

SiteFolder siteFolder(const std::string& outdir) {
    SiteFolder f;
    struct stat st {};
    if (stat(outdir.c_str(), &st) != 0) {
        f.ok = errno == ENOENT;
        if (!f.ok) f.error = quoteName(outdir) + ": " + std::strerror(errno);
        return f;
    }
    if (!S_ISDIR(st.st_mode)) {
        f.error = quoteName(outdir) + ": is not a folder";
        return f;
    }
    f.identity = folderIdentity(st);
    if (const FileRead manifest = readFileBounded(outdir + "/" + manifestName, 1u << 24); manifest.ok) {
        f.manifest.assign(manifest.bytes.begin(), manifest.bytes.end());
        f.ok = true;
        return f;
    }
    bool empty = true;
    if (DIR* dir = opendir(outdir.c_str())) {
        while (const dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
        closedir(dir);
    }
    f.ok = empty;
    if (!empty)
        f.error = quoteName(outdir) + ": holds files and no site of selfdoc-export's; give a new or empty folder";
    return f;
}

// Each document's name on the site, from where it came from: the same
// name whatever else the site holds, so that links to it last.
std::vector<std::string> stemsOf(const std::vector<FoundDocument>& documents) {
    std::vector<std::string> stems;
    std::set<std::string> taken;
    for (const FoundDocument& d : documents) {
        // A lone compressed file by the name of what it holds.
        const std::string& file = d.source.file;
        const std::string wanted =
            siteStem(d.source.member.empty() ? file.substr(0, file.size() - lastPart(file).size()) + d.source.memberFile
                                             : file + "/" + d.source.member);
        std::string stem = wanted;
        for (int k = 2; taken.count(stem) != 0; ++k) stem = wanted + "-" + std::to_string(k);
        taken.insert(stem);
        stems.push_back(stem);
    }
    return stems;
}

// The files of a document on the site: its page, thumbnail and image.
std::array<std::string, 3> documentFiles(const std::string& stem) {
    return {std::string(site_files::pages) + "/" + stem + ".html",
            std::string(site_files::pictures) + "/" + stem + ".png",
            std::string(site_files::files) + "/" + stem + ".exe"};
}

// Writing the site's files from every core: each only where its bytes
// differ, each whole or old. Thousands of files are not flushed to the disk
// one by one (a flush each would take most of the time): sync() puts them
// all there at the end.
class SiteWriter {
public:
    SiteWriter(std::string outdir, const InputFiles& inputs)
        : outdir_(std::move(outdir)), rules_{false, true, &inputs, false} {}

    bool put(const std::string& name, std::span<const uint8_t> bytes) {
        const std::string path = outdir_ + "/" + name;
        const FileRead old = readFileBounded(path, bytes.size() + 1);
        if (old.ok && std::equal(old.bytes.begin(), old.bytes.end(), bytes.begin(), bytes.end())) {
            ++unchanged_;
            return true;
        }
        std::string error;
        if (!writeOutputFile(path, bytes, rules_, error)) return fail(quoteName(path) + ": " + error);
        ++written_;
        return true;
    }
    // The first failure is the one told; false.
    bool fail(std::string error) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!failed_.exchange(true)) error_ = std::move(error);
        return false;
    }
    bool sync() {
        const int folder = open(outdir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return fail(quoteName(outdir_) + ": " + std::strerror(errno));
        const int synced = syncfs(folder);
        const int error = errno;
        close(folder);
        return synced == 0 || fail(quoteName(outdir_) + ": " + std::strerror(error));
    }
    [[nodiscard]] bool failed() const noexcept { return failed_; }
    [[nodiscard]] const std::string& error() const noexcept { return error_; }
    [[nodiscard]] int written() const noexcept { return written_; }
    [[nodiscard]] int unchanged() const noexcept { return unchanged_; }

private:
    std::string outdir_;
    OutputRules rules_;
    std::atomic<int> written_{0}, unchanged_{0};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::string error_;
};

// Each document's page, thumbnail and image made and written, on every
// core; what stays of each is what the index needs.
std::vector<SiteEntry> makeDocuments(const Program& program, const std::vector<FoundDocument>& documents,
                                     const std::vector<std::string>& stems, const std::string& pageTemplate,
                                     const CellFont& font, SiteWriter& writer) {
    const size_t count = documents.size();
    std::vector<SiteEntry> entries(count);
    std::atomic<size_t> next{0};
    Progress progress(program.name(), count);
    auto work = [&] {
        for (size_t i = next++; i < count && !writer.failed(); i = next++) {
            const FoundDocument& d = documents[i];
            const auto image = std::make_unique<DocumentImage>();
            (void)image->load(d.loaded.bytes);  // as checked when it was found
            SitePage page = sitePage(pageTemplate, *image, d.loaded.bytes, d.loaded.bytes.size(), d.loaded.bound,
                                     stems[i], d.source);
            MemoryPng png;
            std::string error;
            if (!writePng(viewerScreen(*image).cells(), font, png, error)) {
                writer.fail("cannot draw the thumbnails: " + error);
                return;
            }
            const std::array<std::string, 3> files = documentFiles(stems[i]);
            if (!writer.put(files[0], bytesOf(page.html)) || !writer.put(files[1], png.png) ||
                !writer.put(files[2], d.loaded.bytes))
                return;
            entries[i] = std::move(page.entry);
            progress.done();
        }
    };
    const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 64);
    std::vector<std::thread> workers;
    for (size_t k = 1; k < std::min(cores, count); ++k) workers.emplace_back(work);
    work();
    for (std::thread& t : workers) t.join();
    progress.end();
    return entries;
}

std::string counted(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int buildSite(const Program& program, const ExportOptions& options) {
    const std::string& outdir = options.output;
    InputFiles inputs;
    std::string why;
    const std::optional<FoundWebBundle> bundle = findWebBundle(why, true);
    if (!bundle) return program.fail(why);
    inputs.add(quoteName(bundle->folder + "/selfdoc-viewer.js"), bundle->script);
    inputs.add(quoteName(bundle->folder + "/site-page.html"), bundle->sitePageIdentity);
    inputs.add(quoteName(bundle->folder + "/site-index.html"), bundle->siteIndexIdentity);

    // The site's folder is never read as input, nor anything inside it.
    const std::string realSite = realPath(outdir);
    for (const std::string& input : options.inputs) {
        if (struct stat is{}; stat(input.c_str(), &is) != 0)
            return program.fail(quoteName(input) + ": " + std::strerror(errno));
        const std::string real = realPath(input);
        if (!realSite.empty() && (real == realSite || real.rfind(realSite + "/", 0) == 0))
            return program.usageMistake(quoteName(input) + " is in the site's folder " + quoteName(outdir) +
                                        ", which is never read");
    }
    const SiteFolder folder = siteFolder(outdir);
    if (!folder.ok) return program.fail(folder.error);

    Gathering g;
    g.inputs = &inputs;
    g.site = folder.identity;
    for (const std::string& input : options.inputs) gatherPath(g, input, nameForShowing(shownInput(input)));
    for (const SkippedFile& s : g.skipped)
        std::fprintf(stderr, "%s: skipped %s: %s\n", program.name(), s.name.c_str(), s.reason.c_str());
    if (g.documents.empty()) return program.fail("no document found in what was given; nothing was written");

    // The thumbnails' font, once: where libansilove fails, nothing is written.
    CellFont font;
    if (!loadCellFont({false, options.noBlink}, font, why)) return program.fail("cannot draw the thumbnails: " + why);
    for (const std::string& made : {outdir, outdir + "/" + site_files::pages, outdir + "/" + site_files::pictures,
                                    outdir + "/" + site_files::files})
        if (mkdir(made.c_str(), 0777) != 0 && errno != EEXIST)
            return program.fail(quoteName(made) + ": " + std::strerror(errno));

    const std::vector<std::string> stems = stemsOf(g.documents);
    SiteWriter writer(outdir, inputs);
    const std::vector<SiteEntry> entries = makeDocuments(program, g.documents, stems, bundle->sitePage, font, writer);
    if (writer.failed()) return program.fail(writer.error());
    // The site's own files, once every document is in.
    const std::string index = siteIndexHtml(bundle->siteIndex, entries, g.skipped);
    const std::string search = searchIndexScript(entries);
    const std::string metadata = siteMetadataJson(entries, g.skipped);
    if (!writer.put(site_files::viewer, bytesOf(bundle->files.script)) ||
        !writer.put(site_files::index, bytesOf(index)) || !writer.put(site_files::search, bytesOf(search)) ||
        !writer.put(site_files::metadata, bytesOf(metadata)))
        return program.fail(writer.error());

    // The list of what this build wrote; what the last one wrote and this
    // one does not (a document gone) is removed.
    std::set<std::string> names = {site_files::viewer, site_files::index, site_files::search, site_files::metadata};
    for (const std::string& stem : stems)
        for (const std::string& name : documentFiles(stem)) names.insert(name);
    std::string manifest = "# The files selfdoc-export --site wrote here, which it may replace or remove.\n";
    for (const std::string& name : names) manifest += name + "\n";
    size_t removed = 0;
    for (const std::string& name : manifestNames(folder.manifest))
        if (names.count(name) == 0 && unlink((outdir + "/" + name).c_str()) == 0) ++removed;
    if (!writer.sync()) return program.fail(writer.error());
    if (manifest != folder.manifest &&
        !writeOutputFile(outdir + "/" + manifestName, bytesOf(manifest), {false, true, &inputs}, why))
        return program.fail(quoteName(outdir + "/" + manifestName) + ": " + why);

    return program.write(quoteName(outdir) + ": " + counted(g.documents.size(), "document", "documents") + ", " +
                             counted(g.skipped.size(), "file skipped", "files skipped") + "; " +
                             counted(static_cast<size_t>(writer.written()), "file written", "files written") + ", " +
                             std::to_string(writer.unchanged()) + " unchanged, " + std::to_string(removed) +
                             " removed\n",
                         "summary");
}

}  // namespace selfdoc
