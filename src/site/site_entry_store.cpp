// A stored entry: a tag, the from line, then each field as a 32-bit length
// or number (little-endian) and its bytes. Read with every length checked
// against what is left, so that a file cut or changed by hand gives no entry.
#include "site/site_entry_store.h"

#include <cstdint>
#include <cstring>

namespace selfdoc {

namespace {

// Names this layout; a new one makes every stored entry unread (and so
// made again).
constexpr std::string_view tag = "selfdoc-entry 1\n";

void putNumber(std::string& out, uint32_t n) {
    for (int k = 0; k < 4; ++k) out += static_cast<char>(n >> (8 * k) & 0xFF);
}
void putText(std::string& out, std::string_view s) {
    putNumber(out, static_cast<uint32_t>(s.size()));
    out += s;
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}
    bool number(uint32_t& n) {
        if (rest_.size() < 4) return false;
        n = 0;
        for (int k = 0; k < 4; ++k) n |= uint32_t{static_cast<uint8_t>(rest_[k])} << (8 * k);
        rest_.remove_prefix(4);
        return true;
    }
    bool number(int& n) {
        uint32_t u = 0;
        if (!number(u)) return false;
        n = static_cast<int>(u);
        return true;
    }
    bool text(std::string& s) {
        uint32_t n = 0;
        if (!number(n) || n > rest_.size()) return false;
        s.assign(rest_.substr(0, n));
        rest_.remove_prefix(n);
        return true;
    }
    // A count of items each at least least bytes long: never more than
    // what is left could hold.
    bool count(uint32_t& n, size_t least) { return number(n) && n <= rest_.size() / least; }
    [[nodiscard]] bool done() const noexcept { return rest_.empty(); }

private:
    std::string_view rest_;
};

}  // namespace

std::string storedEntry(const SiteEntry& entry, std::string_view from) {
    std::string out(tag);
    putText(out, from);
    putText(out, entry.titleHtml);
    putText(out, entry.titleText);
    putNumber(out, static_cast<uint32_t>(entry.lines));
    putNumber(out, static_cast<uint32_t>(entry.bytes));
    putNumber(out, static_cast<uint32_t>(entry.keys.size()));
    for (const std::string& key : entry.keys) putText(out, key);
    putNumber(out, static_cast<uint32_t>(entry.commands));
    putNumber(out, static_cast<uint32_t>(entry.programs));
    putText(out, entry.infoJson);
    putNumber(out, static_cast<uint32_t>(entry.words.size()));
    for (const auto& [word, line] : entry.words) {
        putText(out, word);
        putNumber(out, static_cast<uint32_t>(line));
    }
    return out;
}

bool readStoredEntry(std::string_view bytes, std::string_view from, SiteEntry& entry) {
    if (!bytes.starts_with(tag)) return false;
    Reader r(bytes.substr(tag.size()));
    std::string storedFrom;
    if (!r.text(storedFrom) || storedFrom != from) return false;
    SiteEntry e;
    uint32_t keys = 0, words = 0;
    if (!r.text(e.titleHtml) || !r.text(e.titleText) || !r.number(e.lines) || !r.number(e.bytes) || !r.count(keys, 4))
        return false;
    e.keys.resize(keys);
    for (std::string& key : e.keys)
        if (!r.text(key)) return false;
    if (!r.number(e.commands) || !r.number(e.programs) || !r.text(e.infoJson) || !r.count(words, 8)) return false;
    e.words.resize(words);
    for (auto& [word, line] : e.words)
        if (!r.text(word) || !r.number(line)) return false;
    if (!r.done()) return false;
    e.stem = std::move(entry.stem);
    e.source = std::move(entry.source);
    e.codePage = entry.codePage;
    entry = std::move(e);
    return true;
}

}  // namespace selfdoc
