// Holding the 8086 block against the C++ viewer.
#include "differential.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "context/viewer_context.h"
#include "image/document_image.h"
#include "image/image_layout.h"
#include "platform/cp437.h"
#include "viewer/viewer.h"

namespace selfdoc::harness {

namespace {

// Bytes of the segment image in front of the document's text; withBlockUnderTest accepts a
// replacement block of exactly this size.
constexpr size_t blockSize = layout::text - layout::imageBase;
// A report about call 10 lists calls 4 to 9 as common ground before it shows call 10 from both
// sides.
constexpr int callsShownBefore = 6;

std::string hex2(uint32_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// Glyphs are appended as UTF-8, so a row may hold more bytes than it has columns.
std::string glyphRow(const TextScreen& s, int r) {
    std::string out;
    for (int c = 0; c < screenColumns; ++c) appendGlyph(out, s.at(r, c).character);
    return out;
}

std::string cellText(Cell c) {
    std::string g;
    appendGlyph(g, c.character);
    return "'" + g + "' " + hex2(c.character) + "h/" + hex2(c.attribute) + "h";
}

// Holds the block's calls, as they come, against the C++ viewer's record, and
// stops the block at the first that differs.
class ComparingPc final : public RecordingPc {
public:
    // The C++ viewer's record is held by reference: it must be complete before the block runs and
    // must outlive this object.
    ComparingPc(ScriptedPc& pc, const RecordingPc& cpp) noexcept : RecordingPc(pc), cpp_(cpp) {}

    // DosMachine's constructor needs this object first, so the machine is handed over afterwards,
    // before its run; without it a difference is recorded but the block is not stopped.
    void attach(DosMachine& machine) noexcept { machine_ = &machine; }
    // A non-empty report doubles as the flag: differ and differAtWait put at least a line end into
    // it, so it cannot stay empty once either has reported.
    [[nodiscard]] bool diverged() const noexcept { return !report_.empty(); }
    [[nodiscard]] const std::string& report() const noexcept { return report_; }

    // Where the block's run or its end differs; shows the calls up to call i.
    void differ(const std::string& what, size_t i, bool served = true) {
        // The first difference is kept; what follows it would mostly be its consequences.
        if (diverged()) return;
        // Set before the report is built, since context passes it to describe for the block's
        // side.
        served_ = served;
        report_ = what + "\n" + context(i) + screensBefore(i);
        // stop leaves a failure text in the run's result as well; runBlockAgainst asks diverged()
        // first, so that text does not replace this report.
        if (machine_ != nullptr) machine_->stop("the block and the C++ viewer differ");
    }
    void differAtWait(const std::string& what, size_t i, const Snapshot& cppScreen, const Snapshot& blockScreen) {
        if (diverged()) return;
        // Both viewers made the wait itself, so i + 1 is passed: call i joins the agreeing calls,
        // and the last two lines are about the call after it, which the block has not made yet.
        report_ = what + "\n" + context(i + 1) + "The screens at the key wait (C++ viewer | block):\n" +
                  sideBySide(cppScreen, blockScreen);
        if (machine_ != nullptr) machine_->stop("the block and the C++ viewer differ");
    }

    // The calls before call i (and call i itself, where both have it).
    [[nodiscard]] std::string context(size_t i) const {
        const CallLog& mine = log();
        const CallLog& theirs = cpp_.log();
        std::string out;
        // keyReadBefore gives an index, negative when no key was read: 2 means three keys, while
        // -1 or anything lower is clamped to give 0.
        const int keys = std::max(keyReadBefore(i), -1) + 1;
        out += "  (" + std::to_string(keys) + " key" + (keys == 1 ? "" : "s") + " read before call " +
               std::to_string(i) + ")\n";
        // The subtraction would wrap for a small i, so a report about call 4 starts its list at
        // call 0.
        const size_t from = i > callsShownBefore ? i - callsShownBefore : 0;
        // Both sizes are checked because i may lie past the end of either log, when one viewer
        // ended early or made a call too many.
        for (size_t k = from; k < i && k < mine.size() && k < theirs.size(); ++k)
            out += "  " + std::to_string(k) + "  both:   " + theirs.describe(k) + "\n";
        out += "  " + std::to_string(i) + "  C++:    " + (i < theirs.size() ? theirs.describe(i) : "(no more calls)") +
               "\n";
        // A call stopped in called() has no result yet, which served_ tells describe.
        out += "  " + std::to_string(i) +
               "  block:  " + (i < mine.size() ? mine.describe(i, served_) : "(no more calls)") + "\n";
        return out;
    }
    [[nodiscard]] std::string screensBefore(size_t i) const {
        return "The screens just before call " + std::to_string(i) + " (C++ viewer | block):\n" +
               sideBySide(cpp_.screenBefore(i), screenBefore(i));
    }

protected:
    // Compares the request alone (last argument false), as the call has no answer yet; answered
    // repeats the comparison with the result.
    void called(size_t i) noexcept override {
        if (diverged()) return;
        if (i >= cpp_.log().size())
            differ("The block makes a call after the C++ viewer's last:", i, false);
        else if (!log().same(i, cpp_.log(), i, false))
            differ("The first call that differs:", i, false);
    }
    void answered(size_t i) noexcept override {
        // Past the end of the C++ viewer's log there is nothing to compare with, and called has
        // already reported that case.
        if (diverged() || i >= cpp_.log().size()) return;
        if (!log().same(i, cpp_.log(), i, true)) differ("The PC answers the same call differently:", i);
    }
    void waiting(size_t i, const Snapshot& s) noexcept override {
        if (diverged()) return;
        // The C++ viewer's waits are walked once, forwards: those before call i are passed over,
        // then one must stand at call i itself. With waits at calls 5 and 12, a wait of the block
        // at call 9 moves nextWait_ to the one at 12 and is reported.
        const std::vector<KeyWait>& waits = cpp_.waits();
        while (nextWait_ < waits.size() && waits[nextWait_].call < i) ++nextWait_;
        if (nextWait_ == waits.size() || waits[nextWait_].call != i) {
            differ("The block waits for a key where the C++ viewer does not:", i);
            return;
        }
        const Snapshot& theirs = cpp_.snapshots()[waits[nextWait_].snapshot];
        // A cursor in another place is a difference even when all cells agree.
        if (theirs.cursor != s.cursor || theirs.screen.cells() != s.screen.cells())
            differAtWait("The screens differ at a key wait:", i, theirs, s);
        // This wait is used up, so the block's next one is held against a later one of the C++
        // viewer.
        ++nextWait_;
    }

private:
    const RecordingPc& cpp_;
    DosMachine* machine_ = nullptr;
    std::string report_;
    size_t nextWait_ = 0;
    bool served_ = true;  // the differing call of the block has its result
};

// Bytes go over one to one, without conversion from the DOS code page, so a report may carry
// control characters such as the carriage return of a tail.
std::string bytesText(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// What the two PCs were left with: the first difference, or nothing.
std::string compareOutcomes(ScriptedPc& cpp, ScriptedPc& block) {
    // Gathers all the differences rather than the first; an empty string means that the PCs ended
    // alike in everything compared here.
    std::string out;
    auto note = [&](const std::string& what, const std::string& c, const std::string& b) {
        out += "  " + what + ": C++ " + c + ", block " + b + "\n";
    };
    if (cpp.files() != block.files()) {
        // The union of both sets of names, so that a file left by one viewer alone is listed, with
        // "none" on the other side.
        std::set<std::string> names;
        for (const auto& f : cpp.files()) names.insert(f.first);
        for (const auto& f : block.files()) names.insert(f.first);
        for (const std::string& n : names) {
            const auto c = cpp.files().find(n), b = block.files().find(n);
            const std::string cs = c == cpp.files().end() ? "none" : std::to_string(c->second.size()) + " bytes";
            const std::string bs = b == block.files().end() ? "none" : std::to_string(b->second.size()) + " bytes";
            // Equal sizes with unequal contents would read as no difference, so the block's side
            // then gets " (other bytes)".
            if (c == cpp.files().end() || b == block.files().end() || c->second != b->second)
                note("file \"" + n + "\"", cs, bs + (cs == bs ? " (other bytes)" : ""));
        }
    }
    const auto& ce = cpp.executions();
    const auto& be = block.executions();
    // Runs to the end of the longer list; a command past the end of the shorter one shows as
    // "none" there.
    for (size_t k = 0; k < std::max(ce.size(), be.size()); ++k) {
        auto text = [](const std::vector<ScriptedPc::Execution>& e, size_t at) {
            return at < e.size() ? "\"" + bytesText(e[at].path) + "\" tail \"" + bytesText(e[at].tail) + "\""
                                 : std::string("none");
        };
        if (k >= ce.size() || k >= be.size() || ce[k].path != be[k].path || ce[k].tail != be[k].tail)
            note("command " + std::to_string(k), text(ce, k), text(be, k));
    }
    if (cpp.bellCount() != block.bellCount())
        note("bells", std::to_string(cpp.bellCount()), std::to_string(block.bellCount()));
    // The ticks themselves are compared but the note gives their number, so two equal numbers mean
    // scrolls at other times.
    if (cpp.windowScrollTicks() != block.windowScrollTicks())
        note("window scrolls", std::to_string(cpp.windowScrollTicks().size()),
             std::to_string(block.windowScrollTicks().size()));
    if (cpp.terminated() != block.terminated())
        note("terminated", cpp.terminated() ? "yes" : "no", block.terminated() ? "yes" : "no");
    if (cpp.returnCode() != block.returnCode())
        note("return code", std::to_string(cpp.returnCode()), std::to_string(block.returnCode()));
    if (cpp.keysRead() != block.keysRead())
        note("keys read", std::to_string(cpp.keysRead()), std::to_string(block.keysRead()));
    if (cpp.keyboardFlushes() != block.keyboardFlushes())
        note("keyboard flushes", std::to_string(cpp.keyboardFlushes()), std::to_string(block.keyboardFlushes()));
    if (cpp.openHandles() != block.openHandles())
        note("handles left open", std::to_string(cpp.openHandles()), std::to_string(block.openHandles()));
    return out;
}

}  // namespace

bool carriesViewerBlock(std::span<const uint8_t> imageFile) {
    // mov dx, message; mov ah, 09h; int 21h; mov ax, 4C00h; int 21h; int 20h
    static constexpr uint8_t oldStart[] = {0xBA, 0,    0,    0xB4, 0x09, 0xCD, 0x21,
                                           0xB8, 0x00, 0x4C, 0xCD, 0x21, 0xCD, 0x20};
    const size_t at = layout::fileOffset(layout::startCode);
    // A file that ends before these 14 bytes carries no block; the test also keeps the loop inside
    // the span.
    if (imageFile.size() < at + sizeof oldStart) return false;
    // Bytes 1 and 2 are the operand of mov dx, the message's address, and may vary; one difference
    // elsewhere shows that this is not the old start code.
    for (size_t k = 0; k < sizeof oldStart; ++k)
        if (k != 1 && k != 2 && imageFile[at + k] != oldStart[k]) return true;
    return false;
}

std::vector<uint8_t> withBlockUnderTest(std::span<const uint8_t> imageFile) {
    std::vector<uint8_t> file(imageFile.begin(), imageFile.end());
    const char* path = std::getenv("SELFDOC_DOS_BLOCK");
    // An unset variable and an empty one mean the same: test the image as it is.
    if (path == nullptr || *path == 0) return file;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A path that cannot be opened reads as no bytes and ends here too. Going on with the image's
    // own block would test something other than the block that was named. The second condition
    // keeps the copies below inside the file.
    if (block.size() != blockSize || file.size() < layout::fileOffset(layout::text)) {
        std::fprintf(stderr, "SELFDOC_DOS_BLOCK: %s is not a block of %zu bytes\n", path, blockSize);
        std::abort();
    }
    // The block's bytes, but the fields the writer fills stay the document's.
    auto kept = [&](uint16_t address, size_t size) {
        return std::vector<uint8_t>(file.begin() + layout::fileOffset(address),
                                    file.begin() + layout::fileOffset(address) + static_cast<std::ptrdiff_t>(size));
    };
    // The document's fields must be saved before the block is copied over them and put back after
    // it: the attribute, the title and the three words that begin at textLengthWord.
    const auto attr = kept(layout::initialAttribute, 1);
    const auto title = kept(layout::title, layout::titleSize);
    const auto words = kept(layout::textLengthWord, 6);
    std::copy(block.begin(), block.end(), file.begin() + layout::fileOffset(layout::imageBase));
    std::copy(attr.begin(), attr.end(), file.begin() + layout::fileOffset(layout::initialAttribute));
    std::copy(title.begin(), title.end(), file.begin() + layout::fileOffset(layout::title));
    std::copy(words.begin(), words.end(), file.begin() + layout::fileOffset(layout::textLengthWord));
    return file;
}

std::string sideBySide(const Snapshot& cpp, const Snapshot& block) {
    std::string out;
    for (int r = 0; r < screenRows; ++r) {
        bool same = true;
        // Whole cells are compared, attributes included, so a row can carry the star though its
        // two halves read the same.
        for (int c = 0; c < screenColumns; ++c) same = same && cpp.screen.at(r, c) == block.screen.at(r, c);
        char num[8];
        std::snprintf(num, sizeof num, "%2d", r);
        out += std::string(same ? " " : "*") + num + " |" + glyphRow(cpp.screen, r) + "|" + glyphRow(block.screen, r) +
               "|\n";
    }
    auto cursor = [](CursorPosition p) {
        return std::string("(").append(std::to_string(p.row)).append(", ").append(std::to_string(p.col)).append(")");
    };
    out += "  cursor: C++ " + cursor(cpp.cursor) + ", block " + cursor(block.cursor) + "\n";
    // At most eight cells are spelled out; both loops test the count, so the scan ends with the
    // eighth.
    int shown = 0;
    for (int r = 0; r < screenRows && shown < 8; ++r)
        for (int c = 0; c < screenColumns && shown < 8; ++c)
            if (!(cpp.screen.at(r, c) == block.screen.at(r, c))) {
                out += "  row " + std::to_string(r) + ", column " + std::to_string(c) + ": C++ " +
                       cellText(cpp.screen.at(r, c)) + ", block " + cellText(block.screen.at(r, c)) + "\n";
                ++shown;
            }
    return out;
}

Verdict runBlockAgainst(std::span<const uint8_t> imageFile, ScriptedPc& blockPc, const RecordingPc& cpp,
                        DosMachineOptions options) {
    Verdict v;
    v.calls = cpp.log().size();
    // options came by value, so the added names stay within this run.
    for (const std::string& n : blockPc.failingWrites()) options.failingWrites.insert(n);
    ComparingPc block(blockPc, cpp);
    // The block's calls go through the comparing recorder, while the machine looks at the screen
    // of blockPc, where those calls take effect.
    DosMachine machine(block, blockPc.screen(), options);
    block.attach(machine);
    v.run = machine.run(imageFile);
    const size_t made = block.log().size();
    // A divergence leaves a failure in the run as well, hence diverged() is asked first. A failure
    // of the machine's own is placed at the call the block would have made next.
    if (!block.diverged() && !v.run.failure.empty()) block.differ("The block's run failed: " + v.run.failure, made);
    // The block's calls all agreed but the C++ viewer made more. With 40 calls against 42, call 40
    // is shown for the C++ viewer and "(no more calls)" for the block.
    if (!block.diverged() && made < cpp.log().size())
        block.differ("The block ended after " + std::to_string(made) + " calls; the C++ viewer made " +
                         std::to_string(cpp.log().size()) + ":",
                     made);
    std::string report = block.report();
    // What the viewers leave behind is compared when the calls matched throughout; after a
    // divergence the block was cut short, and its files and screen would differ for that reason
    // alone.
    if (report.empty()) {
        const std::string outcomes = compareOutcomes(cpp.pc(), blockPc);
        // Read from the PCs underneath, not through the recorders, so that these cursor reads add
        // no call to either log.
        const Snapshot cppEnd{cpp.pc().screen(), cpp.pc().readCursor()};
        const Snapshot blockEnd{blockPc.screen(), blockPc.readCursor()};
        if (!outcomes.empty()) report = "The viewers end differently:\n" + outcomes;
        if (cppEnd.cursor != blockEnd.cursor || cppEnd.screen.cells() != blockEnd.screen.cells())
            report += "The last screens differ (C++ viewer | block):\n" + sideBySide(cppEnd, blockEnd);
    }
    v.report = report;
    v.agree = report.empty();
    return v;
}

Verdict compareViewers(std::span<const uint8_t> imageFile, const ScriptedPc& setUp, DosMachineOptions options) {
    auto image = std::make_unique<DocumentImage>();
    // load returns something that tests true when it refuses the image; the verdict's agree is
    // then false by default.
    if (image->load(imageFile)) {
        Verdict v;
        v.report = "the C++ viewer refuses the image";
        return v;
    }
    // Both copies are taken before either viewer runs, since a run uses up keys and changes files
    // and screen.
    auto cppPc = std::make_unique<ScriptedPc>(setUp);
    auto blockPc = std::make_unique<ScriptedPc>(setUp);
    RecordingPc cpp(*cppPc);
    auto viewer = std::make_unique<ViewerContext>(cpp, *image);
    viewer->commandPolicy = CommandPolicy::Run;
    const auto t0 = std::chrono::steady_clock::now();
    // Runs to its end first, because the block's calls are compared with the complete record as
    // they come.
    viewerMain(*viewer);
    const auto t1 = std::chrono::steady_clock::now();
    Verdict v = runBlockAgainst(imageFile, *blockPc, cpp, std::move(options));
    const auto t2 = std::chrono::steady_clock::now();
    v.cppSeconds = std::chrono::duration<double>(t1 - t0).count();
    v.blockSeconds = std::chrono::duration<double>(t2 - t1).count();
    return v;
}

}  // namespace selfdoc::harness
