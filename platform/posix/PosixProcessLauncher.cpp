#include "PosixProcessLauncher.h"
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// The spawn attributes for the length of one start.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// No input, output and errors to nowhere, none of our other descriptors (window, audio,
// log), no blocked signals and the ones we may ignore back to default, a group of its own.
void KeepApart(SpawnSetup& setup) {
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    sigset_t none, ignorable;
    sigemptyset(&none);
    sigemptyset(&ignorable);
    for (int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM})
        sigaddset(&ignorable, sig);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &ignorable);
    posix_spawnattr_setpgroup(&setup.attr, 0);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                              POSIX_SPAWN_SETPGROUP);
}

void Reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

ProcessStart PosixProcessLauncher::Start(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) return {0, EINVAL};
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    SpawnSetup setup;
    KeepApart(setup);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), environ);
    if (err != 0) return {0, err};
    return {pid, 0};
}

ProcessStatus PosixProcessLauncher::Poll(ProcessId id) {
    int status = 0;
    const pid_t r = ::waitpid(id, &status, WNOHANG);
    if (r == 0) return {ProcessStatus::Running, 0};
    if (r < 0) return {ProcessStatus::Lost, errno};
    if (WIFSIGNALED(status)) return {ProcessStatus::Signalled, WTERMSIG(status)};
    return {ProcessStatus::Exited, WEXITSTATUS(status)};
}

void PosixProcessLauncher::End(ProcessId id) {
    if (id <= 0) return;
    ::kill(-id, SIGKILL);
    ::kill(id, SIGKILL); // should it have left its group; not collected, so still ours
    // A process stuck in the kernel may take a moment to go.
    for (int i = 0; i < 200 && ::waitpid(id, nullptr, WNOHANG) == 0; ++i) {
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

void PosixProcessLauncher::Detach(ProcessId id) {
    if (id > 0) std::thread(Reap, pid_t(id)).detach();
}

} // namespace platform
