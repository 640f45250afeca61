// Running a document's command through the command processor.
#include "output/command_shell.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "screen/screen.h"

namespace selfdoc {

namespace {

std::span<const uint8_t> bytesOf(std::string_view s) noexcept {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The command in full on the rows just above the status row, 80 bytes a row.
void showCommandAbove(ViewerContext& v, std::span<const uint8_t> command) noexcept {
    const int rows = static_cast<int>((command.size() + screenColumns - 1) / screenColumns);
    for (int r = 0; r < rows; ++r) {
        const size_t from = static_cast<size_t>(r) * screenColumns;
        writeMessageRow(v, statusRow - rows + r,
                        {command.subspan(from, std::min<size_t>(screenColumns, command.size() - from))});
    }
}

}  // namespace

CommandTail buildCommandTail(std::span<const uint8_t> command) noexcept {
    const size_t n = std::min(command.size(), static_cast<size_t>(commandRoom));
    CommandTail tail;
    auto put = [&](uint8_t b) { tail.bytes[static_cast<size_t>(tail.length++)] = b; };
    put(static_cast<uint8_t>(n + 3));
    put('/');
    put('C');
    put(' ');
    for (size_t k = 0; k < n; ++k) put(command[k]);
    put('\r');
    return tail;
}

std::span<const uint8_t> findCommandProcessor(std::span<const uint8_t> environment) noexcept {
    // One count for the whole scan: a failed candidate goes on from the byte
    // after its "=" with what is left of it.
    const size_t scanEnd = std::min(environment.size(), static_cast<size_t>(environmentScan));
    for (size_t eq = 0; eq < scanEnd; ++eq) {
        if (environment[eq] != '=') continue;
        // Capitals only, and not necessarily at an entry's start.
        const size_t nameLength = comspecName.size();
        if (eq < nameLength || std::memcmp(environment.data() + eq - nameLength, comspecName.data(), nameLength) != 0)
            continue;
        const size_t start = eq + 1;
        size_t end = start;
        while (end < environment.size() && environment[end] != 0) ++end;
        return environment.subspan(start, end - start);
    }
    return {};
}

CommandFault commandFault(std::span<const uint8_t> kept, size_t fullLength) noexcept {
    if (fullLength > static_cast<size_t>(commandRoom)) return CommandFault::TooLong;
    for (uint8_t b : kept)
        if (b < 0x20 || b == ctl::del) return CommandFault::ControlCharacter;
    return CommandFault::None;
}

const char* commandFaultReason(CommandFault fault) noexcept {
    switch (fault) {
    case CommandFault::TooLong:
        return tooLongReason.data();
    case CommandFault::ControlCharacter:
        return controlCharacterReason.data();
    case CommandFault::None:
        break;
    }
    return "";
}

void refuseCommand(ViewerContext& v, CommandFault fault) noexcept {
    showOnStatusRow(v, {bytesOf(commandNotRunText), bytesOf(commandFaultReason(fault)), bytesOf(pressAKeyText)});
    // Keys typed before the reason was shown do not take it away unseen.
    v.pc.flushKeyboard();
    (void)v.pc.readKey();
}

bool confirmCommand(ViewerContext& v, std::span<const uint8_t> command) noexcept {
    constexpr std::string_view prefix = "Run \"";
    constexpr std::string_view suffix = "\"? Y=yes, any other key=no";
    constexpr size_t room = screenColumns - prefix.size() - suffix.size();
    if (command.size() <= room) {
        showOnStatusRow(v, {bytesOf(prefix), command, bytesOf(suffix)});
    } else {
        // The whole command stays in sight: on the rows above the question.
        showCommandAbove(v, command);
        showOnStatusRow(v, {bytesOf("Run the command above? Y=yes, any other key=no")});
    }
    // Only a key pressed with the question in sight answers it: keys typed
    // ahead (a paste, a burst that jumped here) are thrown away.
    v.pc.flushKeyboard();
    const KeyEvent key = v.pc.readKey();
    return key.character == 'Y' || key.character == 'y';
}

void sayCommandsDoNotRun(ViewerContext& v, std::span<const uint8_t> command) noexcept {
    if (v.refusalListener != nullptr) v.refusalListener->commandRefused(command);
    showCommandAbove(v, command);
    showOnStatusRow(v, {bytesOf("Commands do not run here")});
    (void)v.pc.readKey();
}

bool commandAllowed(ViewerContext& v, std::span<const uint8_t> command) noexcept {
    switch (v.commandPolicy) {
    case CommandPolicy::Run:
        return true;
    case CommandPolicy::Skip:
        return false;
    case CommandPolicy::Unavailable:
        sayCommandsDoNotRun(v, command);
        return false;
    case CommandPolicy::Ask:
        break;
    }
    return confirmCommand(v, command.first(std::min(command.size(), static_cast<size_t>(commandRoom))));
}

void runCommand(ViewerContext& v, std::span<const uint8_t> command) noexcept {
    // DOS needs the viewer's memory given back before a child can load; here
    // the child is a process of its own and nothing is given back.
    const CommandTail tail = buildCommandTail(command);
    v.pc.scrollDown(0, attr::commandScreen, CellRect{0, 0, statusRow, screenColumns - 1});
    v.pc.setCursor(0, 0);
    v.pc.execute(findCommandProcessor(v.pc.environment()), tail.view());
    v.pc.printString(bytesOf(pressAnyKey));
    (void)v.pc.readKey();
    // The command may have left another screen (MODE 40, a 50-row VGA
    // screen): it is looked at as at start.
    (void)initScreen(v);
}

}  // namespace selfdoc
