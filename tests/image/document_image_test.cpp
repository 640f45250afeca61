// The image writer's layout and the loader's checks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "dos/dos_viewer_block.h"
#include "image/cp437_text.h"
#include "image/document_image.h"
#include "image/image_writer.h"
#include "platform/cp437.h"
#include "support/fixtures.h"

namespace selfdoc {
namespace {

// Reads a 16-bit word stored low byte first. There is no bounds check, so offset + 1 must lie
// inside the file.
uint16_t fileWord(const std::vector<uint8_t>& f, uint32_t offset) {
    return static_cast<uint16_t>(f[offset] | f[offset + 1] << 8);
}

// 185 lines holding 8,885 bytes once their ends are CR LF.
std::string exampleText() {
    // 180 lines of 46 characters and 5 of 47 make 8,515, and two bytes of line end for each of the
    // 185 lines bring that to 8,885.
    std::string s;
    for (int i = 0; i < 185; ++i) s += std::string(i < 180 ? 46 : 47, 'x') + "\n";
    return s;
}

TEST(ImageWriter, HeaderAndFieldsFollowTheLayout) {
    // The size follows from the layout. The text starts at image address 0x1768, which is file
    // offset 0x16A8 or 5,800, as addresses run 0xC0 ahead of offsets. Adding 8,885 bytes of text
    // and 186 table entries of two bytes gives 15,057, or 0x3AD1.
    std::vector<uint8_t> f = test::imageFile(exampleText(), "A thirty-four character long title", 0x1F);
    ASSERT_EQ(f.size(), 0x3AD1u);
    EXPECT_EQ(f[0], 'M');
    EXPECT_EQ(f[1], 'Z');
    // The MZ header gives the size as 512-byte pages and the bytes used in the last one: 29 full
    // pages and 0xD1 bytes make 0x3AD1, counted as 0x1E pages.
    EXPECT_EQ(fileWord(f, 0x02), 0x00D1);
    EXPECT_EQ(fileWord(f, 0x04), 0x001E);
    EXPECT_EQ(fileWord(f, 0x06), 0);
    EXPECT_EQ(fileWord(f, 0x08), 4);
    // The least extra memory, in 16-byte paragraphs. What follows the 64-byte header takes 0x3AA
    // paragraphs, and 0x3AA + 0xC56 = 0x1000, a full 64 KB segment.
    EXPECT_EQ(fileWord(f, 0x0A), 0x0C56);
    EXPECT_EQ(fileWord(f, 0x0C), 0xFFFF);
    // The stack segment here and the code segment at 0x16 are both 0xFFF0, which is -16
    // paragraphs. They start 0x100 bytes before the loaded image, so its first byte has address
    // 0x100, the start address at 0x14.
    EXPECT_EQ(fileWord(f, 0x0E), 0xFFF0);
    EXPECT_EQ(fileWord(f, 0x10), 0xFFFE);
    EXPECT_EQ(fileWord(f, 0x14), 0x0100);
    EXPECT_EQ(fileWord(f, 0x16), 0xFFF0);
    EXPECT_EQ(fileWord(f, 0x18), 0x0040);
    for (uint32_t o = 0x1C; o < 0x40; ++o) EXPECT_EQ(f[o], 0) << o;

    EXPECT_EQ(f[0x1D2], 0x1A) << "the banner ends in end-of-file at image address 0x0292";
    EXPECT_EQ(f[0xF4D], 0x1F);
    EXPECT_EQ(fileWord(f, 0x1117), 8885);
    // One entry more than there are lines, because the last entry marks the end of the text.
    EXPECT_EQ(fileWord(f, 0x1119), 186);
    // The table follows the text directly: 0x1768 + 8,885 = 0x3A1D.
    EXPECT_EQ(fileWord(f, 0x111B), 0x3A1D);

    // The title centred: 23 NULs, 34 characters, 24 NULs, and the 81st byte NUL.
    const uint32_t title = 0xFD5;
    for (uint32_t k = 0; k < 23; ++k) EXPECT_EQ(f[title + k], 0) << k;
    EXPECT_EQ(std::memcmp(&f[title + 23], "A thirty-four character long title", 34), 0);
    for (uint32_t k = 57; k < 81; ++k) EXPECT_EQ(f[title + k], 0) << k;

    // The line table: the text's start, one entry after every LF, the table's address last.
    EXPECT_EQ(fileWord(f, 0x3A1D - 0xC0), 0x1768);
    // The second line starts after 46 characters and their CR LF.
    EXPECT_EQ(fileWord(f, 0x3A1D - 0xC0 + 2), 0x1768 + 48);
    EXPECT_EQ(fileWord(f, 0x3A1D - 0xC0 + 2 * 185), 0x3A1D);
}

TEST(ImageWriter, PutsTheViewerBlockInAndFillsItsFields) {
    std::vector<uint8_t> f = test::imageFile("x\n", "T", 0x4E);
    std::string banner(f.begin() + 0x4E, f.begin() + 0x1D2);
    EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 9);
    EXPECT_NE(banner.find("selfdoc"), std::string::npos);
    // The block as assembled, but for the fields the writer fills.
    auto isField = [](uint32_t address) {
        // The three words for text length, entry count and table address lie side by side, so one
        // range covers them. A field added to the block that the writer fills has to be listed
        // here too, or the comparison below fails on it.
        return address == layout::initialAttribute ||
               (address >= layout::title && address < layout::title + layout::titleSize) ||
               (address >= layout::textLengthWord && address < layout::tableAddressWord + 2);
    };
    for (uint32_t a = layout::imageBase; a < layout::text; ++a) {
        if (!isField(a)) {
            // ASSERT stops at the first differing byte; with EXPECT, a shifted block would report
            // thousands.
            ASSERT_EQ(f[a - 0xC0], dosViewerBlock[a - layout::imageBase]) << std::hex << a;
        }
    }
    EXPECT_EQ(f[layout::initialAttribute - 0xC0], 0x4E);
    // One character leaves 79 blanks, and the odd one goes to the right, so T stands at index 39.
    EXPECT_EQ(f[layout::title - 0xC0 + 39], 'T');
}

TEST(ImageWriter, StoresLinesWithCrLfEnds) {
    struct Case {
        std::string input;
        std::string stored;
        int lines;
    };
    // LF and CR LF both count as one line end, and a last line without an end gets one. A CR that
    // closes the input is completed to CR LF, while a CR inside a line stays as text. Empty input
    // still gives one empty line, so an image has at least one line.
    const Case cases[] = {
        {"a\nb\n", "a\r\nb\r\n", 2},
        {"a\r\nb\r\n", "a\r\nb\r\n", 2},
        {"a\nb", "a\r\nb\r\n", 2},
        {"a\r", "a\r\n", 1},
        {"", "\r\n", 1},
        {"\n\n", "\r\n\r\n", 2},
        {"one line", "one line\r\n", 1},
        {"lone\rcr\n", "lone\rcr\r\n", 1},
    };
    for (const Case& c : cases) {
        auto image = test::makeImage(c.input);
        std::string stored(image->text().begin(), image->text().end());
        EXPECT_EQ(stored, c.stored) << "input: " << c.input;
        EXPECT_EQ(image->lineCount(), c.lines) << "input: " << c.input;
        // Line starts count from the beginning of the text, so the final entry, which holds the
        // table's address, reads as the text's length.
        EXPECT_EQ(image->lineStart(image->entryCount() - 1), image->textLength());
    }
}

TEST(ImageWriter, RoundTripGivesLinesTitleAndAttribute) {
    // The stored lines take 7, 13, 2 and 8 bytes with their CR LF, which puts the starts at 0, 7,
    // 20 and 22 and the end at 30.
    auto image = test::makeImage("first\nsecond line\n\nfourth\n", "Odd", 0x4E);
    EXPECT_EQ(image->entryCount(), 5);
    EXPECT_EQ(image->lineStart(0), 0);
    EXPECT_EQ(image->lineStart(1), 7);
    EXPECT_EQ(image->lineStart(2), 20);
    EXPECT_EQ(image->lineStart(3), 22);
    EXPECT_EQ(image->lineStart(4), image->textLength());
    EXPECT_EQ(image->byteAt(7), 's');
    EXPECT_EQ(image->byteAt(image->textLength()), 0x0D) << "past the text reads as a line end";
    EXPECT_EQ(image->initialAttribute(), 0x4E);
    // An odd margin: 77 blanks split 38 left, 39 right.
    EXPECT_EQ(image->title()[37], 0);
    EXPECT_EQ(image->title()[38], 'O');
    EXPECT_EQ(image->title()[40], 'd');
    EXPECT_EQ(image->title()[41], 0);
}

TEST(ImageWriter, RefusesWhatDoesNotFit) {
    auto buffer = std::make_unique<ImageFileBuffer>();
    std::string title(81, 't');
    auto bytes = [](const std::string& s) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    // The title area shows 80 characters, so 81 are refused and 80 are the longest accepted.
    EXPECT_EQ(writeImage(bytes("x"), bytes(title), 0x1F, *buffer).error, WriteError::TitleTooLong);
    EXPECT_EQ(writeImage(bytes("x"), bytes(title.substr(0, 80)), 0x1F, *buffer).error, WriteError::None);

    // The text and its table must end by 0x10000: 0xE898 bytes of room.
    std::string fits(0xE898 - 4 - 2, 'x');  // one line: text + CR LF + two entries
    ImageWriteResult r = writeImage(bytes(fits), {}, 0x1F, *buffer);
    EXPECT_EQ(r.error, WriteError::None);
    EXPECT_EQ(r.fileSize, layout::maxFileSize);
    ImageWriteResult big = writeImage(bytes(fits + "x"), {}, 0x1F, *buffer);
    EXPECT_EQ(big.error, WriteError::TextTooLarge);
    // needed counts text, line end and table together, so one character more asks for one byte
    // more than the room.
    EXPECT_EQ(big.needed, 0xE899u);
    EXPECT_EQ(big.available, 0xE898u);
    auto image = std::make_unique<DocumentImage>();
    // load() returns a problem that tests false when there is none. The span uses the size from
    // the accepted write, so this also shows that the refused write left the earlier image in the
    // buffer readable.
    EXPECT_FALSE(image->load(std::span<const uint8_t>(buffer->data(), r.fileSize)));
}

TEST(ImageLoader, RefusesImagesThatLeadReadersAstray) {
    // Three lines of 5, 5 and 7 stored bytes and four entries. The table lies at 0x1768 + 17 =
    // 0x1779, and its entries are 0x1768, 0x176D, 0x1772 and 0x1779.
    const std::vector<uint8_t> good = test::imageFile("one\ntwo\nthree\n");
    const uint32_t table = fileWord(good, 0x111B);
    auto setWord = [](std::vector<uint8_t>& f, uint32_t offset, uint32_t v) {
        f[offset] = v & 0xFF;
        f[offset + 1] = (v >> 8) & 0xFF;
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> breakIt;
        ImageError expected;
    };
    // Each case damages one thing, so the expected error names the check that caught it. Some need
    // care with the numbers: a text length of 0x2000 stays within the segment but runs past the
    // file, while 0xF000 ends at 0x10768, past both, and is reported as the segment error. A table
    // at 0xFFFC has room for two entries of the four. The value 0x1768 + 5 repeats entry 1, which
    // shows that equal neighbours are refused as well as falling ones.
    const Case cases[] = {
        {"no signature", [](auto& f) { f[1] = 'X'; }, ImageError::NoSignature},
        {"empty", [](auto& f) { f.clear(); }, ImageError::NoSignature},
        {"cut inside the fixed fields", [](auto& f) { f.resize(0x111C); }, ImageError::TooShort},
        {"cut inside the text", [](auto& f) { f.resize(0x16A8 + 10); }, ImageError::TextOutsideFile},
        {"text longer than the file", [&](auto& f) { setWord(f, 0x1117, 0x2000); }, ImageError::TextOutsideFile},
        {"text past the segment", [&](auto& f) { setWord(f, 0x1117, 0xF000); }, ImageError::TextPastSegment},
        {"cut inside the table", [](auto& f) { f.pop_back(); }, ImageError::TableOutsideFile},
        {"table before the image", [&](auto& f) { setWord(f, 0x111B, 0x0080); }, ImageError::TableOutsideFile},
        {"table past the segment", [&](auto& f) { setWord(f, 0x111B, 0xFFFC); }, ImageError::TablePastSegment},
        {"more entries than the file holds", [&](auto& f) { setWord(f, 0x1119, 40); }, ImageError::TableOutsideFile},
        {"no lines", [&](auto& f) { setWord(f, 0x1119, 1); }, ImageError::NoLines},
        {"no entries", [&](auto& f) { setWord(f, 0x1119, 0); }, ImageError::NoLines},
        {"entry 0 not the text", [&](auto& f) { setWord(f, table - 0xC0, 0x1769); }, ImageError::FirstEntryNotText},
        {"entries out of order", [&](auto& f) { setWord(f, table - 0xC0 + 4, 0x1768 + 2); },
         ImageError::EntriesNotIncreasing},
        {"entries equal", [&](auto& f) { setWord(f, table - 0xC0 + 4, 0x1768 + 5); }, ImageError::EntriesNotIncreasing},
        {"last entry not the table", [&](auto& f) { setWord(f, table - 0xC0 + 6, table - 1); },
         ImageError::LastEntryNotTable},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that damage does not add up.
        std::vector<uint8_t> f = good;
        c.breakIt(f);
        auto image = std::make_unique<DocumentImage>();
        ImageProblem p = image->load(f);
        EXPECT_EQ(p.error, c.expected) << c.name;
        char message[200];
        describeProblem(p, message, sizeof message);
        // The message has to stay on one line and say something, whichever error it describes.
        EXPECT_EQ(std::strchr(message, '\n'), nullptr) << c.name;
        EXPECT_GT(std::strlen(message), 10u) << c.name;
    }
}

TEST(ImageLoader, AcceptsOtherWritersImagesThatKeepTheInvariants) {
    // The overwritten ranges stop short of the attribute at 0xF4D and leave the title and the
    // three words up to 0x111C as they are. The header before 0x40 is kept as well.
    std::vector<uint8_t> f = test::imageFile("one\ntwo\n");
    // Another tool's banner, start code and stack contents, and bytes after the table.
    for (uint32_t o = 0x40; o < 0xF4D; ++o) f[o] = static_cast<uint8_t>(o * 7);
    for (uint32_t o = 0x111D; o < 0x16A8; ++o) f[o] = 0xCC;
    f.push_back(0xEE);
    auto image = std::make_unique<DocumentImage>();
    EXPECT_FALSE(image->load(f));
    EXPECT_EQ(image->lineCount(), 2);
    // "one" and its CR LF fill offsets 0 to 4, so the second line begins at 5.
    EXPECT_EQ(image->byteAt(5), 't');
}

TEST(Cp437Text, ConvertsUtf8AndNamesWhatItCannot) {
    // Every byte but NUL goes to Unicode, then to UTF-8 and back, and has to return as the same
    // single byte.
    for (int b = 0x01; b < 0x100; ++b) {
        char bytes[4];
        int n = encodeUtf8(cp437ToUnicode(static_cast<uint8_t>(b)), bytes);
        uint8_t out[4];
        Cp437Conversion c = utf8ToCp437(std::span<const uint8_t>(reinterpret_cast<uint8_t*>(bytes), n), out);
        ASSERT_TRUE(c.ok) << b;
        ASSERT_EQ(c.length, 1u);
        // Control codes and the space both map back to themselves.
        EXPECT_EQ(out[0], b == 0xFF ? 0xFF : b) << b;
    }
    // Lines and columns count from 1 and point at the character that stopped the conversion.
    // malformed tells bytes that are not valid UTF-8 from a valid character without a CP437 form.
    struct Case {
        std::string input;
        size_t line, column;
        bool malformed;
    };
    const Case bad[] = {
        {"ok\nab\xE2\x82\xAC", 2, 3, false},  // the euro sign has no CP437 form
        {"\xC3", 1, 1, true},                 // cut short
        {"x\xC0\x80", 1, 2, true},            // overlong
        {"\xED\xA0\x80", 1, 1, true},         // a surrogate
        {"\xFF", 1, 1, true},
    };
    for (const Case& c : bad) {
        // The input's length is room enough, since a UTF-8 character takes at least one byte and
        // becomes one CP437 byte.
        std::vector<uint8_t> out(c.input.size());
        Cp437Conversion r = utf8ToCp437(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size()), out);
        EXPECT_FALSE(r.ok) << c.input;
        EXPECT_EQ(r.line, c.line) << c.input;
        EXPECT_EQ(r.column, c.column) << c.input;
        EXPECT_EQ(r.malformed, c.malformed) << c.input;
    }
}

}  // namespace
}  // namespace selfdoc
