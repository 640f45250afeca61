// Fixed addresses of the document image. An image address is an offset in the
// program's 64 KB segment; the file holds the image from address 0x0100 on,
// after a 64-byte executable header.
#pragma once

#include <cstdint>

namespace selfdoc::layout {

constexpr uint32_t segmentSize = 0x10000;
constexpr uint16_t imageBase = 0x0100;
constexpr uint16_t headerSize = 0x0040;
constexpr uint16_t fileToImage = imageBase - headerSize;  // image address - 0xC0 = file offset

constexpr uint16_t startCode = 0x0100;
constexpr uint16_t startCodeSize = 14;
constexpr uint16_t banner = 0x010E;
constexpr uint16_t bannerSize = 389;
constexpr uint16_t initialAttribute = 0x100D;
constexpr uint16_t title = 0x1095;
constexpr uint16_t titleSize = 81;
constexpr uint16_t titleShown = 80;
constexpr uint16_t textLengthWord = 0x11D7;
constexpr uint16_t entryCountWord = 0x11D9;
constexpr uint16_t tableAddressWord = 0x11DB;
constexpr uint16_t text = 0x1768;

// The viewer's stack lies inside the image, zero in the file, from just past
// the fixed fields up to stackTop, where the start code sets SP. The block's
// working data may fill its bottom as long as stackRoom bytes stay free above
// it for BIOS, DOS and interrupt handlers.
constexpr uint16_t stackBottom = tableAddressWord + 2;
constexpr uint16_t stackTop = 0x15DB;
constexpr uint16_t stackRoom = 512;

constexpr uint32_t fileOffset(uint16_t imageAddress) { return imageAddress - fileToImage; }

// The fixed fields end with the table address word.
constexpr uint32_t fixedFieldsEnd = fileOffset(tableAddressWord) + 2;
constexpr uint32_t maxFileSize = headerSize + (segmentSize - imageBase);

}  // namespace selfdoc::layout
