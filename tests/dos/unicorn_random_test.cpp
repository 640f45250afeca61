// The random differential: generated documents (every kind of markup, long
// lines, labels, commands, cycles of commands meeting themselves) read with
// random keys (the viewer's keys, the prompts' editing keys, typed text,
// timed keys for auto-scroll) by both viewers, which must agree throughout.
//
// Each run takes a new seed from the clock; a failure prints it, with the
// document and keys that differ. SELFDOC_DOS_RANDOM_SEED=N runs from seed N
// (document k of a run has seed N + k, so N + k alone, with a count of 1,
// runs that document again), SELFDOC_DOS_RANDOM_DOCUMENTS=N runs N documents
// (208 by default, spread over the shards).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "dos/harness/differential.h"
#include "platform/pc_keyboard.h"
#include "support/fixtures.h"

namespace selfdoc::harness {
namespace {

namespace keys = test::keys;

// Shard p runs documents p, p + 16, p + 32 and so on, so 208 documents come to 13 a shard. The
// loop's step and the range of test parameters both use this constant; if they differed, documents
// would be left out or run twice.
constexpr int shards = 16;
// A budget that script() and typeAtPrompt() share. A burst of three keys is charged as one, so a
// script can hold somewhat more keys than this.
constexpr int keysPerDocument = 200;

// An unset or empty variable gives the fallback. Text that does not begin with a number reads as
// 0, and 0 documents means the loops run nothing.
uint64_t envNumber(const char* name, uint64_t otherwise) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != 0 ? std::strtoull(v, nullptr, 10) : otherwise;
}

uint64_t baseSeed() {
    // Static, so that the shards run in one process share one seed. The remainder keeps a seed
    // from the clock below a thousand million, short enough to type back; a seed from the
    // environment is taken whole.
    static const uint64_t seed =
        envNumber("SELFDOC_DOS_RANDOM_SEED",
                  static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) % 1'000'000'000);
    return seed;
}

// One engine makes the random choices of a document, so the order of the draws is part of what a
// seed means: a draw added or taken away changes what follows it, and an old seed then gives
// another document. The standard leaves the distribution's method to the library, so a seed may
// also differ between standard libraries.
class Dice {
public:
    explicit Dice(uint64_t seed) : rng_(seed) {}
    // n must be at least 1, as the distribution needs a range that is not empty.
    int upTo(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }  // 0..n-1
    bool percent(int p) { return upTo(100) < p; }
    // The vector must not be empty. The result refers into it, so a caller that builds its list in
    // place has to copy the element in the same statement. An element listed twice is twice as
    // likely.
    template <typename T>
    const T& pick(const std::vector<T>& v) {
        return v[static_cast<size_t>(upTo(static_cast<int>(v.size())))];
    }

private:
    std::mt19937_64 rng_;
};

// What a generated session is: the document, its title and colour, the
// machine, and the script with a readable account of it.
struct Session {
    std::string text;
    std::string title;
    uint8_t attr = 0x1F;
    uint8_t mode = videoMode::colour80;
    WriteFailure writeFailure = WriteFailure::AtClose;
    // Holds the keys, files and environment together; both viewers are compared from this one
    // set-up.
    ScriptedPc pc;
    std::string keys;  // the script, for the failure message
};

std::string word(Dice& d) {
    static const std::vector<std::string> words = {"the",  "viewer", "shows",  "a",    "Document",
                                                   "line", "NEEDLE", "needle", "text", "of",
                                                   "DOS",  "zz",     "x",      "menu", "page"};
    // The list shares "needle", "line", "zz" and "x" with the searches script() types, so that a
    // find can hit.
    if (d.percent(80)) return d.pick(words);
    std::string w;
    for (int n = 1 + d.upTo(8); n > 0; --n) {
        const int r = d.upTo(20);
        // Printable bytes, code page 437's upper half, and control glyphs (no CR, LF or tilde).
        uint8_t b = r < 15   ? static_cast<uint8_t>(0x20 + d.upTo(0x5E))
                    : r < 18 ? static_cast<uint8_t>(0x80 + d.upTo(0x80))
                             : static_cast<uint8_t>(1 + d.upTo(0x1F));
        // CR, LF and 1Ah can come from the control range, 01h to 1Fh. A line end here would split
        // the line being built, and 1Ah is DOS's end-of-file mark.
        if (b == '~' || b == 0x0D || b == 0x0A || b == 0x1A) b = '.';
        w += static_cast<char>(b);
    }
    return w;
}

// One construct of the markup, or text. Each document weights the kinds its own way.
std::string piece(Dice& d, int markup) {
    // markup is the percentage of pieces that are markup: 0 to 24 in most documents, 50 in the
    // very long ones.
    if (!d.percent(markup)) return (d.percent(70) ? " " : "") + word(d);
    // G, g and the colon are the characters just after F, f and 9, so some pairs are not
    // hexadecimal: 22 of the 25 characters are digits, and about 77 pairs in 100 have two.
    const std::string hexDigits = "0123456789ABCDEFabcdefGg:";
    switch (d.upTo(30)) {
    case 0:
    case 1:
    case 2:
    case 3:
        return std::string("~") + hexDigits[static_cast<size_t>(d.upTo(static_cast<int>(hexDigits.size())))] +
               hexDigits[static_cast<size_t>(d.upTo(static_cast<int>(hexDigits.size())))];
    case 4:
        return "~~";
    case 5:
        return "~{";
    case 6:
    case 7:
        return "~#" + std::to_string(d.upTo(10));
    case 8:
        return "~/O";
    case 9:
        return "~/N";
    case 10:
        // word() can yield a closing brace itself, 7Dh being the top of its plain range, so the
        // text between the braces may hold one too.
        return d.percent(80) ? "~/H{" + word(d) + " " + word(d) + "}" : "~/H";
    case 11:
        return d.percent(80) ? "~/F{" + word(d) + "=" + word(d) + "}" : "~/F";
    case 12:
        return d.percent(30) ? "~/P" : "~/R";
    case 13:
        return d.percent(15) ? "~/W" : "~/N";
    case 14:
        // A rare command gives way to a common one: this case yields ~/Q about once in 750 marked
        // pieces (1 in 30, then 4 in 100). The random letter further down can yield it as well.
        return d.percent(4) ? "~/Q" : "~/O";
    case 15:
    case 16:
        return "~/" + std::to_string(d.upTo(10));
    case 17:
        return "~/D";
    case 18:
        return "~/U";
    case 19:
        return d.percent(30) ? "~/T" : "~/Z";
    case 20:
        return "~/S";
    case 21:
        return "~/B";
    case 22:
        return "~/{" + (d.percent(10) ? std::string() : word(d)) + "}";
    case 23:
        switch (d.upTo(6)) {
        case 0:
            return "~/X";
        case 1:
            return "~/X{dir /w}";
        case 2:
            // The literal is split because a hexadecimal escape takes as many digits as follow:
            // joined to the b, it would be the single byte 1Bh instead of 01h and a letter.
            return "~/X{echo a\x01"
                   "b}";
        case 3:
            // 120 to 129 letters, around the limit of a DOS command tail, which has 127 bytes with
            // its closing CR.
            return "~/X{" + std::string(120 + static_cast<size_t>(d.upTo(10)), 'c') + "}";
        case 4:
            return "~/X{}";
        default:
            return "~/X{echo " + word(d) + "}";
        }
    case 24:
        return std::string("~") + static_cast<char>(0x21 + d.upTo(0x5D));
    case 25:
        return std::string("~/") + static_cast<char>('A' + d.upTo(26));
    case 26:
        return "\r";  // a CR inside the line ends its drawing there
    case 27:
        // The next piece follows directly and may complete the markup: "~/" before the word "DOS"
        // gives ~/D.
        return d.pick(std::vector<std::string>{"~", "~/", "~#"});  // cut short, at a line's end too
    default:
        return " " + word(d);
    }
}

std::string line(Dice& d, int markup) {
    std::string l;
    const int kind = d.upTo(100);
    // A least length, since pieces are added whole until it is reached. Of 100 lines, 8 are empty,
    // 72 aim at 10 to 59 bytes, 15 at 80 to 199 and 5 at 1000 to 1599.
    const size_t length = kind < 8    ? 0
                          : kind < 80 ? 10 + static_cast<size_t>(d.upTo(50))
                          : kind < 95 ? 80 + static_cast<size_t>(d.upTo(120))
                                      : 1000 + static_cast<size_t>(d.upTo(600));  // past the sideways cap
    while (l.size() < length) l += piece(d, markup);
    return l;
}

std::string document(Dice& d) {
    const int markup = d.upTo(25);
    const int shape = d.upTo(10);
    // One shape in ten has 1 to 24 lines and two have 20 to 29, close to the height of a 25-row
    // screen; the others have up to 400.
    const int lines = shape == 0 ? 1 + d.upTo(24) : shape < 3 ? 20 + d.upTo(10) : 1 + d.upTo(400);
    std::string text;
    if (d.percent(30)) text += "~" + std::string(d.pick(std::vector<std::string>{"4E", "1F", "70", "2A", "07", "9C"}));
    if (shape == 9 && d.percent(30)) {
        // More than 9,999 lines, mostly empty: the counters show their last four digits.
        for (int i = 10'000 + d.upTo(400); i > 0; --i) text += (d.percent(5) ? piece(d, 50) : std::string()) + "\n";
        return text;
    }
    for (int i = 0; i < lines; ++i) {
        // Cycles: commands that meet themselves, labels that send each other back.
        if (d.percent(2)) {
            const int n = 1 + d.upTo(40);
            // Both counters advance, so the run counts towards the document's lines: with 10 lines
            // wanted and i at 8, a run of 5 stops after 2. An ordinary line still follows it.
            for (int k = 0; k < n && i < lines; ++k, ++i) text += "~/D " + std::to_string(k) + "\n";
        }
        if (d.percent(1)) text += "~#1~/2 one\n~#2~/1 two\n";
        text += line(d, markup);
        text += d.percent(3) ? "\r\n" : "\n";
        // Tested after a whole line, so the text can pass the limit by its last line.
        if (text.size() > 40'000) break;
    }
    // After a CR LF this takes the LF alone and leaves a CR as the last byte.
    if (d.percent(10) && !text.empty()) text.pop_back();  // no line end after the last line
    return text;
}

KeyEvent letterKey(char c) { return keyForByte(static_cast<uint8_t>(c)); }

// Typed into a prompt: text and the field editor's keys, then Enter or Esc.
void typeAtPrompt(Dice& d, Session& s, const std::string& text, int& left) {
    static const std::vector<KeyEvent> editing = {keys::left,      keys::right, keys::home,   keys::end,
                                                  keys::backspace, keys::del,   keys::insert, keys::tab};
    for (char c : text) {
        // The budget is charged before the key is pushed. When it runs out the prompt stays open,
        // with neither Enter nor Esc, and script() ends as well, since left is then below zero.
        if (left-- <= 0) return;
        // The editing keys fall between the letters, so the field need not end up holding the text
        // given.
        if (d.percent(15)) {
            s.pc.pushKey(d.pick(editing));
            s.keys += " edit";
            if (left-- <= 0) return;
        }
        s.pc.pushKey(letterKey(c));
        s.keys += std::string(" '") + c + "'";
    }
    if (left-- <= 0) return;
    const bool esc = d.percent(15);
    s.pc.pushKey(esc ? keys::esc : keys::enter);
    s.keys += esc ? " Esc" : " Enter";
}

void script(Dice& d, Session& s) {
    static const std::vector<KeyEvent> moves = {keys::up,  keys::down, keys::pageUp, keys::pageDown, keys::home,
                                                keys::end, keys::left, keys::right,  keys::down,     keys::pageDown};
    // FULL.TXT and RO.TXT must match the names makeSession() sets to fail. With so few names, a
    // script can write to the same file again.
    static const std::vector<std::string> names = {"A.TXT", "B.TXT", "FULL.TXT", "RO.TXT", "", "LPT1", "NO\\DIR\\X"};
    static const std::vector<std::string> searches = {"needle", "line",       "zz",  "NEEDLE page",
                                                      "q",      "the viewer", "~#1", "x"};
    // Runs on through the whole script and is not reset for a new scroll, so the times given to
    // pushKeyAt() keep rising.
    uint32_t clock = 0;
    int left = keysPerDocument;
    while (left > 0) {
        const int r = d.upTo(100);
        if (r < 45) {
            const KeyEvent k = d.pick(moves);
            s.pc.pushKey(k);
            s.keys += " move" + std::to_string(k.scanCode);
            --left;
        } else if (r < 55) {
            const int n = 1 + d.upTo(10);
            s.pc.pushKey(keys::function(n));
            s.keys += " F" + std::to_string(n);
            --left;
        } else if (r < 62) {
            s.pc.pushKey(keys::keyF);
            s.keys += " F=find";
            --left;
            typeAtPrompt(d, s, d.pick(searches), left);
        } else if (r < 67) {
            s.pc.pushKey(keys::keyN);
            s.keys += " N=line";
            --left;
            // The number is below 300 in 80 cases of 100, below 10,000 in 16 and below 100,000 in
            // 4, so it often lies past the document's end.
            typeAtPrompt(d, s, std::to_string(d.upTo(d.percent(80) ? 300 : d.percent(80) ? 10000 : 100000)), left);
        } else if (r < 70) {
            s.pc.pushKey(keys::keyT);
            s.keys += " T=write";
            --left;
            typeAtPrompt(d, s, d.pick(names), left);
        } else if (r < 76) {
            // Auto-scroll, and what the reader presses while it runs.
            const KeyEvent start = d.pick(std::vector<KeyEvent>{keys::ctrlS, keys::altS, keys::keyU});
            s.pc.pushKey(start);
            s.keys += " scroll";
            --left;
            for (int n = 1 + d.upTo(30); n > 0 && left > 0; --n, --left) {
                clock += static_cast<uint32_t>(1 + d.upTo(60));
                const KeyEvent k = d.pick(std::vector<KeyEvent>{keys::insert, keys::del, keys::space, keys::space,
                                                                keys::down, keys::keyX, keys::insert});
                s.pc.pushKeyAt(clock, k);
                s.keys += " @" + std::to_string(clock) + ":" + std::to_string(k.scanCode);
            }
        } else if (r < 82) {
            s.pc.pushKey(keys::plainS);
            s.keys += " S";
            --left;
        } else if (r < 86) {
            s.pc.pushKey(letterKey('c'));
            s.keys += " C";
            --left;
        } else if (r < 88) {
            // A paste: keys typed together, which a flush finds waiting.
            s.pc.pushBurst({keys::down, letterKey('y'), keys::pageDown});
            s.keys += " burst";
            --left;
        } else {
            // Keys without a meaning to the viewer, and the answer to "Press any key".
            const KeyEvent k = d.pick(std::vector<KeyEvent>{letterKey('x'), letterKey('y'), keys::space, keys::enter,
                                                            keys::tab, KeyEvent{0x57, 0}, letterKey('S')});
            s.pc.pushKey(k);
            s.keys += " key" + std::to_string(k.scanCode);
            --left;
        }
    }
}

void makeSession(uint64_t seed, Session& s) {
    Dice d(seed);
    s.text = document(d);
    // The plain title is 0 to 80 letters long, so an empty one occurs too.
    s.title = d.percent(80) ? word(d) + " " + word(d) : std::string(static_cast<size_t>(d.upTo(81)), 'T');
    s.attr = d.pick(std::vector<uint8_t>{0x1F, 0x07, 0x4E, 0x70, 0x9F});
    const int m = d.upTo(20);
    s.mode = m < 13 ? videoMode::colour80 : m < 16 ? videoMode::mono80 : m < 19 ? videoMode::grey80 : videoMode::text40;
    s.writeFailure = d.percent(50) ? WriteFailure::AtClose : WriteFailure::ShortCount;
    // Replaces the whole machine, so the environment, files and keys have to be set after it.
    s.pc = ScriptedPc(s.mode);
    // The lengths are given because the strings hold zero bytes, at which a plain literal would be
    // cut. Change a string and its count must change with it, including the zero after each
    // variable and the one that ends the list.
    static const std::vector<std::string> environments = {
        std::string("PATH=C:\\DOS\0COMSPEC=C:\\COMMAND.COM\0\0", 37),
        std::string("COMSPEC=C:\\4DOS.COM\0PROMPT=$P$G\0\0", 33),
        std::string("PATH=C:\\\0\0", 10),
        std::string("comspec=low\0\0", 13),
        std::string(250, 'E') + std::string("=\0COMSPEC=FAR\0\0", 15),
    };
    const std::string& env = d.pick(environments);
    s.pc.setEnvironment(std::vector<uint8_t>(env.begin(), env.end()));
    s.pc.failWrites("FULL.TXT");
    s.pc.refuseCreate("RO.TXT");
    s.pc.files()["RO.TXT"] = std::vector<uint8_t>(300, 'o');
    if (d.percent(30))
        s.pc.onExecute([](ScriptedPc& pc) {
            // The dollar sign ends the string, as in DOS's print-string service.
            static constexpr uint8_t output[] = "Volume in drive C has no label\r\n$";
            pc.printString(output);
        });
    script(d, s);
}

// A few lines of the document, for the failure message.
std::string excerpt(const std::string& text) {
    std::string out;
    for (char c : text.substr(0, 1200)) {
        // Unsigned first: where char is signed, bytes from 80h up would be negative and print as
        // more than two digits.
        const auto b = static_cast<uint8_t>(c);
        if (b == '\n')
            out += "\n    ";
        else if (b >= 0x20 && b < 0x7F)
            out += c;
        else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", b);
            out += esc;
        }
    }
    return out + (text.size() > 1200 ? " ..." : "");
}

class RandomDifferential : public testing::TestWithParam<int> {};

TEST_P(RandomDifferential, BothViewersAgreeOnRandomDocumentsAndKeys) {
    const uint64_t count = envNumber("SELFDOC_DOS_RANDOM_DOCUMENTS", 208);
    const uint64_t base = baseSeed();
    int failures = 0;
    // A shard gives up after three failures. With a count of 1, shard 0 alone has a document, and
    // the others pass with nothing to do.
    for (uint64_t k = static_cast<uint64_t>(GetParam()); k < count && failures < 3; k += shards) {
        auto s = std::make_unique<Session>();
        makeSession(base + k, *s);
        const std::vector<uint8_t> file = withBlockUnderTest(test::imageFile(s->text, s->title, s->attr));
        if (!carriesViewerBlock(file)) GTEST_SKIP() << "the images carry the old start code, not the DOS viewer block";
        DosMachineOptions options;
        options.writeFailure = s->writeFailure;
        const Verdict v = compareViewers(file, s->pc, options);
        if (std::getenv("SELFDOC_DOS_RANDOM_STATS") != nullptr)
            std::printf("document %llu: %s, %zu calls, %llu instructions, C++ %.3f s, block %.3f s\n",
                        static_cast<unsigned long long>(base + k), v.agree ? "agree" : "differ", v.calls,
                        static_cast<unsigned long long>(v.run.instructions), v.cppSeconds, v.blockSeconds);
        if (v.agree) continue;
        ++failures;
        // Records the failure and goes on to the next document. The seed printed is base + k,
        // which becomes document 0 of the new run.
        ADD_FAILURE() << "Document " << k << " of seed " << base
                      << ": run it again with SELFDOC_DOS_RANDOM_SEED=" << base + k
                      << " SELFDOC_DOS_RANDOM_DOCUMENTS=1\n"
                      << "  mode " << int(s->mode) << ", attribute " << int(s->attr) << ", failed writes told "
                      << (s->writeFailure == WriteFailure::AtClose ? "at the close" : "by a short count")
                      << "\n  keys:" << s->keys << "\n  document:\n    " << excerpt(s->text) << "\n"
                      << v.report;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomDifferential, testing::Range(0, shards));

}  // namespace
}  // namespace selfdoc::harness
