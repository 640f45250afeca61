// Both viewers on the same PC: the C++ viewer and the 8086 block, each on its
// own copy of one scripted PC, compared call for call, screen for screen at
// every key wait, and by what they leave behind (files written, commands
// run, bells, the window's scroll ticks, the return code and the last screen).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dos_machine.h"
#include "platform/scripted/scripted_pc.h"
#include "recording_pc.h"

namespace selfdoc::harness {

// False for the 14-byte start code of images written before the viewer
// block, which prints a line and quits.
[[nodiscard]] bool carriesViewerBlock(std::span<const uint8_t> imageFile);

// The image file with the block of the file that SELFDOC_DOS_BLOCK names put
// in place of its own (the document's fields stay), so that a block can be
// tried before the image writer carries it; the file as it is otherwise.
[[nodiscard]] std::vector<uint8_t> withBlockUnderTest(std::span<const uint8_t> imageFile);

struct Verdict {
    bool agree = false;
    // What differs: the first differing call with the calls before it, both
    // screens side by side; empty when the viewers agree.
    std::string report;
    DosRunResult run;
    size_t calls = 0;  // the C++ viewer's calls, status-port reads in a row counted once
    // compareViewers: the time each side took (the block's with the comparison).
    double cppSeconds = 0, blockSeconds = 0;
};

// Runs the image's block on blockPc, a copy of the scripted PC the C++
// viewer ran on made before it ran, and holds it against that viewer's
// record. The names blockPc fails writes to join options.failingWrites.
[[nodiscard]] Verdict runBlockAgainst(std::span<const uint8_t> imageFile, ScriptedPc& blockPc, const RecordingPc& cpp,
                                      DosMachineOptions options = {});

// Both viewers from one set-up: the C++ viewer under CommandPolicy::Run (a
// DOS image is the program its reader chose, so its commands run unasked)
// on one copy of setUp, the block on another.
[[nodiscard]] Verdict compareViewers(std::span<const uint8_t> imageFile, const ScriptedPc& setUp,
                                     DosMachineOptions options = {});

// Two screens side by side, glyphs in UTF-8, the rows that differ marked,
// then the cursors and the first cells that differ with their attributes.
[[nodiscard]] std::string sideBySide(const Snapshot& cpp, const Snapshot& block);

}  // namespace selfdoc::harness
