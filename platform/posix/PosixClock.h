#pragma once
#include "platform/Clock.h"

namespace platform {

// Milliseconds of the monotonic clock, unaffected by changes of the wall-clock time.
class PosixClock : public IClock {
  public:
    uint64_t NowMs() override;
    // Sleeps the whole time even when signals interrupt it; zero or less returns at once.
    void SleepMs(int ms) override;
};

} // namespace platform
