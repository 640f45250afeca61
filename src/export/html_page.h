// Self-displaying HTML: one page holding the web viewer (WebAssembly, script
// and styles) and the document, which works opened from disk, offline, and
// carries the document's text as HTML for readers without script.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "export/export_text.h"
#include "image/document_image.h"

namespace selfdoc {

// The web bundle's two files: the viewer's script and the page template.
struct WebBundle {
    std::string script;
    std::string page;
};

// The document's text as HTML: each line as drawn from its start (an
// anchor for each label, commands not shown), in a <pre> that the page
// shows in the document's starting colour; text in other colours is a span
// in the VGA's colours, one for each change of colour.
[[nodiscard]] std::string documentTextHtml(const DocumentImage& image);
// The same from the document's lines as renderDocument gives them whole.
[[nodiscard]] std::string documentTextHtml(const DocumentImage& image, const std::vector<RenderedLine>& lines);

// The PC's bytes as their glyphs in UTF-8, escaped for HTML text and
// attributes.
[[nodiscard]] std::string htmlGlyphs(std::span<const uint8_t> bytes);

// The CSS of the document's starting colour: "color:#ffffff;background:#0000aa".
[[nodiscard]] std::string textColours(const DocumentImage& image);

[[nodiscard]] std::string base64(std::span<const uint8_t> bytes);

// A template with each @@NAME@@ that values names replaced by its value, in
// one pass: what is put in is never searched again. Other @@ stay.
[[nodiscard]] std::string fillTemplate(const std::string& page, std::span<const std::array<std::string, 2>> values);

// The page: the template with the title, the text, the script and the image
// file (as a data: URL) put in its places.
[[nodiscard]] std::string htmlPage(const WebBundle& bundle, const DocumentImage& image,
                                   std::span<const uint8_t> imageFile);

}  // namespace selfdoc
