// The hot paths, one by one: drawing a page of dense markup, a text search
// and a label scan over the largest text an image holds, and the terminal
// front end's output for a full screen and for a one-line scroll.
//
//   build/selfdoc_micro_bench
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "image/document_image.h"
#include "image/image_writer.h"
#include "platform/still_pc.h"
#include "platform/terminal/screen_renderer.h"
#include "screen/screen.h"
#include "viewer/search.h"
#include "viewer/viewer.h"

namespace selfdoc {
namespace {

struct Document {
    std::unique_ptr<ImageFileBuffer> file = std::make_unique<ImageFileBuffer>();
    std::unique_ptr<DocumentImage> image = std::make_unique<DocumentImage>();

    explicit Document(const std::string& text) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        ImageWriteResult r = writeImage(bytes, {}, 0x1F, *file);
        if (r.error != WriteError::None || image->load({file->data(), r.fileSize})) std::abort();
    }
};

// Every word in a colour of its own, an escaped tilde now and then.
std::string denseMarkup(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        for (int w = 0; w < 10; ++w) text += "~1" + std::string(1, "ABCDE"[(i + w) % 5]) + "word ~~";
        text += "\n";
    }
    return text;
}

// As much text as an image holds: lines of 70 characters.
std::string largestText() {
    const std::string line = "The quick brown fox jumps over the lazy dog, again and again, and on.\r\n";
    std::string text;
    // The text and its table of two bytes a line fit the segment.
    while (text.size() + line.size() + 2 * (text.size() / line.size() + 3) < 59544) text += line;
    return text;
}

void drawDenseMarkupPage(benchmark::State& state) {
    Document doc(denseMarkup(200));
    StillPc pc;
    ViewerContext v(pc, *doc.image);
    if (!initScreen(v)) std::abort();
    for (auto _ : state) {
        DrawOutcome o = drawPage(v);
        benchmark::DoNotOptimize(o);
    }
}
BENCHMARK(drawDenseMarkupPage);

void textSearchOverTheLargestImage(benchmark::State& state) {
    Document doc(largestText());
    StillPc pc;
    ViewerContext v(pc, *doc.image);
    const std::string needle = "not in the text";
    std::copy(needle.begin(), needle.end(), v.searchText.text.begin());
    v.searchLength = static_cast<uint16_t>(needle.size());
    for (auto _ : state) benchmark::DoNotOptimize(scanLines(v, 0, 0, MatchKind::Text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * doc.image->textLength());
}
BENCHMARK(textSearchOverTheLargestImage);

void labelScanOverTheLargestImage(benchmark::State& state) {
    Document doc(largestText());
    StillPc pc;
    ViewerContext v(pc, *doc.image);
    for (auto _ : state) benchmark::DoNotOptimize(scanLines(v, 0, 0, MatchKind::Label, '7'));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * doc.image->textLength());
}
BENCHMARK(labelScanOverTheLargestImage);

void fillScreen(StillPc& pc, int seed) {
    for (int r = 0; r < screenRows; ++r)
        for (int c = 0; c < screenColumns; ++c)
            pc.screen().at(r, c) = Cell{static_cast<uint8_t>('a' + (r * 7 + c + seed) % 26),
                                        static_cast<uint8_t>(r == 0 || r == 24 ? 0x70 : 0x1F)};
}

void flushFullScreen(benchmark::State& state) {
    StillPc pc;
    ScreenRenderer renderer(TerminalTraits{});
    std::string out;
    int seed = 0;
    for (auto _ : state) {
        // Every cell new and nothing known of the terminal, as at start-up.
        fillScreen(pc, seed += 5);
        renderer.invalidate();
        out.clear();
        renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{24, 79}, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(flushFullScreen);

void flushOneLineScroll(benchmark::State& state) {
    StillPc pc;
    fillScreen(pc, 0);
    ScreenRenderer renderer(TerminalTraits{});
    std::string out;
    renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{24, 79}, out);
    int n = 0;
    for (auto _ : state) {
        pc.scrollUp(1, 0x1F, CellRect{1, 0, 23, 79});
        for (int c = 0; c < 70; ++c) pc.screen().at(23, c) = Cell{static_cast<uint8_t>('a' + (c + n) % 26), 0x1F};
        pc.screen().at(24, 70) = Cell{static_cast<uint8_t>('0' + n++ % 10), 0x70};
        out.clear();
        renderer.render(pc.screen(), pc.takeScrolls(), CursorPosition{24, 79}, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(flushOneLineScroll);

}  // namespace
}  // namespace selfdoc

BENCHMARK_MAIN();
