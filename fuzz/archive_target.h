// The archive reader's fuzz target, callable from libFuzzer and from the
// regression test that replays the inputs kept; apart from the others, as
// it links libarchive.
#pragma once

#include <cstddef>
#include <cstdint>

namespace selfdoc::fuzz {

// Any bytes as a file given to a program: read as the viewer, --info and
// selfdoc-export read a file (its one document, and a member named), and
// walked member by member as a site walks an archive, archives inside it
// too. Every message and every reason a member is passed over must be one
// line that no terminal acts on, and every member read must be within the
// limits.
void archives(const uint8_t* data, size_t size);

}  // namespace selfdoc::fuzz
