// libFuzzer entry for the image_loader target.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    selfdoc::fuzz::imageLoader(data, size);
    return 0;
}
