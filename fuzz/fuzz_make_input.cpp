// libFuzzer entry for the make_input target.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    selfdoc::fuzz::makeInput(data, size);
    return 0;
}
