/*
 * Checks that a sleep moves the clock on by at least the time asked, and that zero or negative
 * sleeps never turn it back.
 */
#include "platform/posix/PosixClock.h"
#include <gtest/gtest.h>

using platform::PosixClock;

TEST(PosixClock, SleepAdvancesTheClockAtLeastThatLong) {
    PosixClock clock;
    const uint64_t start = clock.NowMs();
    clock.SleepMs(25);
    const uint64_t after = clock.NowMs();
    EXPECT_GE(after - start, 25u);
    clock.SleepMs(0);
    clock.SleepMs(-5);
    EXPECT_GE(clock.NowMs(), after);
}
