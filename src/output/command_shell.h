// "~/X{command}": the document hands the screen to the command processor,
// then asks for a key and goes back to its top.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "context/viewer_context.h"

namespace selfdoc {

// The DOS command tail holds 126 characters before its CR; "/C" and a blank
// leave 123 for the command.
constexpr int commandRoom = 123;
// The bytes of the environment searched for the command processor's name.
constexpr int environmentScan = 255;
inline constexpr std::string_view comspecName = "COMSPEC";
// A refused command on the status row: commandNotRunText, the reason,
// pressAKeyText. A command that ran: pressAnyKey, "$"-terminated for DOS.
inline constexpr std::string_view commandNotRunText = "Command not run: ";
inline constexpr std::string_view tooLongReason = "longer than the 123 characters DOS passes";
inline constexpr std::string_view controlCharacterReason = "it holds a control character";
inline constexpr std::string_view pressAKeyText = ". Press a key";
inline constexpr std::string_view pressAnyKey = "\r\nPress any key to continue.......$";

// Commands that never run, whatever the policy: one longer than the tail
// holds (cut, it would be another command: "rm -rf dir/cache" cut to
// "rm -rf dir/"), and one holding a control character, which the question
// could not show as the shell reads it (a line feed starts a second
// command, a NUL ends it early).
enum class CommandFault : uint8_t { None, TooLong, ControlCharacter };
// kept: the command's first bytes as the viewer keeps them; fullLength: the
// brace text's whole length.
[[nodiscard]] CommandFault commandFault(std::span<const uint8_t> kept, size_t fullLength) noexcept;
// Why, in a few words, for the status row and the --info report.
[[nodiscard]] const char* commandFaultReason(CommandFault fault) noexcept;
// Says on the status row that the command is not run, and why, until a key.
void refuseCommand(ViewerContext& v, CommandFault fault) noexcept;

// The count byte, "/C", a blank, the command (cut to commandRoom), CR.
struct CommandTail {
    std::array<uint8_t, commandRoom + 5> bytes{};
    int length = 0;
    [[nodiscard]] std::span<const uint8_t> view() const noexcept { return {bytes.data(), static_cast<size_t>(length)}; }
};
[[nodiscard]] CommandTail buildCommandTail(std::span<const uint8_t> command) noexcept;

// The command processor's path: the value of the first "=" within the first
// 255 bytes of the environment whose seven bytes before it are "COMSPEC".
// Empty when there is none.
[[nodiscard]] std::span<const uint8_t> findCommandProcessor(std::span<const uint8_t> environment) noexcept;

// Shows the command on the status row and asks whether to run it: true for
// Y. Over-long commands are shown in full on the window's bottom rows.
[[nodiscard]] bool confirmCommand(ViewerContext& v, std::span<const uint8_t> command) noexcept;

// Where commands cannot run: the command on the rows above the status row,
// "Commands do not run here" on it, until a key. The listener, if any, hears
// of the command first.
void sayCommandsDoNotRun(ViewerContext& v, std::span<const uint8_t> command) noexcept;

// Whether the document's command may run, by the viewer's command policy.
[[nodiscard]] bool commandAllowed(ViewerContext& v, std::span<const uint8_t> command) noexcept;

// The screen cleared to white on blue, the command run through the command
// processor, then "Press any key" and one key. The caller then goes to the top.
void runCommand(ViewerContext& v, std::span<const uint8_t> command) noexcept;

}  // namespace selfdoc
