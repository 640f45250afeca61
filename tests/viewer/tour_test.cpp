// The tour (examples/tour.txt) as a reader meets it: its contents are a menu
// that offers what works there, the title bar names the section at the top
// of the window whichever way the reader came, Right only ever looks
// sideways, and every footer the tour writes ends cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export/document_check.h"
#include "export/document_info.h"
#include "image/cp437_text.h"
#include "markup/markup_scanner.h"
#include "support/fixtures.h"

namespace selfdoc {
namespace {

using test::ScriptedViewer;
namespace keys = test::keys;

std::string tourText() {
    std::ifstream f(SELFDOC_TOUR_TEXT, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    const std::string utf8 = s.str();
    // As selfdoc-make converts it.
    const StoredText c = textToCodePage({reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()}, {});
    EXPECT_TRUE(c.problems.empty()) << "line " << c.problems[0].line << ", column " << c.problems[0].column;
    return std::string(c.bytes.begin(), c.bytes.end());
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first);
}

std::string rowText(const TextScreen& screen, int row, int from = 0, int to = screenColumns) {
    std::string s;
    for (int c = from; c < to; ++c) s += static_cast<char>(screen.at(row, c).character);
    return s;
}

// The tour as its text lays it out. Each section begins on the line that
// starts with its label (~#1 ... ~#9, ~#0) and is named by the first title
// (~/H{...}) set in it; the lines before the first section are the contents.
struct Section {
    int first = 0, last = 0;  // lines, from 0
    int key = 0;              // the function key, 0 for the contents
    std::string title;
};

struct Tour {
    std::string text;
    std::unique_ptr<DocumentImage> image;
    std::vector<Section> sections;  // the contents first
    std::vector<CommandPlace> commands;

    [[nodiscard]] const Section& holding(int line) const {
        for (const Section& s : sections)
            if (line >= s.first && line <= s.last) return s;
        return sections.back();
    }
    // The section of a function key (the contents when there is none: the
    // tests that look for one then fail on what they find there).
    [[nodiscard]] const Section& keyed(int key) const {
        const auto found =
            std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return s.key == key; });
        return found == sections.end() ? sections.front() : *found;
    }
    [[nodiscard]] int lines() const { return image->lineCount(); }
    // Whether the window from this top line shows a line that runs a command
    // (the viewer then runs it and goes to the top: no page rests there).
    [[nodiscard]] bool showsACommand(int top) const {
        return std::any_of(commands.begin(), commands.end(), [&](const CommandPlace& c) {
            return c.runsAProgram() && c.line - 1 >= top && c.line - 1 < top + windowRows;
        });
    }
};

const Tour& tour() {
    static const Tour made = [] {
        Tour t;
        t.text = tourText();
        t.image = test::makeImage(t.text, "A tour of selfdoc");
        t.commands = findCommands(*t.image);
        std::vector<Section> found{Section{}};
        for (int line = 0; line < t.image->lineCount(); ++line) {
            const uint32_t at = t.image->lineStart(line);
            const uint8_t name = t.image->byteAt(at + 2);
            if (t.image->byteAt(at) == '~' && t.image->byteAt(at + 1) == '#' && name >= '0' && name <= '9') {
                found.back().last = line - 1;
                found.push_back(Section{line, 0, name == '0' ? 10 : name - '0', ""});
            }
        }
        found.back().last = t.image->lineCount() - 1;
        for (Section& s : found)
            for (const CommandPlace& c : t.commands)
                if (c.letter == 'H' && c.line - 1 >= s.first && c.line - 1 <= s.last) {
                    s.title = trimmed(std::string(c.text.begin(), c.text.end()));
                    break;
                }
        t.sections = std::move(found);
        return t;
    }();
    return made;
}

const std::string menuFooter = "Esc=Quit,F1-F10=Sections";

// "F3" for 3.
std::string keyName(int k) {
    std::string s = std::to_string(k);
    s.insert(s.begin(), 'F');
    return s;
}

void pushNumber(ScriptedViewer& v, int line) {
    v.pc->pushKey(keys::keyN);
    v.type(std::to_string(line));
    v.pc->pushKey(keys::enter);
}

TEST(Tour, TheContentsAreAMenuThatOffersOnlyTheKeysThatWorkThere) {
    ScriptedViewer v(tour().text);
    int16_t shownAt = -1;
    v.pushCppAction([&](ScriptedPc&) { shownAt = v.viewer->state.topLine; });
    for (KeyEvent k : {keys::pageDown, keys::down, keys::end, keys::right, keys::keyF, keys::keyN})
        v.pc->pushKey(k);  // none of them is taken in menu mode
    v.run();
    EXPECT_TRUE(v.viewer->state.menuMode);
    EXPECT_EQ(v.viewer->state.topLine, shownAt);
    EXPECT_EQ(v.viewer->state.hOffset, 0);
    EXPECT_EQ(trimmed(v.row(24).substr(0, statusHelpWidth)), menuFooter);
    EXPECT_EQ(trimmed(v.row(0)), "A tour of selfdoc");
    // The page begins with the line that makes it a menu: what stands above
    // it is for the tour's editors.
    const auto menu = std::find_if(tour().commands.begin(), tour().commands.end(),
                                   [](const CommandPlace& c) { return c.letter == 'P'; });
    ASSERT_NE(menu, tour().commands.end());
    EXPECT_EQ(shownAt, menu->line - 1);
}

// A look at the viewer after the keys pushed before it, named by what led
// there. It presses a key without a meaning first: that stops a scroll the
// section on scrolling started (the scripted PC types no key to a scroll
// while a look waits), and goes on after a command.
using Look = std::function<void(const std::string& what)>;

// Whatever brought the view to where it rests, the title bar names the
// section of the window's top line, and the footer is the menu's on the
// contents and the sections' one everywhere else.
TEST(Tour, TheTitleBarNamesTheSectionAtTheTopHoweverTheReaderCameThere) {
    const Tour& t = tour();
    const std::string sectionsFooter = [&] {
        for (const CommandPlace& c : t.commands)
            if (c.letter == 'F' && std::string(c.text.begin(), c.text.end()) != menuFooter)
                return std::string(c.text.begin(), c.text.end());
        return std::string();
    }();
    ASSERT_FALSE(sectionsFooter.empty());
    ASSERT_EQ(t.sections.size(), 11u) << "the contents and ten sections";
    const KeyEvent keyC{0x2E, 'c'};

    struct Script {
        const char* name;
        std::function<void(ScriptedViewer&, const Look&)> keys;
    };
    const Script scripts[] = {
        {"each function key from the contents",
         [](ScriptedViewer& v, const Look& look) {
             for (int k = 1; k <= 10; ++k) {
                 v.pc->pushKey(keys::f(k));
                 look(keyName(k));
                 v.pc->pushKey(keys::home);
                 look("Home");
             }
         }},
        {"function keys from the sections, back and forth",
         [](ScriptedViewer& v, const Look& look) {
             for (int k : {10, 1, 9, 2, 8, 3, 7, 4, 6, 5, 5, 1, 10}) {
                 v.pc->pushKey(keys::f(k));
                 look(keyName(k));
             }
         }},
        {"N with every line of the tour",
         [&](ScriptedViewer& v, const Look& look) {
             for (int line = 1; line <= t.lines(); ++line) {
                 v.pc->pushKey(keys::f(1));  // out of the contents' menu mode, where N is not taken
                 pushNumber(v, line);
                 look("N " + std::to_string(line));
             }
         }},
        {"PgDn from the first section to the end, and PgUp back",
         [&](ScriptedViewer& v, const Look& look) {
             v.pc->pushKey(keys::f(1));
             for (int k = 1; k <= t.lines() / windowRows + 2; ++k) {
                 v.pc->pushKey(keys::pageDown);
                 look("PgDn " + std::to_string(k));
             }
             v.pc->pushKey(keys::f(10));
             v.pc->pushKey(keys::end);
             look("End");
             for (int k = 1; k <= t.lines() / windowRows + 2; ++k) {
                 v.pc->pushKey(keys::pageUp);
                 look("PgUp " + std::to_string(k));
             }
         }},
        {"Down through the whole tour, and Up back",
         [&](ScriptedViewer& v, const Look& look) {
             v.pc->pushKey(keys::f(1));
             for (int k = 1; k <= t.lines(); ++k) {
                 v.pc->pushKey(keys::down);
                 look("Down " + std::to_string(k));
             }
             v.pc->pushKey(keys::f(10));
             v.pc->pushKey(keys::end);
             for (int k = 1; k <= t.lines(); ++k) {
                 v.pc->pushKey(keys::up);
                 look("Up " + std::to_string(k));
             }
         }},
        {"searches, each continued",
         [&](ScriptedViewer& v, const Look& look) {
             v.pc->pushKey(keys::f(5));
             for (const char* word : {"needle", "haystack", "ticks", "column", "glyphs", "title", "DOS"}) {
                 v.pc->pushKey(keys::keyF);
                 v.pc->pushKey(keys::home);  // empties the field of the last answer
                 v.type(std::string(word) + "\r");
                 look(std::string("F ") + word);
                 for (int k = 0; k < 4; ++k) {
                     v.pc->pushKey(keyC);
                     look(std::string("C after F ") + word);
                 }
             }
         }},
        {"scrolling by itself from each section, forward and backward",
         [](ScriptedViewer& v, const Look& look) {
             uint32_t at = 0;
             for (int k = 1; k <= 10; ++k)
                 for (KeyEvent scroll : {keys::ctrlS, keys::keyU}) {
                     v.pc->pushKey(keys::f(k));
                     v.pc->pushKey(scroll);
                     at += 8 * 30;  // some 30 lines on, into the next section or the one before
                     v.pc->pushKeyAt(at, keys::keyX);
                     look(keyName(k) + (scroll.character == 'u' ? ", U" : ", Ctrl+S") + ", stopped at tick " +
                          std::to_string(at));
                 }
         }},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        ScriptedViewer v(t.text);
        std::vector<std::string> failures;
        int looked = 0;
        const Look look = [&](const std::string& what) {
            v.pc->pushKey(keys::keyX);
            v.pushCppAction([&, what](ScriptedPc& pc) {
                ++looked;
                const ViewerState& st = v.viewer->state;
                const Section& shown = t.holding(st.topLine);
                const std::string title = trimmed(rowText(pc.screen(), 0));
                const std::string footer = trimmed(rowText(pc.screen(), statusRow, 0, statusHelpWidth));
                const std::string at = what + ", line " + std::to_string(st.topLine + 1) + " at the top: ";
                if (title != shown.title)
                    failures.push_back(at + "the title \"" + title + "\" in \"" + shown.title + "\"");
                if (st.menuMode != (shown.key == 0))
                    failures.push_back(at +
                                       (st.menuMode ? "menu mode in a section" : "the contents without menu mode"));
                if (footer != (st.menuMode ? menuFooter : sectionsFooter))
                    failures.push_back(at + "the footer \"" + footer + "\"");
            });
        };
        s.keys(v, look);
        v.run();
        EXPECT_GT(looked, 0);
        for (size_t k = 0; k < failures.size() && k < 10; ++k) ADD_FAILURE() << failures[k];
        EXPECT_LE(failures.size(), 10u) << "and " << failures.size() - 10 << " more";
    }
}

// A function key opens its section exactly as any other way there shows it:
// what the contents' keys go through on the way leaves no trace.
TEST(Tour, EachFunctionKeyOpensItsSectionAsItStands) {
    const Tour& t = tour();
    for (int k = 1; k <= 10; ++k) {
        SCOPED_TRACE(keyName(k));
        ScriptedViewer jumped(t.text);
        jumped.pc->pushKey(keys::f(k));
        jumped.run();
        ScriptedViewer numbered(t.text);
        numbered.pc->pushKey(keys::f(k == 1 ? 2 : 1));
        pushNumber(numbered, t.keyed(k).first + 1);
        numbered.pc->pushKey(keys::keyX);  // stops the section on scrolling, does nothing elsewhere
        numbered.run();
        if (k == 9) continue;  // it scrolls by itself at once (below)
        EXPECT_EQ(jumped.viewer->state.topLine, t.keyed(k).first);
        for (int r = 0; r < screenRows; ++r) {
            EXPECT_EQ(jumped.row(r), numbered.row(r)) << "row " << r;
            EXPECT_EQ(jumped.attrs(r, 0, screenColumns), numbered.attrs(r, 0, screenColumns)) << "row " << r;
        }
    }
}

// Right only ever looks sideways. From every page a reader can bring up (the
// contents, each function key's section, and each line of the sections at
// the top of the window, as Down, Up and the page keys bring them there)
// and at each of its 51 steps, the viewer stays on the same line with
// nothing else done: no quit, scroll, jump, command or wait for a key, the
// same title and footer, and no colour left over for the window's next
// clear. On the page that teaches it no tilde or brace shows at any step,
// and on every page the first three steps show no more of them than the
// page's first view did.
TEST(Tour, RightOnlyEverLooksSideways) {
    const Tour& t = tour();
    struct Page {
        std::string name;
        std::function<void(ScriptedViewer&)> reach;
        bool teachesRight = false;
        int top = -1;  // the top line it is brought to, -1 for the contents
    };
    std::vector<Page> pages;
    pages.push_back({"the contents", [](ScriptedViewer&) {}});
    for (int k = 1; k <= 10; ++k)
        pages.push_back({keyName(k), [k](ScriptedViewer& v) { v.pc->pushKey(keys::f(k)); }, k == 3, t.keyed(k).first});
    for (int top = t.sections[1].first; top <= t.lines() - windowRows; ++top)
        pages.push_back({"line " + std::to_string(top + 1) + " at the top",
                         [top](ScriptedViewer& v) {
                             v.pc->pushKey(keys::f(1));
                             pushNumber(v, top + 1);
                         },
                         false, top});
    auto markupGlyphs = [](const TextScreen& s) {
        int n = 0;
        for (int r = windowTop; r <= windowBottom; ++r)
            for (int c = 0; c < screenColumns; ++c) {
                const uint8_t ch = s.at(r, c).character;
                n += ch == '~' || ch == '{' || ch == '}';
            }
        return n;
    };
    int rested = 0;
    for (const Page& p : pages) {
        SCOPED_TRACE(p.name);
        ScriptedViewer v(t.text);
        if (p.top >= 0 && p.top != t.keyed(1).first) v.cppOnly("the sideways steps of every line: the C++ viewer");
        p.reach(v);
        v.pc->pushKey(keys::keyX);  // stops a scroll the page started; does nothing else
        struct {
            bool rests = false;
            int16_t top = 0;
            bool menu = false;
            std::string title, footer;
            uint8_t attr = 0;
            size_t runs = 0;
            int markup = 0;
        } first;
        std::vector<std::string> failures;
        v.pushCppAction([&](ScriptedPc& pc) {
            const ViewerState& st = v.viewer->state;
            // A page that shows the command below the section on commands
            // runs it, and the contents come back; one that shows a line of
            // the section on scrolling may have scrolled a line or so first.
            first.rests = p.top < 0 || t.holding(st.topLine).key != 0;
            first.top = st.topLine;
            first.menu = st.menuMode;
            first.title = rowText(pc.screen(), 0);
            first.footer = rowText(pc.screen(), statusRow, 0, statusHelpWidth);
            first.attr = st.textAttr;
            first.runs = pc.executions().size();
            first.markup = markupGlyphs(pc.screen());
        });
        for (int step = 1; step <= sideCap / sideStep + 1; ++step) {
            v.pc->pushKey(keys::right);
            v.pushCppAction([&, step](ScriptedPc& pc) {
                if (!first.rests) return;
                const ViewerState& st = v.viewer->state;
                const std::string at = std::to_string(step) + " Right: ";
                const int offset = first.menu ? 0 : std::min(step * sideStep, static_cast<int>(sideCap));
                if (st.hOffset != offset)
                    failures.push_back(at + "the view at column " + std::to_string(st.hOffset + 1));
                if (st.topLine != first.top)
                    failures.push_back(at + "line " + std::to_string(st.topLine + 1) + " at the top");
                if (st.quitRequested || v.viewer->ended) failures.push_back(at + "the viewer quit");
                if (st.scrollMode != scrollNone) failures.push_back(at + "a scroll started");
                if (st.pendingLabel != 0) failures.push_back(at + "a jump is pending");
                if (st.menuMode != first.menu) failures.push_back(at + "menu mode changed");
                if (pc.executions().size() != first.runs) failures.push_back(at + "a command ran");
                if (rowText(pc.screen(), 0) != first.title)
                    failures.push_back(at + "the title \"" + trimmed(rowText(pc.screen(), 0)) + "\"");
                if (rowText(pc.screen(), statusRow, 0, statusHelpWidth) != first.footer)
                    failures.push_back(at + "the footer \"" +
                                       trimmed(rowText(pc.screen(), statusRow, 0, statusHelpWidth)) + "\"");
                if (st.textAttr != first.attr)
                    failures.push_back(at + "the colour left at " + std::to_string(st.textAttr));
                for (int r = windowTop; r <= windowBottom; ++r)
                    for (int c = screenColumns - 1; c >= 0 && pc.screen().at(r, c).character == ' '; --c)
                        if (pc.screen().at(r, c).attribute != first.attr) {
                            failures.push_back(at + "row " + std::to_string(r) + " filled in another colour");
                            break;
                        }
                const int markup = markupGlyphs(pc.screen());
                if ((p.teachesRight && markup > 0) || (step <= 3 && markup > first.markup))
                    failures.push_back(at + std::to_string(markup) + " tildes and braces on show, " +
                                       std::to_string(first.markup) + " at the first view");
            });
        }
        v.run();
        if (!first.rests) {
            EXPECT_TRUE(t.showsACommand(p.top))
                << "the page did not stay, and shows no command that would go to the top";
            continue;
        }
        ++rested;
        for (size_t k = 0; k < failures.size() && k < 5; ++k) ADD_FAILURE() << failures[k];
        if (failures.size() > 5) ADD_FAILURE() << "and " << failures.size() - 5 << " more";
    }
    EXPECT_GT(rested, 200);
}

// Where a line viewed from a column on reads a colour or a command, as
// drawing reads the line: through the window's 80 columns, each tilde taken
// as the viewer's own reader takes it. A line end among the bytes passed
// over leaves the row blank.
std::set<uint32_t> markupRead(const DocumentImage& image, int line, int from) {
    std::set<uint32_t> read;
    uint32_t pos = image.lineStart(line);
    for (int k = 0; k < from; ++k, ++pos)
        if (image.byteAt(pos) == ctl::cr || image.byteAt(pos) == ctl::lf) return read;
    for (int column = 0; column < screenColumns;) {
        const uint8_t b = image.byteAt(pos);
        if (b == ctl::cr || b == ctl::lf) break;
        if (b != '~') {
            ++column, ++pos;
            continue;
        }
        const Construct c = scanTilde(image, pos + 1);
        if (c.kind == Construct::Kind::Glyph) ++column;
        if (c.kind == Construct::Kind::Colour || c.kind == Construct::Kind::Command) read.insert(pos);
        pos = std::max(c.next, pos + 1);
    }
    return read;
}

// From every column a view of a line can start at (a multiple of 20, a
// label's column and the steps of 20 from there), the line reads no markup
// its first view does not: no example's remainder, no construct's tail
// becomes a colour or a command of its own.
TEST(Tour, NoViewReadsMarkupTheFirstViewDoesNot) {
    const Tour& t = tour();
    const std::vector<int> offsets = reachableOffsets(*t.image);
    int views = 0;
    for (int line = 0; line < t.lines(); ++line) {
        const std::set<uint32_t> first = markupRead(*t.image, line, 0);
        for (int from : offsets) {
            if (from == 0) continue;
            ++views;
            for (uint32_t at : markupRead(*t.image, line, from))
                if (!first.count(at))
                    ADD_FAILURE() << "line " << line + 1 << " seen from column " << from + 1
                                  << " reads markup at column " << at - t.image->lineStart(line) + 1;
        }
    }
    EXPECT_GT(views, t.lines() * (sideCap / sideStep));
}

// Every footer the tour writes ends cleanly, and leaves a blank between it
// and the status bar's counters.
TEST(Tour, EveryFooterEndsCleanly) {
    int footers = 0;
    for (const CommandPlace& c : tour().commands) {
        if (c.letter != 'F') continue;
        ++footers;
        const std::string footer(c.text.begin(), c.text.end());
        SCOPED_TRACE("line " + std::to_string(c.line) + ": " + footer);
        ASSERT_FALSE(footer.empty());
        EXPECT_EQ(footer.find_last_not_of(", "), footer.size() - 1) << "a dangling separator";
        EXPECT_LT(footer.size(), static_cast<size_t>(statusHelpWidth)) << "no blank before the counters";
    }
    EXPECT_GE(footers, 2) << "the menu's and the sections'";
}

// The section on commands keeps its command just below its page: Down
// brings it into view and it runs, and a key goes back to the top. The
// section on scrolling scrolls by itself as soon as it is shown.
TEST(Tour, TheCommandRunsOnDownAndTheScrollingSectionScrolls) {
    const Tour& t = tour();
    const Section& commands = *std::find_if(t.sections.begin(), t.sections.end(),
                                            [&](const Section& s) { return t.showsACommand(s.first + 1); });
    ScriptedViewer v(t.text);
    v.pc->pushKey(keys::f(commands.key));
    size_t before = 99;
    v.pushCppAction([&](ScriptedPc& pc) { before = pc.executions().size(); });
    v.pc->pushKey(keys::down);
    v.pc->pushKey(keys::keyX);  // after the command, for "Press any key to continue"
    v.run();
    EXPECT_EQ(before, 0u) << "nothing runs on the section's own page";
    EXPECT_EQ(v.pc->executions().size(), 1u);
    EXPECT_EQ(trimmed(v.row(0)), "A tour of selfdoc") << "back at the contents";
    EXPECT_TRUE(v.viewer->state.menuMode);

    const Section& scrolling = t.keyed(9);
    ScriptedViewer s(t.text);
    s.pc->pushKey(keys::f(9));
    s.pc->pushKeyAt(8 * 10, keys::keyX);
    s.run();
    EXPECT_GT(s.viewer->state.topLine, scrolling.first);
    EXPECT_EQ(t.holding(s.viewer->state.topLine).key, 9);
}

// The tour is what the project tells authors to write: selfdoc-make's check
// finds nothing in it.
TEST(Tour, PassesTheMarkupCheck) {
    auto image = test::makeImage(tourText(), "A tour of selfdoc");
    for (const MarkupWarning& w : checkMarkup(*image))
        ADD_FAILURE() << "line " << w.line << ", column " << w.column << ": " << w.what;
}

}  // namespace
}  // namespace selfdoc
