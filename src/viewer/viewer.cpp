// The main loop and the command keys.
#include "viewer/viewer.h"

#include <algorithm>

#include "markup/markup.h"
#include "output/command_shell.h"
#include "output/document_writer.h"
#include "screen/screen.h"
#include "viewer/auto_scroll.h"
#include "viewer/prompts.h"
#include "viewer/search.h"

namespace selfdoc {

namespace {

// A key is matched by its scan code alone, so a letter works in either case. The function keys and
// the front end's line request have no row; readCommandKey makes their commands itself.
struct KeyTableRow {
    uint8_t scanCode;
    KeyAction action;
};

// clang-format off
constexpr KeyTableRow keyTable[] = {
    {scan::left,     KeyAction::Left},
    {scan::right,    KeyAction::Right},
    {scan::home,     KeyAction::Home},
    {scan::end,      KeyAction::End},
    {scan::esc,      KeyAction::Quit},
    {scan::pageUp,   KeyAction::PageUp},
    {scan::pageDown, KeyAction::PageDown},
    {scan::down,     KeyAction::Down},
    {scan::up,       KeyAction::Up},
    {scan::t,        KeyAction::Write},
    {scan::f,        KeyAction::Find},
    {scan::c,        KeyAction::FindNext},
    {scan::n,        KeyAction::LineNumber},
    {scan::s,        KeyAction::ScrollForward},   // S with Ctrl or Alt; the plain S is taken first
    {scan::u,        KeyAction::ScrollBackward},
};
// clang-format on
static_assert(std::size(keyTable) == 15);

void clampTop(ViewerContext& v) noexcept;
// Reads keys until one has a meaning; the S toggle and keys without a
// meaning are dealt with here.
CommandKey readCommandKey(ViewerContext& v) noexcept;
// Stores the line without a range check; a caller that may overshoot, even below 0, calls clampTop
// before anything is drawn.
void setTop(ViewerContext& v, int top) noexcept { v.state.topLine = static_cast<int16_t>(top); }

// goTop's work, giving back the outcome so that the loop that carries out
// abandoned drawings can do it without recursing.
DrawOutcome drawFromTop(ViewerContext& v) noexcept {
    v.state.hOffset = 0;
    v.state.topLine = 0;
    applyInitialColour(v);
    return redrawAll(v);
}

// The keys that take the view to a new place and redraw it all: sideways,
// to the end, a page up or down. PgUp at the top draws nothing.
void moveView(ViewerContext& v, KeyAction action) noexcept {
    ViewerState& s = v.state;
    switch (action) {
    case KeyAction::Left:
        s.hOffset = static_cast<int16_t>(std::max(0, s.hOffset - sideStep));
        break;
    case KeyAction::Right:
        s.hOffset = static_cast<int16_t>(std::min(sideCap, s.hOffset + sideStep));
        break;
    case KeyAction::End:
        s.hOffset = 0;
        setTop(v, lastTopLine(v.image));
        clampTop(v);
        break;
    case KeyAction::PageUp:
        if (s.topLine == 0) return;
        // Less than a page from the top this goes negative for a moment, and clampTop makes it 0.
        setTop(v, s.topLine - pageStep);
        clampTop(v);
        break;
    default:  // PageDown
        setTop(v, s.topLine + pageStep);
        clampTop(v);
        break;
    }
    carryOut(v, redrawAll(v));
}

// Down and Up: the window scrolls a row, then the counters show the new
// place. Up at the top draws nothing.
void moveOneLine(ViewerContext& v, KeyAction action) noexcept {
    if (action == KeyAction::Up && v.state.topLine == 0) return;
    // A line that was abandoned met a command on its way: carryOut then takes over, and the status
    // is updated here only after a line drawn to its end.
    const DrawOutcome o = action == KeyAction::Up ? lineUp(v) : lineDown(v);
    if (o.abandoned())
        carryOut(v, o);
    else
        updateStatus(v);
}

// Each action that draws can be abandoned by a command in the text, so its outcome goes through
// carryOut, either here or inside moveView, moveOneLine and goTop. An outcome dropped here would
// lose that command.
void carryOutKey(ViewerContext& v, CommandKey key) noexcept {
    switch (key.action) {
    case KeyAction::Left:
    case KeyAction::Right:
    case KeyAction::End:
    case KeyAction::PageUp:
    case KeyAction::PageDown:
        moveView(v, key.action);
        break;
    case KeyAction::Down:
    case KeyAction::Up:
        moveOneLine(v, key.action);
        break;
    case KeyAction::Home:
        goTop(v);
        break;
    case KeyAction::Quit:
        quitViewer(v);
        break;
    case KeyAction::Find:
        carryOut(v, promptFind(v));
        break;
    case KeyAction::FindNext:
        carryOut(v, findNext(v));
        break;
    case KeyAction::LineNumber:
        carryOut(v, promptLineNumber(v));
        break;
    case KeyAction::LabelJump:
        carryOut(v, jumpToLabel(v, key.label));
        break;
    case KeyAction::ShowLine:
        carryOut(v, showLineAtTop(v, key.line));
        break;
    case KeyAction::ScrollForward:
        // scrollMode is not set for a scroll begun by key: autoScroll goes on under scrollNone as
        // well as under its own direction, and hands back when a drawn line asks for another mode.
        carryOut(v, autoScroll(v, ScrollDirection::Forward));
        break;
    case KeyAction::ScrollBackward:
        carryOut(v, autoScroll(v, ScrollDirection::Backward));
        break;
    case KeyAction::Write:
        carryOut(v, writeDocument(v));
        break;
    }
}

}  // namespace

void goTop(ViewerContext& v) noexcept { carryOut(v, drawFromTop(v)); }

namespace {

// Brings topLine into 0 to lastTopLine, or to 0 when the whole text fits the window. Jumps to a
// label, a found text or a line number do not pass through here, so the top may stand further down
// than lastTopLine until a page key or End brings it back.
void clampTop(ViewerContext& v) noexcept {
    const int entries = v.image.entryCount();
    if (v.state.topLine < 0)
        v.state.topLine = 0;
    else if (entries <= windowRows)
        v.state.topLine = 0;
    else if (v.state.topLine > lastTopLine(v.image))
        setTop(v, lastTopLine(v.image));
}

CommandKey readCommandKey(ViewerContext& v) noexcept {
    for (;;) {
        // Looked for before readKey, so that a request already waiting is not held up until a key
        // comes.
        if (const std::optional<int> line = v.pc.takeLineRequest()) return CommandKey{KeyAction::ShowLine, 0, *line};
        KeyEvent key = v.pc.readKey();
        // The viewer can end while the key is awaited. The empty command returned then has no
        // meaning, so the caller must look at v.ended before using it.
        if (v.ended) return CommandKey{};
        v.selfMeeting.keyRead();
        // The front end's request is the reader's act, as a key is.
        if (const std::optional<int> line = v.pc.takeLineRequest()) return CommandKey{KeyAction::ShowLine, 0, *line};
        // Tested by character before the table is searched: the plain S has the same scan code as
        // the ScrollForward row and would otherwise start a scroll.
        if (key.character == 'S' || key.character == 's') {
            v.state.directVideo = !v.state.directVideo;
            continue;
        }
        for (const KeyTableRow& row : keyTable)
            if (row.scanCode == key.scanCode) return CommandKey{row.action, 0};
        // Counts on F1 to F10 having consecutive scan codes: F3 gives '1' + 2 = '3'. F10 needs its
        // own case, as '1' + 9 would be ':'. Any key that gets past this test is dropped and the
        // next one read.
        if (key.scanCode >= scan::f1 && key.scanCode <= scan::f10) {
            // F1-F9 jump to labels 1-9, F10 to label 0.
            uint8_t label = key.scanCode == scan::f10 ? '0' : static_cast<uint8_t>('1' + key.scanCode - scan::f1);
            return CommandKey{KeyAction::LabelJump, label};
        }
    }
}

}  // namespace

void quitViewer(ViewerContext& v) noexcept {
    v.pc.scrollDown(0, attr::exitRow, CellRect{statusRow, 0, statusRow, screenColumns - 1});
    v.pc.setCursor(windowBottom, 0);
    v.pc.terminate(0);
    // terminate may return to its caller, so this flag is what stops carryOut and runMainLoop.
    v.ended = true;
}

// Carries out the command that abandoned a drawing, then draws again; that drawing may be
// abandoned too, so its outcome replaces the old one and the loop goes on until one completes or
// the viewer ends. A MoveDown whose redraw meets a GoTop, for example, takes two turns. Looping
// instead of recursing keeps the stack flat however many commands follow one another.
void carryOut(ViewerContext& v, DrawOutcome outcome) noexcept {
    while (outcome.abandoned() && !v.ended) {
        switch (outcome.action) {
        case DrawAction::None:
            return;
        case DrawAction::MoveUp:
            // At line 0 there is no line above: the view stays and is redrawn.
            if (v.state.topLine > 0) {
                outcome = lineUp(v);
                // The new line met a command of its own, which is carried out in place of the
                // redraw.
                if (outcome.abandoned()) continue;
            }
            outcome = redrawAll(v);
            break;
        case DrawAction::MoveDown:
            outcome = lineDown(v);
            if (outcome.abandoned()) continue;
            outcome = redrawAll(v);
            break;
        case DrawAction::RunCommand:
            // Only a command without a fault is put to commandAllowed; a faulty one is reported
            // unless the policy is Skip. Whether it ran, was refused or was not given, the
            // document is then drawn from its top.
            if (v.commandGiven) {
                std::span<const uint8_t> command(v.commandText.data(), static_cast<size_t>(v.commandLength));
                const CommandFault fault = commandFault(command, static_cast<size_t>(v.commandFullLength));
                if (fault == CommandFault::None) {
                    if (commandAllowed(v, command)) runCommand(v, command);
                    // The run may have ended the viewer, and then nothing more may be drawn.
                    if (v.ended) return;
                } else if (v.commandPolicy != CommandPolicy::Skip) {
                    refuseCommand(v, fault);
                }
            }
            outcome = drawFromTop(v);
            break;
        case DrawAction::GoTop:
            outcome = drawFromTop(v);
            break;
        case DrawAction::Quit:
            quitViewer(v);
            return;
        case DrawAction::Search:
            // The search starts a line further down, but never past the last line.
            if (v.state.topLine < v.image.entryCount() - 1) setTop(v, v.state.topLine + 1);
            outcome = findText(v);
            break;
        }
    }
}

void viewerMain(ViewerContext& v) noexcept {
    if (!initScreen(v)) return;
    v.state.topLine = 0;
    applyInitialColour(v);
    // The first drawing can already meet a command that quits; v.ended is then set and runMainLoop
    // returns without reading a key.
    carryOut(v, redrawAll(v));
    runMainLoop(v);
}

// Requests left in the state are served before a key is waited for: quit first, then a label, then
// the scroll modes. Each branch starts the loop over, because what it drew may have left a new
// request.
void runMainLoop(ViewerContext& v) noexcept {
    while (!v.ended) {
        ViewerState& s = v.state;
        if (s.quitRequested) {
            quitViewer(v);
            break;
        }
        if (s.pendingLabel != 0) {
            uint8_t label = s.pendingLabel;
            // Cleared before the jump, not after: the jump redraws, and a label set by that
            // drawing would be lost. The label is a digit's character, so '0' differs from the 0
            // that means none. A scroll asked for at the same time is dropped.
            s.pendingLabel = 0;
            s.scrollMode = scrollNone;
            carryOut(v, jumpToLabel(v, label));
            continue;
        }
        if (s.scrollMode == scrollForward || s.scrollMode == scrollBackward) {
            // A key that stops the scroll sets scrollMode to scrollNone and is left waiting, so
            // readCommandKey takes it as a command on the next turn.
            carryOut(
                v, autoScroll(v, s.scrollMode == scrollForward ? ScrollDirection::Forward : ScrollDirection::Backward));
            continue;
        }
        if (s.scrollMode == scrollRewind) {
            // Cleared first, so that a mode set while the top is drawn survives, and the rewind is
            // not repeated for ever.
            s.scrollMode = scrollNone;
            goTop(v);
            continue;
        }
        CommandKey key;
        for (;;) {
            key = readCommandKey(v);
            if (v.ended) return;
            // Done before the menu test, so in menu mode even a key that is then ignored turns
            // hideText off; Up alone leaves it.
            if (key.action != KeyAction::Up) s.hideText = false;
            // In menu mode only a label jump, Quit or a line request gets out of this loop; other
            // commands are read and dropped.
            if (!s.menuMode || key.action == KeyAction::LabelJump || key.action == KeyAction::Quit ||
                key.action == KeyAction::ShowLine)
                break;
        }
        carryOutKey(v, key);
    }
}

}  // namespace selfdoc
