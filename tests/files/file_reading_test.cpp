// Whole reads with a bound, from pipes as from files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "files/file_reading.h"

namespace selfdoc {
namespace {

// A pipe says nothing of its length: one that holds exactly the limit is
// read whole, one byte more is too long.
TEST(ReadAllBounded, APipeOfExactlyTheLimitIsWhole) {
    constexpr size_t limit = 1000;
    for (size_t size : {limit - 1, limit, limit + 1}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::string bytes(size, 'x');
        ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(size));
        close(fds[1]);
        const FileRead r = readAllBounded(fds[0], limit);
        close(fds[0]);
        EXPECT_TRUE(r.ok) << size;
        EXPECT_EQ(r.truncated, size > limit) << size;
        EXPECT_EQ(r.bytes.size(), std::min(size, limit)) << size;
    }
}

}  // namespace
}  // namespace selfdoc
