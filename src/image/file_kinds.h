// What a file that is no document image is instead, told from its bytes, so
// that the reader hears it in their words ("a Windows program") rather than
// the format's.
#pragma once

#include <cstdint>
#include <span>

namespace selfdoc {

enum class FileKind : uint8_t {
    Unknown,
    WindowsProgram,  // MZ with a PE header after it
    DosProgram,      // MZ whose entry point is not a document viewer's
    Text,            // no control bytes but those a text holds
};

// Only for bytes that did not load as a document image.
[[nodiscard]] FileKind kindOfNonImage(std::span<const uint8_t> file) noexcept;

// The words the selfdoc viewer carries (and no other program), so that a
// viewer whose bound document was cut off can be told from another program.
// Written backwards here: a program that looks for the words must not carry
// them itself.
constexpr char viewerMarkReversed[] = "ti retfa dnuob eb yam tnemucod a ;reweiv codfles";

// Whether a program's bytes hold the viewer's words.
[[nodiscard]] bool holdsSelfdocViewer(std::span<const uint8_t> program) noexcept;

}  // namespace selfdoc
