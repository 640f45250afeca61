// libFuzzer entry for the archives target.
#include "archive_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    selfdoc::fuzz::archives(data, size);
    return 0;
}
