// libFuzzer entry for the viewer target.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    selfdoc::fuzz::viewer(data, size);
    return 0;
}
