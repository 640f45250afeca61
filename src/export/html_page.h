// Self-displaying HTML: one page holding the web viewer (WebAssembly, script
// and styles) and the document, which works opened from disk, offline, and
// carries the document's text as HTML for readers without script.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_text.h"
#include "image/document_image.h"
#include "platform/code_page.h"
#include "platform/text_screen.h"

namespace selfdoc {

// The web bundle's two files: the viewer's script and the page template.
struct WebBundle {
    std::string script;
    std::string page;
};

// The document's text as HTML: each line as drawn from its start (an
// anchor for each label, commands not shown), in a <pre> that the page
// shows in the document's starting colour; text in other colours is a span
// in the VGA's colours, one for each change of colour. The bytes are the
// code page's glyphs.
[[nodiscard]] std::string documentTextHtml(const DocumentImage& image, CodePage page = {});
// The same from the document's lines as renderDocument gives them whole.
[[nodiscard]] std::string documentTextHtml(const DocumentImage& image, const std::vector<RenderedLine>& lines,
                                           CodePage page = {});

// The PC's bytes as their glyphs in the code page in UTF-8, escaped for
// HTML text and attributes.
[[nodiscard]] std::string htmlGlyphs(std::span<const uint8_t> bytes, CodePage page = {});

// The CSS of the document's starting colour: "color:#ffffff;background:#0000aa".
[[nodiscard]] std::string textColours(const DocumentImage& image);

[[nodiscard]] std::string base64(std::span<const uint8_t> bytes);

// A template with each @@NAME@@ that values names replaced by its value, in
// one pass: what is put in is never searched again. Other @@ stay.
[[nodiscard]] std::string fillTemplate(const std::string& page, std::span<const std::array<std::string, 2>> values);

// The text of each inline script of a page, as its bytes stand: every
// <script> element without a src attribute, whatever its type (a
// text/plain one holds the text of a script the page makes from it),
// outside comments.
[[nodiscard]] std::vector<std::string_view> inlineScripts(std::string_view page);

// The sources by which a page's Content-Security-Policy lets the
// template's own inline scripts run and no others: "'sha256-BASE64'" for
// each, separated by spaces, each hashed as the page filled with values
// holds it (no name spans a script's tags, so a script filled alone reads
// as it does in the filled page). Only the template's scripts are hashed:
// markup that came in with a value (a document's text, say) never runs.
[[nodiscard]] std::string scriptHashSources(const std::string& page,
                                            std::span<const std::array<std::string, 2>> values = {});

// A template whose inline scripts hold no @@ place with its
// @@SCRIPT_HASHES@@ filled and its other places left, for filling later:
// a static site's, hashed once for all its pages. Empty when a script
// holds an @@ place, which a hash taken now could not follow.
[[nodiscard]] std::optional<std::string> withScriptHashes(const std::string& page);

// A screen of cells as the page shows it before its viewer runs: a child of
// the <selfdoc-viewer> element in its slot "screen", which the element shows
// until it draws its own screen, laid out as the element lays out its rows
// (the page's style gives it the element's font, fit and cells) so that the
// viewer's first screen, the same cells, takes its place without a move.
// Each row takes the colours of its last cell, and the screen those most
// rows take; only text in other colours is a span (f0-f15 the foreground,
// b0-b7 the background, k blinking text, as the element names them), and
// the row's blanks in its own colours at its end are left out, but on the
// last row, which keeps the screen's whole width. A glyph beyond ASCII holds
// a cell of its own (<i>), as in the element; the glyphs are the code
// page's. The style is the colours of the classes the screen uses.
struct ScreenHtml {
    std::string html;
    std::string style;
};
[[nodiscard]] ScreenHtml firstScreenHtml(const TextScreen& screen, CodePage page = {});

struct HtmlPageOptions {
    // The viewer's first screen in the page, shown by the browser's first
    // paint (pageFirstScreen; left out where there is none).
    bool firstScreen = true;
    // The code page the document's text is written in: the element's
    // codepage attribute, and the letters of the page's text and title.
    CodePage codePage;
};

// The page: the template with the title, the text, the first screen, the
// code page's number (@@CODEPAGE@@, the element's codepage attribute), the
// script and the image file (as a data: URL) put in its places, and the
// hashes of its inline scripts in @@SCRIPT_HASHES@@.
[[nodiscard]] std::string htmlPage(const WebBundle& bundle, const DocumentImage& image,
                                   std::span<const uint8_t> imageFile, HtmlPageOptions options = {});

}  // namespace selfdoc
