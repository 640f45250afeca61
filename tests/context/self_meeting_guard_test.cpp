// The guard that breaks cycles of commands meeting themselves.
#include <gtest/gtest.h>

#include "context/self_meeting_guard.h"

namespace selfdoc {
namespace {

// 512 distinct acts between two key reads are let through, once each; from
// then on every act is refused, a new one too, until the next key.
TEST(SelfMeetingGuard, LetsFiveHundredAndTwelveActsThroughThenNone) {
    for (int acts : {511, 512, 513}) {
        SelfMeetingGuard guard;
        int through = 0;
        for (int i = 0; i < acts; ++i) through += guard.firstTime(static_cast<uint32_t>(i), 0, 0) ? 1 : 0;
        EXPECT_EQ(through, std::min(acts, 512)) << acts;
        EXPECT_FALSE(guard.firstTime(0, 0, 0)) << acts << ": met again";
        EXPECT_EQ(guard.firstTime(100000, 0, 0), acts < 512) << acts << ": a new act";
        EXPECT_FALSE(guard.firstTime(100001, 5, 0)) << acts << ": and another, once full";
        guard.keyRead();
        EXPECT_TRUE(guard.firstTime(0, 0, 0)) << acts << ": after a key";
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
