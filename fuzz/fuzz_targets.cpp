// The fuzz targets.
#include "fuzz_targets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "export/document_check.h"
#include "export/document_info.h"
#include "image/cp437_text.h"
#include "image/document_image.h"
#include "image/image_layout.h"
#include "image/image_writer.h"
#include "platform/cp437.h"
#include "platform/pc_keyboard.h"
#include "platform/pc_vocabulary.h"
#include "platform/scripted/scripted_pc.h"
#include "viewer/viewer.h"

namespace selfdoc::fuzz {

namespace {

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what) {
    if (!ok) fault(what);
}

// Keys a reader can press, so that most of the script means something; the
// byte picks one, or stands for itself as a character. (The order is the
// corpus's: a pick names the same key in every input kept.)
KeyEvent keyFor(uint8_t pick, uint8_t character) {
    static const KeyEvent keys[] = {
        *keyNamed("Down"),  *keyNamed("Up"),    *keyNamed("PgDn"),      *keyNamed("PgUp"), *keyNamed("Home"),
        *keyNamed("End"),   *keyNamed("Right"), *keyNamed("Left"),      *keyNamed("F1"),   *keyNamed("F2"),
        *keyNamed("F3"),    *keyNamed("F10"),   keyForByte('f'),        keyForByte('c'),   keyForByte('n'),
        keyForByte('t'),    keyForByte(0x13),   keyForByte('u'),        *keyNamed("Ins"),  *keyNamed("Del"),
        *keyNamed("Space"), *keyNamed("Enter"), *keyNamed("Backspace"), keyForByte('s'),   keyForByte('y'),
        *keyNamed("Esc"),
    };
    constexpr uint8_t count = sizeof keys / sizeof *keys;
    if (pick < count) return keys[pick];
    return KeyEvent{static_cast<uint8_t>(pick & 0x7F), character};
}

// The scripted PC, checking the view each time the viewer looks at the
// keyboard (a key read, or a glance during a scroll or a wait).
class FuzzPc : public ScriptedPc {
public:
    std::function<void()> check;
    KeyEvent readKey() noexcept override {
        check();
        return ScriptedPc::readKey();
    }
    std::optional<KeyEvent> checkKey() noexcept override {
        check();
        return ScriptedPc::checkKey();
    }
};

}  // namespace

void imageLoader(const uint8_t* data, size_t size) {
    auto image = std::make_unique<DocumentImage>();
    if (image->load({data, size})) return;
    const int entries = image->entryCount();
    const int length = image->textLength();
    check(entries >= 2, "an image without a line was accepted");
    check(image->lineStart(0) == 0, "entry 0 is not the text's start");
    check(image->lineStart(entries - 1) == image->lineTableAddress() - layout::text,
          "the last entry is not the table's own address");
    for (int i = 1; i < entries; ++i) check(image->lineStart(i) > image->lineStart(i - 1), "entries not increasing");
    unsigned sum = 0;
    for (int pos = 0; pos <= length + 1; ++pos) sum += image->byteAt(static_cast<uint32_t>(pos));
    for (uint8_t b : image->title()) sum += b;
    for (uint8_t b : image->text()) sum += b;
    check(sum != 1u << 31, "the sum");  // kept, so that the reads are not optimized away
}

void report(const uint8_t* data, size_t size) {
    auto image = std::make_unique<DocumentImage>();
    if (image->load({data, size})) return;
    const std::string info = describeDocument(*image);
    check(info.rfind("title: ", 0) == 0, "a report without its title");
    for (const MarkupWarning& w : checkMarkup(*image))
        check(w.line >= 1 && w.line <= image->lineCount() && w.column >= 1 && !w.what.empty(),
              "a markup warning outside the text");
}

void viewer(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const size_t textSize = (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8) % (size - 1);
    std::span<const uint8_t> text(data + 2, std::min(textSize, size - 2));
    std::span<const uint8_t> script = std::span<const uint8_t>(data, size).subspan(2 + text.size());
    // At most 150 keys: each is a whole draw of the screen, and longer
    // scripts reached no more of the code in a minute from the corpus.
    if (script.size() > 300) script = script.first(300);

    auto file = std::make_unique<ImageFileBuffer>();
    ImageWriteResult written = writeImage(text, {}, 0x1F, *file);
    if (written.error != WriteError::None) return;
    auto image = std::make_unique<DocumentImage>();
    check(!image->load({file->data(), written.fileSize}), "a written image did not load");

    FuzzPc pc;
    ViewerContext v(pc, *image);
    v.commandPolicy = script.empty() || script[0] % 2 ? CommandPolicy::Run : CommandPolicy::Ask;
    pc.check = [&] {
        if (v.ended) return;
        check(v.state.topLine >= 0 && v.state.topLine <= image->entryCount() - 1, "the view left the document");
        check(v.state.hOffset >= 0, "the view went left of the text");
    };
    for (size_t i = 0; i + 1 < script.size(); i += 2) pc.pushKey(keyFor(script[i], script[i + 1]));
    viewerMain(v);
    check(pc.terminated(), "the viewer did not end");
    check(v.state.topLine >= 0 && v.state.topLine <= image->entryCount() - 1, "the view left the document");
    check(v.state.hOffset >= 0, "the view went left of the text");
}

void commandsAsReported(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const size_t scriptSize = (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8) % (size - 1);
    const std::span<const uint8_t> script(data + 2, std::min<size_t>(scriptSize, 600));
    const std::span<const uint8_t> rest = std::span<const uint8_t>(data, size).subspan(2 + scriptSize);

    // Any image, its line table as crafted; else the bytes as a text.
    auto image = std::make_unique<DocumentImage>();
    if (image->load(rest)) {
        auto file = std::make_unique<ImageFileBuffer>();
        const ImageWriteResult written = writeImage(rest, {}, 0x1F, *file);
        if (written.error != WriteError::None) return;
        check(!image->load({file->data(), written.fileSize}), "a written image did not load");
    }
    const std::string report = describeDocument(*image);

    FuzzPc pc;
    pc.check = [] {};
    ViewerContext v(pc, *image);
    v.commandPolicy = CommandPolicy::Run;
    for (size_t i = 0; i + 1 < script.size(); i += 2) pc.pushKey(keyFor(script[i], script[i + 1]));
    viewerMain(v);

    for (const ScriptedPc::Execution& run : pc.executions()) {
        // The tail: its count, "/C ", the command, CR.
        check(run.tail.size() >= 5 && run.tail[0] + 2u == run.tail.size(), "a command tail out of shape");
        std::string listed = "~/X{";
        for (size_t k = 4; k + 1 < run.tail.size(); ++k) appendGlyph(listed, run.tail[k]);
        listed += "}  run a command";
        // A report line: "  line L, column C: ~/X{...}  run a command". Its
        // first ": ~/X{" follows the place, whatever the command's text holds.
        bool found = false;
        for (size_t at = 0; at < report.size() && !found;) {
            size_t end = report.find('\n', at);
            if (end == std::string::npos) end = report.size();
            const std::string_view line(report.data() + at, end - at);
            const size_t place = line.find(": ~/X{");
            found =
                line.rfind("  line ", 0) == 0 && place != std::string_view::npos && line.substr(place + 2) == listed;
            at = end + 1;
        }
        check(found, "the viewer ran a command the report does not list as run");
    }
}

// The first byte chooses how selfdoc-make is asked to convert (the code
// page, the tab stops, --translit); the rest is the text.
void makeInput(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const std::span<const CodePage> pages = CodePage::all();
    const uint8_t how = data[0];
    const TextOptions options{pages[(how & 0x0F) % pages.size()], (how >> 4 & 3) * 4, (how & 0x40) != 0};
    const std::span<const uint8_t> input(data + 1, size - 1);
    const StoredText converted = textToCodePage(input, options);
    for (const TextProblem& p : converted.problems) check(p.line >= 1 && p.column >= 1, "a refusal without its place");
    if (converted.problems.empty() && options.tabs > 0)
        check(std::find(converted.bytes.begin(), converted.bytes.end(), ctl::tab) == converted.bytes.end(),
              "a tab kept where tabs are expanded");
    if (!options.transliterate) check(converted.transliterated == 0, "a nearest form taken unasked");
    std::span<const uint8_t> text = converted.problems.empty() ? std::span<const uint8_t>(converted.bytes) : input;
    auto file = std::make_unique<ImageFileBuffer>();
    ImageWriteResult written = writeImage(text, text.first(std::min<size_t>(text.size(), 80)), 0x1F, *file);
    if (written.error != WriteError::None) return;
    auto image = std::make_unique<DocumentImage>();
    check(!image->load({file->data(), written.fileSize}), "a written image did not load");
    check(image->textLength() == written.textLength, "the text length changed");
    check(image->lineCount() == written.lineCount, "the line count changed");
    // The stored text is the input with every line ended by CR LF.
    std::vector<uint8_t> expected;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) expected.push_back('\r');
        expected.push_back(text[i]);
    }
    if (expected.empty() || expected.back() != '\n') {
        if (expected.empty() || expected.back() != '\r') expected.push_back('\r');
        expected.push_back('\n');
    }
    std::span<const uint8_t> stored = image->text();
    check(std::equal(stored.begin(), stored.end(), expected.begin(), expected.end()), "the text changed on its way");
}

}  // namespace selfdoc::fuzz
