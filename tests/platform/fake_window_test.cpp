#include "platform/Keys.h"
#include "platform/fake/FakePlatform.h"
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::fake;

namespace {

// The fake window waits as the real one does, in virtual time: until an event comes, a
// wake, or the time-out.
TEST(FakeWindow, WaitingLetsVirtualTimeRunUntilAnEventAWakeOrTheTimeOut) {
    FakeClock clock;
    FakeWindow window(800, 600);
    window.UseClock(clock);
    const uint64_t t0 = clock.NowMs();
    window.PushAt(t0 + 500, {EventType::KeyDown, vk::Down, 0});
    const auto key = window.WaitEvent(1000);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->key, vk::Down);
    EXPECT_EQ(clock.NowMs(), t0 + 500);

    EXPECT_FALSE(window.WaitEvent(1000));
    EXPECT_EQ(clock.NowMs(), t0 + 1500) << "to the time-out";
    clock.At(t0 + 1700, [&window] { window.Wake(); });
    EXPECT_FALSE(window.WaitEvent(1000));
    EXPECT_EQ(clock.NowMs(), t0 + 1700) << "to the wake";
    EXPECT_FALSE(window.WaitEvent(-1));
    EXPECT_EQ(clock.NowMs(), t0 + 1700) << "nothing is to come";
    window.Wake();
    EXPECT_FALSE(window.WaitEvent(1000));
    EXPECT_EQ(clock.NowMs(), t0 + 1700) << "woken before the wait";
    EXPECT_EQ(window.Wakes, 2);
}

} // namespace
