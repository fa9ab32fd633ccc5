/*
 * An abstract millisecond time source and sleep for back ends to implement.
 */
#pragma once
#include <cstdint>

namespace platform {

class IClock {
  public:
    virtual ~IClock() = default;
    virtual uint64_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
};

} // namespace platform
