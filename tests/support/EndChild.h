#pragma once
// A child process of the test's (or benchmark's) own ended: asked with SIGTERM, then
// killed when it has not gone within `grace`, and reaped either way. False when it had to
// be killed.
#include <chrono>
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>

namespace test_support {

inline bool EndChild(pid_t pid, std::chrono::milliseconds grace) {
    if (pid <= 0) return true;
    ::kill(pid, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, nullptr, WNOHANG) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

} // namespace test_support
