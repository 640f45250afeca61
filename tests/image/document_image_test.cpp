// The image writer's layout and the loader's checks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "dos/dos_viewer_block.h"
#include "image/code_page_samples.h"
#include "image/cp437_text.h"
#include "image/document_image.h"
#include "image/image_writer.h"
#include "platform/cp437.h"
#include "support/fixtures.h"

namespace selfdoc {
namespace {

// Reads a little-endian word at a file offset, not at an image address. The file has a 0x40 byte
// header and the image starts at address 0x0100, so an address less 0xC0 gives the offset: the
// text at 0x1768 lies at 0x16A8 in the file. There is no bounds check, so both bytes must lie
// inside the vector.
uint16_t fileWord(const std::vector<uint8_t>& f, uint32_t offset) {
    return static_cast<uint16_t>(f[offset] | f[offset + 1] << 8);
}

// 185 lines holding 8,885 bytes once their ends are CR LF.
std::string exampleText() {
    std::string s;
    // With CR LF ends, 180 lines of 48 bytes and 5 of 49 make 8,640 + 245 = 8,885. The figures in
    // the layout test below rest on this sum.
    for (int i = 0; i < 185; ++i) s += std::string(i < 180 ? 46 : 47, 'x') + "\n";
    return s;
}

// Pins the layout to literal numbers rather than to the layout constants, so a constant changed by
// mistake fails here. The size follows from the text: 0x1768 + 8,885 puts the table at 0x3A1D, its
// 186 words end at 0x3B91, and less 0xC0 that is 0x3AD1.
TEST(ImageWriter, HeaderAndFieldsFollowTheLayout) {
    std::vector<uint8_t> f = test::imageFile(exampleText(), "A thirty-four character long title", 0x1F);
    ASSERT_EQ(f.size(), 0x3AD1u);
    EXPECT_EQ(f[0], 'M');
    EXPECT_EQ(f[1], 'Z');
    // The size is given in 512-byte pages, the last one partly filled: 0x1E pages with 0xD1 bytes
    // in the last are 29 * 512 + 209 = 15,057 bytes, or 0x3AD1.
    EXPECT_EQ(fileWord(f, 0x02), 0x00D1);
    EXPECT_EQ(fileWord(f, 0x04), 0x001E);
    EXPECT_EQ(fileWord(f, 0x06), 0);
    EXPECT_EQ(fileWord(f, 0x08), 4);
    // The least extra memory, in paragraphs, depends on the text's size. The 0x3A91 bytes after
    // the header round up to 0x3AA paragraphs, and 0x0C56 more make 0x1000, a full 64 KB.
    EXPECT_EQ(fileWord(f, 0x0A), 0x0C56);
    EXPECT_EQ(fileWord(f, 0x0C), 0xFFFF);
    // The stack segment here and the code segment at 0x16 are both 0xFFF0, sixteen paragraphs
    // below the loaded image. That is why the image's first byte has the address 0x0100, which is
    // also the entry point at 0x14.
    EXPECT_EQ(fileWord(f, 0x0E), 0xFFF0);
    EXPECT_EQ(fileWord(f, 0x10), 0xFFFE);
    EXPECT_EQ(fileWord(f, 0x14), 0x0100);
    EXPECT_EQ(fileWord(f, 0x16), 0xFFF0);
    EXPECT_EQ(fileWord(f, 0x18), 0x0040);
    for (uint32_t o = 0x1C; o < 0x40; ++o) EXPECT_EQ(f[o], 0) << o;

    EXPECT_EQ(f[0x1D2], 0x1A) << "the banner ends in end-of-file at image address 0x0292";
    EXPECT_EQ(f[0xF4D], 0x1F);
    EXPECT_EQ(fileWord(f, 0x1117), 8885);
    // One entry more than the 185 lines, because the last entry marks where the text ends.
    EXPECT_EQ(fileWord(f, 0x1119), 186);
    EXPECT_EQ(fileWord(f, 0x111B), 0x3A1D);

    // The title centred: 23 NULs, 34 characters, 24 NULs, and the 81st byte NUL.
    const uint32_t title = 0xFD5;
    for (uint32_t k = 0; k < 23; ++k) EXPECT_EQ(f[title + k], 0) << k;
    EXPECT_EQ(std::memcmp(&f[title + 23], "A thirty-four character long title", 34), 0);
    for (uint32_t k = 57; k < 81; ++k) EXPECT_EQ(f[title + k], 0) << k;

    // The line table: the text's start, one entry after every LF, the table's address last.
    EXPECT_EQ(fileWord(f, 0x3A1D - 0xC0), 0x1768);
    EXPECT_EQ(fileWord(f, 0x3A1D - 0xC0 + 2), 0x1768 + 48);
    // Entry 185 is the last. The table follows the text directly, so the end of the text and the
    // table's own address are the same number.
    EXPECT_EQ(fileWord(f, 0x3A1D - 0xC0 + 2 * 185), 0x3A1D);
}

// Compares everything between the image's start and the text with the assembled block, leaving out
// the fields the writer fills. Those are then checked by value.
TEST(ImageWriter, PutsTheViewerBlockInAndFillsItsFields) {
    std::vector<uint8_t> f = test::imageFile("x\n", "T", 0x4E);
    std::string banner(f.begin() + 0x4E, f.begin() + 0x1D2);
    EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 9);
    EXPECT_NE(banner.find("selfdoc"), std::string::npos);
    // The block as assembled, but for the fields the writer fills.
    auto isField = [](uint32_t address) {
        // The title range takes in its closing NUL. The last range runs without a gap over the
        // words for text length, entry count and table address, and the 2 added covers the final
        // word's second byte.
        return address == layout::initialAttribute ||
               (address >= layout::title && address < layout::title + layout::titleSize) ||
               (address >= layout::textLengthWord && address < layout::tableAddressWord + 2);
    };
    // One address needs two different offsets: the file still has its header in front, while the
    // block starts at the image base. The assertion inside is fatal, so a block that has shifted
    // reports one mismatch rather than thousands.
    for (uint32_t a = layout::imageBase; a < layout::text; ++a) {
        if (!isField(a)) {
            ASSERT_EQ(f[a - 0xC0], dosViewerBlock[a - layout::imageBase]) << std::hex << a;
        }
    }
    EXPECT_EQ(f[layout::initialAttribute - 0xC0], 0x4E);
    // A single character leaves 79 blanks, 39 on the left and 40 on the right, so it lands at
    // index 39.
    EXPECT_EQ(f[layout::title - 0xC0 + 39], 'T');
}

TEST(ImageWriter, StoresLinesWithCrLfEnds) {
    struct Case {
        std::string input;
        std::string stored;
        int lines;
    };
    // Every stored line ends in CR LF, whatever the input used. A missing last end is added, and a
    // CR that closes the input becomes part of that end instead of being doubled. A CR inside a
    // line is kept as an ordinary byte. Empty input still gives one empty line, since the loader
    // refuses an image with no lines.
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
        // Line starts are counted from the beginning of the text, not as image addresses, so the
        // closing entry equals the text's length.
        EXPECT_EQ(image->lineStart(image->entryCount() - 1), image->textLength());
    }
}

TEST(ImageWriter, RoundTripGivesLinesTitleAndAttribute) {
    auto image = test::makeImage("first\nsecond line\n\nfourth\n", "Odd", 0x4E);
    // The stored lines take 7, 13, 2 and 8 bytes with their CR LF, which gives the starts 0, 7, 20
    // and 22 and the end at 30: four lines, five entries.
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
    EXPECT_EQ(writeImage(bytes("x"), bytes(title), 0x1F, *buffer).error, WriteError::TitleTooLong);
    // Eighty characters fill the title's whole width and still leave the 81st byte for the NUL, so
    // this is the longest title accepted.
    EXPECT_EQ(writeImage(bytes("x"), bytes(title.substr(0, 80)), 0x1F, *buffer).error, WriteError::None);

    // The text and its table must end by 0x10000: 0xE898 bytes of room.
    std::string fits(0xE898 - 4 - 2, 'x');  // one line: text + CR LF + two entries
    // The exact fit: 0xE892 characters, 2 bytes of line end and 4 bytes of table are 0xE898, which
    // is 0x10000 - 0x1768.
    ImageWriteResult r = writeImage(bytes(fits), {}, 0x1F, *buffer);
    EXPECT_EQ(r.error, WriteError::None);
    EXPECT_EQ(r.fileSize, layout::maxFileSize);
    ImageWriteResult big = writeImage(bytes(fits + "x"), {}, 0x1F, *buffer);
    EXPECT_EQ(big.error, WriteError::TextTooLarge);
    // The size reported as needed counts the added line end and the table as well as the caller's
    // text, so one more character gives 0xE899.
    EXPECT_EQ(big.needed, 0xE899u);
    EXPECT_EQ(big.available, 0xE898u);
    auto image = std::make_unique<DocumentImage>();
    // A problem converts to true, so false means the image loaded. The refused write above used
    // the same buffer, so this also requires that it left the earlier image loadable.
    EXPECT_FALSE(image->load(std::span<const uint8_t>(buffer->data(), r.fileSize)));
}

// Each case damages a fresh copy of one good image in a single way and names the error that must
// be reported for it.
TEST(ImageLoader, RefusesImagesThatLeadReadersAstray) {
    // Stored, this is 17 bytes of text at 0x1768. The table at 0x1779 holds the entries 0x1768,
    // 0x176D, 0x1772 and 0x1779, and the file ends right after it. The damaged values below are
    // chosen against these numbers.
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
    // Some cases break more than one rule, so the expected error also fixes which check wins. A
    // length of 0xF000 runs past both the file and the segment and must be reported as the
    // segment, while 0x2000 runs past the file alone. The table cases work alike: four entries at
    // 0xFFFC would end at 0x10004. Moving the last entry to the table's address less one, 0x1778,
    // keeps the entries rising from 0x1772, so only the check on the last entry can catch it.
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
        std::vector<uint8_t> f = good;
        c.breakIt(f);
        auto image = std::make_unique<DocumentImage>();
        ImageProblem p = image->load(f);
        EXPECT_EQ(p.error, c.expected) << c.name;
        char message[200];
        describeProblem(p, message, sizeof message);
        // Each problem must also have a description that fits on one line and says more than a
        // word or two.
        EXPECT_EQ(std::strchr(message, '\n'), nullptr) << c.name;
        EXPECT_GT(std::strlen(message), 10u) << c.name;
    }
}

// The loader must judge an image by its fields, text and table only. The test overwrites the bytes
// from the end of the header up to the attribute, and those between the table's address word and
// the text, leaving the attribute, title and three words as written.
TEST(ImageLoader, AcceptsOtherWritersImagesThatKeepTheInvariants) {
    std::vector<uint8_t> f = test::imageFile("one\ntwo\n");
    // Another tool's banner, start code and stack contents, and bytes after the table.
    for (uint32_t o = 0x40; o < 0xF4D; ++o) f[o] = static_cast<uint8_t>(o * 7);
    for (uint32_t o = 0x111D; o < 0x16A8; ++o) f[o] = 0xCC;
    f.push_back(0xEE);
    auto image = std::make_unique<DocumentImage>();
    EXPECT_FALSE(image->load(f));
    EXPECT_EQ(image->lineCount(), 2);
    // The first line takes 5 bytes with its CR LF, so offset 5 is the start of the second.
    EXPECT_EQ(image->byteAt(5), 't');
}

TEST(Cp437Text, ConvertsUtf8AndNamesWhatItCannot) {
    const TextOptions keepTabs{CodePage(), 0, false};
    // Byte 0 is left out; each other byte goes to its character and must come back as the same
    // single byte.
    for (int b = 0x01; b < 0x100; ++b) {
        std::string glyph;
        appendUtf8(glyph, cp437ToUnicode(static_cast<uint8_t>(b)));
        const StoredText c = textToCodePage({reinterpret_cast<const uint8_t*>(glyph.data()), glyph.size()}, keepTabs);
        ASSERT_TRUE(c.problems.empty()) << b;
        // Control codes and the space both map back to themselves.
        EXPECT_EQ(c.bytes, std::vector<uint8_t>{static_cast<uint8_t>(b)}) << b;
    }
    struct Case {
        std::string input;
        // Both count from 1, and the column starts again on each line. The malformed flag tells
        // bytes that are not valid UTF-8 from a sound character the code page lacks.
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
        const StoredText r =
            textToCodePage({reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size()}, keepTabs);
        ASSERT_FALSE(r.problems.empty()) << c.input;
        // Only the first problem is compared, so a case may report further ones after it.
        EXPECT_EQ(r.problems[0].line, c.line) << c.input;
        EXPECT_EQ(r.problems[0].column, c.column) << c.input;
        EXPECT_EQ(r.problems[0].malformed, c.malformed) << c.input;
    }
}

// Gives a view without copying, so the string behind it must outlive the span.
std::span<const uint8_t> bytesOf(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Each code page's own letters go into bytes of that code page and come back
// as the same text.
TEST(CodePageText, EachCodePagesOwnTextComesBack) {
    for (const test::CodePageSample& sample : test::codePageSamples) {
        // The result is dereferenced at once, so each number in the sample table must be one that
        // CodePage::numbered knows.
        const CodePage page = *CodePage::numbered(sample.number);
        const StoredText stored = textToCodePage(bytesOf(sample.text), {page, 0, false});
        ASSERT_TRUE(stored.problems.empty())
            << sample.number << ": U+" << std::hex << static_cast<unsigned>(stored.problems[0].character);
        // Its letters are the code page's own bytes, not stand-ins.
        const size_t upper = static_cast<size_t>(
            std::count_if(stored.bytes.begin(), stored.bytes.end(), [](uint8_t b) { return b >= 0x80; }));
        EXPECT_GE(upper, 10u) << sample.number;
        // The image holds its lines ended CR LF.
        std::vector<uint8_t> lines;
        // The conversion leaves a bare LF at a line's end, so the CR is put in here. Reading back
        // must turn the pair into one LF again, or the comparison with the sample would fail.
        for (uint8_t b : stored.bytes) {
            if (b == '\n') lines.push_back('\r');
            lines.push_back(b);
        }
        EXPECT_EQ(storedToText(lines, page), sample.text) << sample.number;
        // Default options mean code page 437 with no nearest forms. Requiring a failure there
        // shows that each of the other samples really depends on its own page.
        if (page != CodePage()) {
            EXPECT_FALSE(textToCodePage(bytesOf(sample.text), {}).problems.empty())
                << sample.number << ": the sample is no text code page 437 could hold";
        }
    }
}

// Every byte read in a code page and written again in it is itself, but
// for those the code page's glyphs cannot tell apart: a byte it leaves
// unmapped shows as a blank, and a control byte whose glyph it also has
// from 0x80 up is written as that byte.
TEST(CodePageText, EveryByteComesBackButTheOnesTheCodePageCannotTell) {
    struct Case {
        int number;
        std::vector<std::pair<uint8_t, uint8_t>> changed;  // stored byte, byte written again
    };
    // In code page 850, for example, byte 0x15 has the same glyph as 0xF5 and is written again as
    // 0xF5. In 857 the unmapped 0xD5 comes back as a space. An empty list means that every byte
    // tried returns unchanged.
    const Case cases[] = {
        {437, {}},
        {737, {}},
        {775, {{0x14, 0xF4}, {0x15, 0xF5}}},
        {850, {{0x14, 0xF4}, {0x15, 0xF5}}},
        {852, {{0x15, 0xF5}}},
        {855, {{0x15, 0xFD}}},
        {857, {{0x14, 0xF4}, {0x15, 0xF5}, {0xD5, ' '}, {0xE7, ' '}, {0xF2, ' '}}},
        {860, {}},
        {861, {}},
        {862, {}},
        {863, {{0x14, 0x86}, {0x15, 0x8F}}},
        {865, {}},
        {866, {}},
        {869,
         {{0x15, 0xF5},
          {0x80, ' '},
          {0x81, ' '},
          {0x82, ' '},
          {0x83, ' '},
          {0x84, ' '},
          {0x85, ' '},
          {0x87, ' '},
          {0x93, ' '},
          {0x94, ' '}}},
    };
    // The same count as the sample table in code_page_samples.h, so a row dropped here does not go
    // unnoticed.
    static_assert(std::size(cases) == 14);
    for (const Case& c : cases) {
        const CodePage page = *CodePage::numbered(c.number);
        std::vector<uint8_t> all;
        for (int b = 1; b < 0x100; ++b)
            if (b != '\r' && b != '\n') all.push_back(static_cast<uint8_t>(b));
        const std::string text = storedToText(all, page);
        const StoredText again = textToCodePage(bytesOf(text), {page, 0, false});
        ASSERT_TRUE(again.problems.empty()) << c.number;
        // Equal lengths let the loop below compare position by position and keep its index within
        // both vectors.
        ASSERT_EQ(again.bytes.size(), all.size()) << c.number;
        std::vector<std::pair<uint8_t, uint8_t>> changed;
        for (size_t i = 0; i < all.size(); ++i)
            if (again.bytes[i] != all[i]) changed.emplace_back(all[i], again.bytes[i]);
        // The stored bytes were tried in rising order, so each expected list must be in that order
        // too.
        EXPECT_EQ(changed, c.changed) << c.number;
    }
}

// With --translit a character the code page lacks takes the nearest form
// that code page has: the same character may take another in another.
TEST(CodePageText, NearestFormsAreTheCodePagesOwn) {
    struct Case {
        int number;
        std::string_view input, written;  // written: the bytes read back in the code page
        size_t transliterated;
    };
    const Case cases[] = {
        {437, "\u201Cq\u201D it\u2019s\u2026 \u0141\u00F3d\u017A", "\"q\" it's... L\u00F3dz", 6},
        {866, "\u00ABПривет\u00BB \u2014 \u0456 \u0406 \u0491 \u0490", "\"Привет\" -- i I г Г", 7},
        {866, "caf\u00E9 \u00D7 \u2116", "cafe x \u2116", 2},
        {437, "caf\u00E9 \u2116", "caf\u00E9 No", 1},
        {852, "\u0218tiin\u021B\u0103", "\u015Etiin\u0163\u0103", 2},
        {437, "\u0218tiin\u021B\u0103", "Stiinta", 3},
        {737, "\u0390 \u00E9", "\u03CA e", 2},
        {869, "\u0390", "\u0390", 0},
        {862, "\u05E6\u05D4\u05F4\u05DC \u05D1\u05F3", "\u05E6\u05D4\"\u05DC \u05D1'", 2},
        {437, "\u2713 \u202F", "\u221A \u00A0", 2},
    };
    for (const Case& c : cases) {
        const CodePage page = *CodePage::numbered(c.number);
        const StoredText stored = textToCodePage(bytesOf(c.input), {page, 8, true});
        EXPECT_TRUE(stored.problems.empty()) << c.number << ": " << c.input;
        // The same letter has different bytes in different pages, so the result is compared as
        // text read back in the page it was written for.
        EXPECT_EQ(storedToText(stored.bytes, page), c.written) << c.number << ": " << c.input;
        EXPECT_EQ(stored.transliterated, c.transliterated) << c.number << ": " << c.input;
    }
    // A form the code page lacks in every way is no form: code page 850 has
    // no square root for a check mark, 437 no Cyrillic ghe for its upturned one.
    EXPECT_EQ(nearestForm(U'\u2713', *CodePage::numbered(850)), "");
    EXPECT_EQ(nearestForm(U'\u0491', CodePage()), "");
    // Asking for nearest forms does not hide a character that has none; it is still reported as a
    // problem.
    EXPECT_EQ(textToCodePage(bytesOf("\u2713"), {*CodePage::numbered(850), 8, true}).problems.size(), 1u);
    // A tab counts a nearest form's characters, not its bytes.
    EXPECT_EQ(storedToText(textToCodePage(bytesOf("\u0491\t|"), {*CodePage::numbered(866), 4, true}).bytes,
                           *CodePage::numbered(866)),
              "г   |");
}

}  // namespace
}  // namespace selfdoc
