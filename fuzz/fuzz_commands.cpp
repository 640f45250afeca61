// libFuzzer entry for the target that holds the viewer to the --info report.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    selfdoc::fuzz::commandsAsReported(data, size);
    return 0;
}
