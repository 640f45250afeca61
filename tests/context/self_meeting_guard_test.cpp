// The guard that breaks cycles of commands meeting themselves.
#include <gtest/gtest.h>

#include "context/self_meeting_guard.h"

namespace selfdoc {
namespace {

// N = capacity distinct acts between two key reads are let through, once
// each; from then on every act is refused, a new one too, until the next key.
TEST(SelfMeetingGuard, LetsCapacityActsThroughThenNone) {
    constexpr int n = SelfMeetingGuard::capacity;
    static_assert(n == 32, "the DOS viewer block keeps a table of 32 acts");
    for (int acts : {n - 1, n, n + 1}) {
        SelfMeetingGuard guard;
        int through = 0;
        for (int i = 0; i < acts; ++i) through += guard.firstTime(static_cast<uint16_t>(0x1768 + i), 0, 0) ? 1 : 0;
        EXPECT_EQ(through, std::min(acts, n)) << acts;
        EXPECT_FALSE(guard.firstTime(0x1768, 0, 0)) << acts << ": met again";
        EXPECT_EQ(guard.firstTime(0xFFFF, 0, 0), acts < n) << acts << ": a new act";
        EXPECT_FALSE(guard.firstTime(0xFFFE, 5, 0)) << acts << ": and another, once full";
        guard.keyRead();
        EXPECT_TRUE(guard.firstTime(0x1768, 0, 0)) << acts << ": after a key";
    }
    // The view is part of the place: the same position with another top line
    // or offset is another act.
    SelfMeetingGuard guard;
    EXPECT_TRUE(guard.firstTime(7, 0, 0));
    EXPECT_TRUE(guard.firstTime(7, 1, 0));
    EXPECT_TRUE(guard.firstTime(7, 0, 20));
    EXPECT_FALSE(guard.firstTime(7, 1, 0));
}

}  // namespace
}  // namespace selfdoc
