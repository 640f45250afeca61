// A picture of a document under DOS, for doc/dos.md: the image's 8086 viewer
// block run on the differential harness's PC with a few keys, held against
// the C++ viewer for the same keys, and the screen the block shows waiting
// for the next key drawn as selfdoc-export --png draws a screen.
//
//   selfdoc_dos_picture IMAGE OUT.png KEY...
//     KEY is four hex digits, scan code then character, as in the DOSBox
//     cases (3D00 is F3, 5100 PgDn).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dos/harness/differential.h"
#include "dos/harness/recording_pc.h"
#include "export/export_picture.h"
#include "image/document_image.h"
#include "viewer/viewer.h"

namespace selfdoc::harness {
namespace {

int fail(const std::string& line) {
    std::fprintf(stderr, "selfdoc_dos_picture: %s\n", line.c_str());
    return 1;
}

int run(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: selfdoc_dos_picture IMAGE OUT.png KEY...\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = std::make_unique<DocumentImage>();
    if (!in || image->load(file)) return fail(std::string(argv[1]) + ": not a document image");
    if (!carriesViewerBlock(file)) return fail(std::string(argv[1]) + ": the image carries no DOS viewer block");

    ScriptedPc setUp;
    for (int i = 3; i < argc; ++i) {
        char* end = nullptr;
        const unsigned long key = std::strtoul(argv[i], &end, 16);
        if (*end != 0 || end - argv[i] != 4) return fail(std::string("not a key (four hex digits): ") + argv[i]);
        setUp.pushKey(KeyEvent{static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key & 0xFF)});
    }

    // The C++ viewer first, recorded, as a DOS image runs (commands unasked);
    // then the block on a copy of the same PC, held against that record.
    auto cppPc = std::make_unique<ScriptedPc>(setUp);
    auto blockPc = std::make_unique<ScriptedPc>(setUp);
    RecordingPc cpp(*cppPc);
    auto viewer = std::make_unique<ViewerContext>(cpp, *image);
    viewer->commandPolicy = CommandPolicy::Run;
    viewerMain(*viewer);
    const Verdict v = runBlockAgainst(file, *blockPc, cpp);
    if (!v.agree) return fail("the block and the C++ viewer differ on these keys:\n" + v.report);
    // Once the keys are used up, the block's next key read takes the screen.
    if (!blockPc->waitingScreen()) return fail("the viewer ended before it waited for a key after the last");

    const PngRender png = renderPng(blockPc->waitingScreen()->cells(), PictureStyle{});
    if (!png.ok) return fail("cannot draw the picture: " + png.error);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.png.data()), static_cast<std::streamsize>(png.png.size()));
    if (!out.flush()) return fail(std::string("cannot write ") + argv[2]);
    return 0;
}

}  // namespace
}  // namespace selfdoc::harness

int main(int argc, char** argv) { return selfdoc::harness::run(argc, argv); }
