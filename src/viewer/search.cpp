// Scans for labels and text.
#include "viewer/search.h"

#include <algorithm>

#include "screen/screen.h"

namespace selfdoc {

namespace {

// Folds ASCII letters only; bytes from 0x80 up pass unchanged, so an accented letter matches only
// its own byte.
uint8_t upper(uint8_t b) noexcept { return (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b - 0x20) : b; }

std::optional<int> matchLabel(const ViewerContext& v, uint32_t lineStart, uint32_t pos, uint8_t label) noexcept {
    std::optional<int> column;
    forEachLabel(v.image, pos, [&](LabelFound found) {
        // found.at is an offset in the image, so the line's start is taken off, not pos: the
        // column stays right when the scan began partway along the line.
        if (found.name == label) column = static_cast<int>(found.at - lineStart);
        return column.has_value();
    });
    return column;
}

// A failed partial match goes on from the byte after its first byte.
bool matchText(const ViewerContext& v, uint32_t pos) noexcept {
    // The text must already be in upper case, as findText leaves it: only the image's bytes are
    // folded here.
    const uint8_t* text = v.searchText.text.data();
    const int length = v.searchLength;
    for (;;) {
        uint8_t b = v.image.byteAt(pos++);
        if (b == ctl::cr) return false;
        if (upper(b) != text[0]) continue;
        // Searching AAB in "aaab", the try at byte 0 fails on the third a; going on from byte 1
        // finds it, where going on from the failed byte would miss it.
        const uint32_t resume = pos;
        bool equal = true;
        for (int k = 1; k < length; ++k) {
            uint8_t c = v.image.byteAt(pos++);
            // Too few bytes were left before the CR for this start, so a later start has fewer
            // still and the line is done.
            if (c == ctl::cr) return false;
            if (upper(c) != text[k]) {
                equal = false;
                break;
            }
        }
        if (equal) return true;
        pos = resume;
    }
}

std::optional<int> matchLine(const ViewerContext& v, int line, int offset, MatchKind kind, uint8_t label) noexcept {
    const uint32_t start = v.image.lineStart(line);
    // The offset is walked byte by byte because a line may be shorter than it; without this the
    // scan would begin inside a following line.
    for (int k = 0; k < offset; ++k)
        if (v.image.byteAt(start + static_cast<uint32_t>(k)) == ctl::cr) return std::nullopt;
    const uint32_t pos = start + static_cast<uint32_t>(offset);
    if (kind == MatchKind::Label) return matchLabel(v, start, pos, label);
    // The column 0 only says that there is a match: the text searches set hOffset to 0 themselves.
    return matchText(v, pos) ? std::optional<int>(0) : std::nullopt;
}

}  // namespace

std::optional<ScanMatch> scanLines(const ViewerContext& v, int s, int startOffset, MatchKind kind,
                                   uint8_t label) noexcept {
    const int lines = v.image.lineCount();
    auto at = [&](int line, int offset) -> std::optional<ScanMatch> {
        if (std::optional<int> col = matchLine(v, line, offset, kind, label)) return ScanMatch{line, *col};
        return std::nullopt;
    };
    // s may be the line count itself, when findNext starts from the last line; then only the
    // wrap-around scans. With 5 lines and s = 3 the order is 3 (from startOffset), 4, 1, 2, 3
    // (whole).
    if (s < lines)
        if (auto m = at(s, startOffset)) return m;
    for (int line = s + 1; line < lines; ++line)
        if (auto m = at(line, 0)) return m;
    // The wrap-around starts at line 1: line 0 is scanned only as the starting line.
    for (int line = 1; line <= std::min(s, lines - 1); ++line)
        if (auto m = at(line, 0)) return m;
    return std::nullopt;
}

DrawOutcome jumpToLabel(ViewerContext& v, uint8_t label) noexcept {
    // One byte past the left edge, because a jump puts the label exactly at hOffset: after a jump
    // to column 12 the same key scans from 13 and reaches the next label of that name.
    if (auto m = scanLines(v, v.state.topLine, v.state.hOffset + 1, MatchKind::Label, label)) {
        // hOffset is 16-bit: a label further right than it reaches is shown
        // from as far right as it goes.
        v.state.hOffset = static_cast<int16_t>(std::min(m->column, maxHOffset));
        v.state.topLine = static_cast<int16_t>(m->line);
    }
    return redrawAll(v);
}

DrawOutcome findText(ViewerContext& v) noexcept {
    const int length = v.searchText.length();
    if (length == 0) return redrawAll(v);
    // Folded in place, once for the whole scan; the text and searchLength stay behind for
    // findNext.
    for (int k = 0; k < length; ++k) v.searchText.text[k] = upper(v.searchText.text[k]);
    v.searchLength = static_cast<uint16_t>(length);
    if (auto m = scanLines(v, v.state.topLine, v.state.hOffset + 1, MatchKind::Text)) {
        v.state.hOffset = 0;
        v.state.topLine = static_cast<int16_t>(m->line);
    }
    return redrawAll(v);
}

DrawOutcome findNext(ViewerContext& v) noexcept {
    // Starts below the top line, so the line found last is met again only after the wrap-around.
    if (auto m = scanLines(v, v.state.topLine + 1, 0, MatchKind::Text)) {
        v.state.hOffset = 0;
        v.state.topLine = static_cast<int16_t>(m->line);
    }
    return redrawAll(v);
}

}  // namespace selfdoc
