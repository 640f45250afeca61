// The C++ viewer's side of the DOSBox cases: runs a document on the scripted
// PC with the keys a case puts into the BIOS buffer, as DOS runs it (its
// commands run unasked, COMSPEC as DOSBox sets it), and writes the screen it
// ends on in SAVESCR.COM's format: the 80 x 25 cells as video memory holds
// them (character, attribute), then the cursor's row and column.
//   selfdoc_dos_cpp_screen run IMAGE MODE OUT [--files DIR] KEY...
//     KEY is four hex digits, scan code then character (5100 is PgDn); MODE
//     is the BIOS video mode (3 colour, 7 monochrome). The files the viewer
//     wrote go into DIR.
//   selfdoc_dos_cpp_screen show A B
//     prints two such screens side by side, rows that differ marked.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cli/program.h"
#include "platform/scripted/scripted_pc.h"
#include "viewer/viewer.h"

namespace {

using namespace selfdoc;

constexpr size_t cellBytes = screenRows * screenColumns * 2;
constexpr size_t dumpBytes = cellBytes + 2;

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int run(int argc, char** argv) {
    if (argc < 5) return 2;
    const LoadedDocument document = loadDocument(argv[2], argv[2]);
    if (!document.image) {
        std::fprintf(stderr, "selfdoc_dos_cpp_screen: %s\n", document.error.c_str());
        return 1;
    }
    auto pc = std::make_unique<ScriptedPc>(static_cast<uint8_t>(std::atoi(argv[3])));
    const std::string out = argv[4];
    std::string filesDir;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
            filesDir = argv[++i];
            continue;
        }
        const unsigned long key = std::strtoul(argv[i], nullptr, 16);
        pc->pushKey(KeyEvent{static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key & 0xFF)});
    }
    const char environment[] = "COMSPEC=Z:\\COMMAND.COM\0";
    pc->setEnvironment(std::vector<uint8_t>(environment, environment + sizeof environment));
    auto viewer = std::make_unique<ViewerContext>(*pc, *document.image);
    viewer->commandPolicy = CommandPolicy::Run;
    viewerMain(*viewer);
    if (pc->waitingScreen()) {
        std::fprintf(stderr, "selfdoc_dos_cpp_screen: the keys ran out before the viewer ended\n");
        return 1;
    }
    std::vector<uint8_t> dump;
    for (int r = 0; r < screenRows; ++r)
        for (int c = 0; c < screenColumns; ++c) {
            dump.push_back(pc->screen().at(r, c).character);
            dump.push_back(pc->screen().at(r, c).attribute);
        }
    dump.push_back(pc->readCursor().row);
    dump.push_back(pc->readCursor().col);
    if (!writeFile(out, dump)) return 1;
    if (!filesDir.empty())
        for (const auto& [name, bytes] : pc->files())
            if (!writeFile(filesDir + "/" + name, bytes)) return 1;
    return 0;
}

std::vector<uint8_t> readDump(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(dumpBytes);
    return bytes;
}

// Glyphs as ASCII (others as '.'), then the attributes in hex (the first 40
// cells of each row, to keep it readable), each row marked where it differs.
int show(const char* a, const char* b) {
    const std::vector<uint8_t> x = readDump(a), y = readDump(b);
    std::printf("%-80s | %s\n", a, b);
    for (int pass = 0; pass < 2; ++pass)
        for (int r = 0; r < screenRows; ++r) {
            std::string left, right;
            bool differs = false;
            for (int c = 0; c < screenColumns; ++c) {
                const size_t at = static_cast<size_t>(r * screenColumns + c) * 2;
                differs |= x[at + pass] != y[at + pass];
                if (pass == 0) {
                    left += (x[at] >= 0x20 && x[at] < 0x7F) ? static_cast<char>(x[at]) : '.';
                    right += (y[at] >= 0x20 && y[at] < 0x7F) ? static_cast<char>(y[at]) : '.';
                } else if (c < 40) {
                    char hex[3];
                    std::snprintf(hex, sizeof hex, "%02X", x[at + 1]);
                    left += hex;
                    std::snprintf(hex, sizeof hex, "%02X", y[at + 1]);
                    right += hex;
                }
            }
            std::printf("%-80s %c %s\n", left.c_str(), differs ? '*' : '|', right.c_str());
        }
    std::printf("cursor %d %d | %d %d\n", x[cellBytes], x[cellBytes + 1], y[cellBytes], y[cellBytes + 1]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "run") == 0) return run(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "show") == 0) return show(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: selfdoc_dos_cpp_screen run IMAGE MODE OUT [--files DIR] KEY...\n"
                 "       selfdoc_dos_cpp_screen show A B\n");
    return 2;
}
