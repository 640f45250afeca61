// The viewer block as assembled: its size, the fixed regions at their
// addresses, and room for the stack. (The addresses and numbers it shares
// with the C++ are written for nasm from the C++ headers by the build.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dos/dos_viewer_block.h"
#include "image/image_layout.h"

namespace selfdoc {
namespace {

uint8_t at(uint32_t address) { return dosViewerBlock[address - layout::imageBase]; }

TEST(DosBlock, FillsTheImageUpToTheText) {
    EXPECT_EQ(dosViewerBlock.size(), 0x1668u);
    EXPECT_EQ(layout::imageBase + dosViewerBlock.size(), layout::text);
}

TEST(DosBlock, StartCodeSetsTheStackCallsTheViewerAndEnds) {
    // mov sp, stackTop; call viewerMain; mov ah, 4Ch; mov al, 0; int 21h; int 20h
    const uint8_t start[] = {0xBC, layout::stackTop & 0xFF, layout::stackTop >> 8, 0xE8};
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
    for (uint32_t a = layout::textLengthWord; a < layout::stackTop; ++a) ASSERT_EQ(at(a), 0) << std::hex << a;
    EXPECT_GE(dosViewerWorkDataEnd, layout::stackBottom);
    EXPECT_GE(layout::stackTop - dosViewerWorkDataEnd, layout::stackRoom)
        << "BIOS, DOS and interrupts run on the stack too";
}

}  // namespace
}  // namespace selfdoc
