/*
 * Reads the monotonic clock and sleeps, both in milliseconds.
 */
#include "PosixClock.h"
#include <cerrno>
#include <time.h>

namespace platform {

uint64_t PosixClock::NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void PosixClock::SleepMs(int ms) {
    if (ms <= 0) return;
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // An interrupted nanosleep stores the unslept rest in left, so the next pass sleeps only that.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace platform
