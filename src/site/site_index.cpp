// The index's files, put together from the scratch files.
#include "site/site_index.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "site/site_layout.h"
#include "site/site_pages.h"

namespace selfdoc {

namespace {

using Part = SiteFolder::Part;

std::string scratchError(const char* what) {
    return std::string("cannot ") + what + " a scratch file: " + std::strerror(errno ? errno : EIO);
}

// Each line of a spool, with its end; false where it cannot be read.
template <typename Each>
bool forEachLine(const Spool& spool, Each each) {
    return spool.read([&](std::string_view lines) {
        while (!lines.empty()) {
            const size_t end = lines.find('\n');
            const std::string_view line = lines.substr(0, end == std::string_view::npos ? lines.size() : end + 1);
            lines.remove_prefix(line.size());
            each(line);
        }
    });
}

// A file being written, and what its end must do: finish it when all of
// it was written and read, else leave the old one.
bool finish(SiteFolder::Streamed& out, bool whole, std::string& error) {
    if (whole) return out.finish(false, error);
    if (error.empty()) error = out.error().empty() ? scratchError("read") : out.error();
    out.abandon();
    return false;
}

// Files of the index written in turn from lines taken in order, a new one
// every `per` lines: each opened (and listed) as its first line comes.
class Series {
public:
    Series(SiteFolder& site, std::string& error, size_t per) : site_(site), error_(error), per_(per) {}
    // The k-th line (from 0); begin gives the file's name and first bytes
    // for its number (from 1).
    template <typename Begin, typename Add>
    bool take(size_t k, std::string_view line, Begin begin, Add add) {
        if (failed_) return false;
        if (k % per_ == 0) {
            if (!close()) return false;
            const size_t number = k / per_ + 1;
            const auto [name, head] = begin(number);
            if (!site_.listIndexFile(name, error_)) return fail();
            out_.emplace(site_, Part::Index, name);
            buffer_ = head;
        }
        add(buffer_, line, k % per_ == 0);
        if (buffer_.size() >= 1u << 16) {
            if (!out_->write(buffer_)) return fail();
            buffer_.clear();
        }
        return true;
    }
    // The last file ended, with the tail each file ends with.
    bool close() {
        if (!out_ || failed_) return !failed_;
        const bool whole = out_->write(buffer_) && out_->write(tail_);
        buffer_.clear();
        const bool done = finish(*out_, whole, error_);
        out_.reset();
        failed_ = !done;
        return done;
    }
    void setTail(std::string tail) { tail_ = std::move(tail); }
    bool failed() const noexcept { return failed_; }

private:
    bool fail() {
        if (out_) {
            if (error_.empty()) error_ = out_->error();
            out_->abandon();
            out_.reset();
        }
        failed_ = true;
        return false;
    }
    SiteFolder& site_;
    std::string& error_;
    size_t per_;
    std::optional<SiteFolder::Streamed> out_;
    std::string buffer_, tail_;
    bool failed_ = false;
};

// index.html with the listing's first page, and each further page twice:
// as HTML, and as the data index.html draws it from.
bool writeListing(SiteFolder& site, const std::string& indexTemplate, const IndexPieces& pieces, size_t documents,
                  size_t skipped, std::string& error) {
    const SiteIndexFrame first = siteIndexFrame(indexTemplate, documents, skipped, 1);
    if (!first.ok) {
        error = "the site's index template has no place for its documents and skipped files";
        return false;
    }
    SiteFolder::Streamed index(site, Part::Top, site_layout::index);
    bool whole = index.write(first.beforeDocuments);
    // The pages after the first, as HTML and as data, both as they go.
    std::optional<SiteFolder::Streamed> html;
    std::string htmlEnd;
    Series data(site, error, indexPageEntries);
    data.setTail(std::string(listingDataEnd));
    auto closeHtml = [&] {
        if (!html) return true;
        const bool done = finish(*html, html->write(htmlEnd), error);
        html.reset();
        return done;
    };
    size_t k = 0;
    bool failed = false;
    const bool read = forEachLine(pieces.items, [&](std::string_view item) {
        if (failed) return;
        const size_t page = k / indexPageEntries + 1;
        if (page == 1) {
            whole = whole && index.write(item);
        } else {
            if (k % indexPageEntries == 0) {
                const SiteIndexFrame frame = siteIndexFrame(indexTemplate, documents, 0, page);
                const std::string name = site_layout::listingPage(page);
                if (!closeHtml() || !site.listIndexFile(name, error)) {
                    failed = true;
                    return;
                }
                html.emplace(site, Part::Index, name);
                htmlEnd = frame.beforeSkipped + frame.end;
                if (!html->write(frame.beforeDocuments)) failed = true;
            }
            if (!failed && !html->write(item)) failed = true;
            const auto begin = [](size_t number) {
                // The data's pages are numbered as the listing's: the second is page 2.
                return std::pair{site_layout::listingData(number + 1), listingDataStart(number + 1)};
            };
            if (!failed && !data.take(k - indexPageEntries, item, begin, appendListingItem)) failed = true;
        }
        ++k;
    });
    if (failed || !read || !closeHtml() || !data.close()) {
        if (html) (void)finish(*html, false, error);
        (void)finish(index, false, error);
        return false;
    }
    whole = whole && index.write(first.beforeSkipped) &&
            pieces.skipped.read([&](std::string_view bytes) { whole = whole && index.write(bytes); }) &&
            index.write(first.end);
    return finish(index, whole, error);
}

// The search's records dealt out to a spool of each shard, in one reading
// (each spool holds a few KiB of its lines before it writes them).
bool shardRecords(const SiteFolder& site, const Spool& records, std::span<const std::string> starts,
                  std::vector<Spool>& sharded, std::string& error) {
    sharded = std::vector<Spool>(starts.size());
    for (Spool& s : sharded)
        if (!s.open(site.fd(), error)) return false;
    bool whole = true;
    const bool read = forEachLine(
        records, [&](std::string_view line) { whole = sharded[searchShardOf(line, starts)].append(line) && whole; });
    if (!read || !whole) error = scratchError("write");
    return read && whole;
}

// search-index.js, the documents' chunks, and the words' shards.
bool writeSearch(SiteFolder& site, const IndexPieces& pieces, size_t documents, std::string& error) {
    Series chunks(site, error, searchChunk);
    chunks.setTail(std::string(searchDocumentsEnd));
    size_t k = 0;
    const auto begin = [](size_t number) {
        return std::pair{site_layout::searchDocuments(number), searchDocumentsStart(number)};
    };
    const auto add = [](std::string& out, std::string_view line, bool first) {
        out += first ? "\n" : ",\n";
        out += line.substr(0, line.size() - (line.ends_with('\n') ? 1 : 0));
    };
    bool taken = true;
    const bool read = forEachLine(pieces.searchDocuments,
                                  [&](std::string_view line) { taken = taken && chunks.take(k++, line, begin, add); });
    if (!read && error.empty()) error = scratchError("read");
    if (!chunks.close() || !read || !taken) return false;

    // Where the shards start, by the bytes of each beginning's records.
    std::map<std::string, uint64_t> bytesByPrefix;
    if (!forEachLine(pieces.records,
                     [&](std::string_view line) { bytesByPrefix[std::string(searchPrefix(line))] += line.size(); })) {
        error = scratchError("read");
        return false;
    }
    const std::vector<std::string> starts = searchShardStarts(bytesByPrefix);
    std::vector<Spool> sharded;
    if (starts.size() > 1 && !shardRecords(site, pieces.records, starts, sharded, error)) return false;
    for (size_t s = 0; s < starts.size(); ++s) {
        const std::string name = site_layout::searchWords(s + 1);
        if (!site.listIndexFile(name, error)) return false;
        SearchWords words;
        const bool whole =
            (starts.size() > 1 ? sharded[s] : pieces.records).read([&](std::string_view r) { words.take(r); });
        std::string out = searchWordsStart(s + 1);
        words.append(out);
        out += searchWordsEnd;
        SiteFolder::Streamed file(site, Part::Index, name);
        if (!finish(file, whole && file.write(out), error)) return false;
    }
    SiteFolder::Streamed table(site, Part::Top, site_layout::search);
    return finish(table, table.write(searchIndexScript(documents, starts)), error);
}

}  // namespace

bool writeIndexFiles(SiteFolder& site, const std::string& indexTemplate, const IndexPieces& pieces, size_t documents,
                     size_t skipped, std::string& error) {
    // The listing and the search read spools of their own: each on a core.
    std::string searchError;
    bool searched = false;
    std::thread search([&] { searched = writeSearch(site, pieces, documents, searchError); });
    const bool listed = writeListing(site, indexTemplate, pieces, documents, skipped, error);
    search.join();
    if (listed && !searched) error = searchError;
    return listed && searched;
}

}  // namespace selfdoc
