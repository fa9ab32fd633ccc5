#include "PosixOpener.h"
#include <cerrno>
#include <csignal>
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

// -1 when the handler could not be started.
pid_t Start(const std::string& program, const std::string& address) {
    SpawnSetup setup;
    // The handler gets no input of ours, none of our descriptors (window, audio, log),
    // default signals, and a process group of its own, so that a signal to the
    // converter's group does not close the user's browser.
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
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

    std::string name = program, argument = address;
    char* argv[] = {name.data(), argument.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, name.c_str(), &setup.actions, &setup.attr, argv, environ) != 0)
        return -1;
    return pid;
}

void Reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

void PosixOpener::Open(const std::string& address) {
    // An address that would read as an option of the handler is no address.
    if (address.empty() || address.front() == '-') return;
    pid_t pid = Start(program_, address);
    if (pid > 0) std::thread(Reap, pid).detach();
}

} // namespace platform
