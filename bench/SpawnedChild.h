// Another program run to its end by a benchmark, its output thrown away, with what it
// took: its wall time, its processor time and its peak memory.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench {

struct Child {
    int status = -1;    // as waitpid gives it; -1 when it could not be started
    double seconds = 0; // from its start to its end
    double cpu = 0;     // its processor time, user and system
    double peakMiB = 0; // its highest resident set, as its last VmHWM read showed
};

// The highest resident set of process `pid` so far, in KiB; -1 when it cannot be read.
inline long HighWater(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Runs `args` (found on PATH) and waits for it. With `watchMemory` its peak is read from
// its own VmHWM every 2 ms while it runs: wait4's ru_maxrss would count this process too,
// whose memory the child shares until it starts the program. Without, it is only waited
// for, so that nothing but the child runs meanwhile.
inline Child RunChild(std::vector<std::string> args, bool watchMemory = true) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Child c;
    pid_t pid;
    const auto t0 = std::chrono::steady_clock::now();
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        long peak = 0;
        struct rusage use {};
        if (!watchMemory) wait4(pid, &c.status, 0, &use);
        while (watchMemory && wait4(pid, &c.status, WNOHANG, &use) == 0) {
            peak = std::max(peak, HighWater(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        c.peakMiB = double(peak) / 1024;
        c.cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    }
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    posix_spawn_file_actions_destroy(&actions);
    return c;
}

} // namespace bench
