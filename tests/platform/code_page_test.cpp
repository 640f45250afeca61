// The code pages' charts against iconv's, and the guess of a text's code
// page on samples in the languages each was made for.
#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/code_page_guess.h"
#include "platform/cp437.h"

namespace selfdoc {
namespace {

// What iconv makes of one byte in IBMnnn (CP737: glibc's name for it), if
// anything.
std::optional<char32_t> iconvGlyph(int page, uint8_t byte) {
    const std::string name = page == 737 ? "CP737" : "IBM" + std::to_string(page);
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) ADD_FAILURE() << "iconv knows no " << name;
    char in[1] = {static_cast<char>(byte)};
    // Room for two UTF-32 units, so that a byte turned into more than one character would show in
    // the space left over.
    unsigned char out[8] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = sizeof out;
    const size_t done = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // Accepts exactly one character: iconv counts ol down from 8, and one four-byte unit leaves 4.
    // An error, or any other count, is reported as no mapping.
    if (done == static_cast<size_t>(-1) || ol != sizeof out - 4) return std::nullopt;
    // The LE form has a fixed byte order and no byte order mark, so the lowest byte comes first:
    // 50 25 00 00 gives U+2550.
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

// Walks all 256 bytes of each page, using iconv as the independent reference for the upper half
// only. Both directions are checked, byte to glyph and glyph back to byte.
TEST(CodePages, EveryUpperByteIsIconvsAndTheRestArePcGlyphs) {
    // The bytes iconv maps to nothing; the fonts draw them blank.
    const std::map<int, std::set<int>> unmapped = {
        {857, {0xD5, 0xE7, 0xF2}},
        {869, {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x87, 0x93, 0x94}},
    };
    std::set<int> numbers;
    for (CodePage page : CodePage::all()) {
        numbers.insert(page.number());
        std::set<int> none;
        std::set<char32_t> seen;
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<uint8_t>(b);
            const char32_t glyph = page.glyph(byte);
            const char a = page.ascii(byte);
            EXPECT_TRUE(a >= 0x20 && a < 0x7F) << page.number() << " " << b;
            if (b < 0x80) {
                // The lower half is compared with the default page and not with iconv, which gives
                // control characters for bytes below 0x20 where the charts hold drawn glyphs.
                EXPECT_EQ(glyph, CodePage().glyph(byte)) << page.number() << " " << b;
                continue;
            }
            const std::optional<char32_t> want = iconvGlyph(page.number(), byte);
            if (!want) {
                none.insert(b);
                EXPECT_EQ(glyph, U' ') << page.number() << " " << b;
                // The blank of an unmapped byte must not be found in reverse, or a space could be
                // encoded as, say, 0xD5 in page 857 instead of 0x20.
                EXPECT_FALSE(page.upperByteFor(U' '));
                continue;
            }
            EXPECT_EQ(static_cast<uint32_t>(glyph), static_cast<uint32_t>(*want)) << page.number() << " " << b;
            // Glyphs must be unique within the upper half, because upperByteFor can return just
            // one byte for each and the round trip below would fail for the other.
            EXPECT_TRUE(seen.insert(glyph).second) << page.number() << " draws " << uint32_t(glyph) << " twice";
            EXPECT_EQ(page.upperByteFor(glyph), byte) << page.number() << " " << b;
        }
        const auto it = unmapped.find(page.number());
        // Compared as whole sets, so both a new gap and a filled one fail. A page without an entry
        // in the map must have no gaps.
        EXPECT_EQ(none, it == unmapped.end() ? std::set<int>{} : it->second) << page.number();
        EXPECT_EQ(CodePage::numbered(page.number()), page);
    }
    // A page added to CodePage::all() must be added here as well, and to the map above if iconv
    // leaves some of its bytes unmapped.
    EXPECT_EQ(numbers, (std::set<int>{437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869}));
    EXPECT_EQ(CodePage::all().front(), CodePage());
    EXPECT_FALSE(CodePage::numbered(1252));
    EXPECT_EQ(codePageName(*CodePage::numbered(866)), "code page 866 (Cyrillic)");
}

// The text in a code page, every character of it there.
std::vector<uint8_t> encoded(std::string_view utf8, CodePage page) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        // The lead byte gives the sequence length; the input has to be well-formed UTF-8, as
        // nothing here checks it.
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes.
        // For D0 9F, 0x10 is shifted left by 6 and joined with 0x1F, giving U+041F.
        char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
        for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        i += n;
        // ASCII is stored as it is, so the CR LF pairs in the box drawing sample remain line ends.
        if (c < 0x80) {
            out.push_back(static_cast<uint8_t>(c));
            continue;
        }
        std::optional<uint8_t> byte = page.upperByteFor(c);
        // Characters not in the upper half may still be among the glyphs drawn for bytes 0x01 to
        // 0x1F.
        for (int low = 1; low < 0x20 && !byte; ++low)
            if (page.glyph(static_cast<uint8_t>(low)) == c) byte = static_cast<uint8_t>(low);
        if (!byte) ADD_FAILURE() << "code page " << page.number() << " has no U+" << std::hex << uint32_t(c);
        // The question mark keeps one byte per character after a reported failure, so the rest of
        // the text is still encoded.
        out.push_back(byte.value_or('?'));
    }
    return out;
}

std::string decoded(std::span<const uint8_t> bytes, CodePage page) {
    std::string out;
    for (uint8_t b : bytes) appendGlyph(out, b, page);
    return out;
}

TEST(CodePageGuess, ReadsEachLanguageAsWritten) {
    struct Sample {
        const char* language;
        int page;
        const char* text;
    };
    // Each text may use only characters its page has, or encoded() reports a failure. That is why
    // the Ukrainian one writes a Latin i: page 866 has no Cyrillic letter of that shape.
    const Sample samples[] = {
        {"English", 437, "The viewer shows one screen at a time. Press F1 for the keys, Esc to leave."},
        {"French", 437,
         "Le lecteur montre le document page après page; appuyez sur Échap pour quitter. Où est la fenêtre ?"},
        {"German", 437, "Drücken Sie die Taste für die nächste Seite. Die Größe des Fensters ändert sich nicht."},
        {"Russian", 866,
         "Этот документ показывает себя сам. Нажмите клавишу, чтобы перейти на следующую страницу. "
         "Программа написана для старых компьютеров."},
        {"Ukrainian", 866,
         "Цей документ показує себе сам. Натиснiть клавiшу, щоб перейти на наступну сторiнку. "
         "Програма написана для старих комп'ютерiв."},
        {"Polish", 852,
         "Ten dokument pokazuje się sam. Naciśnij klawisz, aby przejść do następnej strony. "
         "Źródło programu jest dołączone, a każdy może je przeczytać."},
        {"Czech", 852,
         "Tento dokument se zobrazí sám. Stiskněte klávesu a přejděte na další stránku. "
         "Program byl napsán pro staré počítače, které měly jen textovou obrazovku."},
        {"Hungarian", 852,
         "Ez a dokumentum önmagát jeleníti meg. Nyomjon meg egy billentyűt a következő oldalhoz. "
         "A program régi számítógépekre készült, ő is ezt használta."},
        {"Greek", 737,
         "Αυτό το έγγραφο εμφανίζει τον εαυτό του. Πατήστε ένα πλήκτρο για την επόμενη σελίδα. "
         "Το πρόγραμμα γράφτηκε για παλιούς υπολογιστές."},
        {"Hebrew", 862, "המסמך הזה מציג את עצמו. לחץ על מקש כדי לעבור לדף הבא. התוכנית נכתבה עבור מחשבים ישנים."},
        {"Turkish", 857,
         "Bu belge kendini gösterir. Sonraki sayfaya geçmek için bir tuşa basın. "
         "Program eski bilgisayarlar için yazıldı ve ışık gibi hızlı çalışır."},
        {"Danish", 865,
         "Dette dokument viser sig selv. Tryk på en tast for at gå til næste side. "
         "Programmet blev skrevet til gamle computere, og det kører på én skærm ad gangen med søgning."},
        {"Icelandic", 861,
         "Þetta skjal sýnir sig sjálft. Ýttu á takka til að fara á næstu síðu. "
         "Forritið var skrifað fyrir gamlar tölvur og það keyrir á einum skjá í einu."},
        {"Serbian", 855,
         "Овај документ приказује сам себе. Притисните тастер да пређете на следећу страницу. "
         "Програм је написан за старе рачунаре, њихове љубитеље и џепне књиге."},
        {"Box drawing", 437,
         "╔══════════╗\r\n║ Contents ║\r\n╟──────────╢\r\n║ ■ Intro  ║\r\n╚══════════╝\r\n░░▒▒▓▓██"},
    };
    for (const Sample& s : samples) {
        const CodePage page = *CodePage::numbered(s.page);
        const std::vector<uint8_t> bytes = encoded(s.text, page);
        // The guess gets the bytes alone, with no hint of the language or page.
        const CodePage guess = guessCodePage(bytes);
        // Right is a reading of the sample as it was written.
        EXPECT_EQ(decoded(bytes, guess), decoded(bytes, page)) << s.language << ": " << guess.number();
        // Stricter than the comparison above, which passes for any page that reads these bytes
        // alike. The English sample is plain ASCII, so only this line requires 437 for it. Pages
        // 865 and 437 agree on the Danish å, æ and é but not on ø, 0x9B, which 437 reads as a cent
        // sign.
        EXPECT_EQ(guess.number(), s.page) << s.language;
    }
}

TEST(CodePageGuess, TheTourStaysPc) {
    std::ifstream in(SELFDOC_SOURCE_DIR "/examples/tour.txt", std::ios::binary);
    const std::string utf8{std::istreambuf_iterator<char>(in), {}};
    // A file that could not be opened also reads as empty, and the guess would then say nothing
    // about the tour.
    ASSERT_FALSE(utf8.empty());
    // Encoding in the default page also requires that page to have every character of the tour.
    EXPECT_EQ(guessCodePage(encoded(utf8, CodePage())).number(), 437);
}

}  // namespace
}  // namespace selfdoc
