// The viewer block as assembled: its size, the fixed regions at their
// addresses, room for the stack, and the addresses the nasm sources and the
// C++ agree on.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>

#include "dos/dos_viewer_block.h"
#include "image/image_layout.h"
#include "platform/pc_services.h"
#include "platform/pc_vocabulary.h"

namespace selfdoc {
namespace {

uint8_t at(uint32_t address) { return dosViewerBlock[address - layout::imageBase]; }

TEST(DosBlock, FillsTheImageUpToTheText) {
    EXPECT_EQ(dosViewerBlock.size(), 0x1668u);
    EXPECT_EQ(layout::imageBase + dosViewerBlock.size(), layout::text);
}

TEST(DosBlock, StartCodeSetsTheStackCallsTheViewerAndEnds) {
    // mov sp, 15DBh; call viewerMain; mov ah, 4Ch; mov al, 0; int 21h; int 20h
    const uint8_t start[] = {0xBC, 0xDB, 0x15, 0xE8};
    const uint8_t end[] = {0xB4, 0x4C, 0xB0, 0x00, 0xCD, 0x21, 0xCD, 0x20};
    EXPECT_EQ(std::memcmp(&dosViewerBlock[0], start, sizeof start), 0);
    EXPECT_EQ(std::memcmp(&dosViewerBlock[6], end, sizeof end), 0);
    const uint16_t target = static_cast<uint16_t>(0x106 + (at(0x104) | at(0x105) << 8));
    EXPECT_GE(target, layout::banner + layout::bannerSize) << "viewerMain lies in the viewer's code";
    EXPECT_LT(target, layout::initialAttribute);
}

TEST(DosBlock, BannerIsTextEndingInEndOfFile) {
    std::string banner;
    for (uint32_t a = layout::banner; a < layout::banner + layout::bannerSize - 1; ++a)
        banner += static_cast<char>(at(a));
    EXPECT_EQ(at(layout::banner + layout::bannerSize - 1), 0x1A);
    banner.erase(banner.find_last_not_of('\0') + 1);
    EXPECT_EQ(banner.find('\0'), std::string::npos) << "the text, then NULs up to the end-of-file byte";
    // Seven lines, a lone LF, and the line telling how to run it.
    size_t lines = 0, from = 0;
    for (size_t crlf; (crlf = banner.find("\r\n", from)) != std::string::npos; from = crlf + 2) ++lines;
    EXPECT_EQ(lines, 8u);
    EXPECT_EQ(banner.substr(0, 13), "selfdoc-make ");
    EXPECT_NE(banner.find("\r\n\n"), std::string::npos);
    EXPECT_NE(banner.find("NAME.EXE"), std::string::npos);
    EXPECT_EQ(banner.substr(banner.size() - 2), "\r\n");
}

TEST(DosBlock, FieldsAndStackAreZeroAndTheStackKeepsItsRoom) {
    EXPECT_EQ(at(layout::initialAttribute), 0x1F) << "white on blue until the writer stores a colour";
    for (uint32_t a = layout::title; a < layout::title + layout::titleSize; ++a) EXPECT_EQ(at(a), 0) << a;
    for (uint32_t a = layout::textLengthWord; a < 0x15DB; ++a) ASSERT_EQ(at(a), 0) << std::hex << a;
    EXPECT_GE(dosViewerWorkDataEnd, 0x11DD);
    EXPECT_GE(0x15DB - dosViewerWorkDataEnd, 512) << "BIOS, DOS and interrupts run on the stack too";
}

// The numeric equates of a nasm include file, by name. An equ that names
// another (blockEnd equ text) is passed over.
std::map<std::string, long> equates(const char* path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::map<std::string, long> equ;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line.substr(0, line.find(';')));
        std::string name, keyword, value;
        if (words >> name >> keyword >> value && keyword == "equ" && std::isdigit(static_cast<unsigned char>(value[0])))
            equ[name] = std::stol(value, nullptr, 0);
    }
    return equ;
}

void expectAgree(const char* path, std::span<const std::pair<const char*, long>> cxx) {
    std::map<std::string, long> equ = equates(path);
    for (const auto& [name, value] : cxx) {
        ASSERT_TRUE(equ.count(name)) << name << " is missing from " << path;
        EXPECT_EQ(equ[name], value) << name << " in " << path;
    }
}

// Every address the C++ names, layout.inc names alike with the same value.
TEST(DosBlock, LayoutIncludeAgreesWithTheCxxLayout) {
    const std::pair<const char*, long> cxx[] = {
        {"imageBase", layout::imageBase},
        {"startCode", layout::startCode},
        {"startCodeSize", layout::startCodeSize},
        {"banner", layout::banner},
        {"bannerSize", layout::bannerSize},
        {"initialAttribute", layout::initialAttribute},
        {"title", layout::title},
        {"titleSize", layout::titleSize},
        {"titleShown", layout::titleShown},
        {"textLengthWord", layout::textLengthWord},
        {"entryCountWord", layout::entryCountWord},
        {"tableAddressWord", layout::tableAddressWord},
        {"text", layout::text},
    };
    expectAgree(SELFDOC_DOS_LAYOUT, cxx);
}

// The numbers both viewers take from the PC they run on: the retrace waits'
// bounds, the adapters' memory and status ports, the modes taken and the
// mode's bit that says the screen was kept, the screen's rows. bios.inc
// holds them for the block, the platform's headers for the C++ viewer.
TEST(DosBlock, BiosIncludeAgreesWithTheCxxPc) {
    const std::pair<const char*, long> cxx[] = {
        {"blankReads", blankReads},
        {"displayReads", displayReads},
        {"colourVideoSegment", colourVideoSegment},
        {"monoVideoSegment", monoVideoSegment},
        {"colourStatusPort", colourStatusPort},
        {"monoStatusPort", monoStatusPort},
        {"modeGrey80", videoMode::grey80},
        {"modeColour80", videoMode::colour80},
        {"modeMonochrome", videoMode::mono80},
        {"modeScreenKept", videoMode::screenKept},
        {"screenColumns", screenColumns},
        {"screenRows", screenRows},
        {"titleRow", titleRow},
        {"windowTop", windowTop},
        {"windowBottom", windowBottom},
        {"windowRows", windowRows},
        {"statusRow", statusRow},
    };
    expectAgree(SELFDOC_DOS_BIOS, cxx);
}

}  // namespace
}  // namespace selfdoc
