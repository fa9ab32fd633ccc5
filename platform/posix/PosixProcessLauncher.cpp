#include "PosixProcessLauncher.h"
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <linux/close_range.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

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

// The program file for `name` as posix_spawnp finds it: a name with a slash as it is,
// any other on PATH (the system's default path without one). ENOENT when there is none,
// EACCES when the only ones found may not be run.
int FindProgram(const std::string& name, std::string& path) {
    if (name.find('/') != std::string::npos) {
        path = name;
        return 0;
    }
    const char* env = ::getenv("PATH");
    const std::string dirs = env ? env : "/bin:/usr/bin";
    int err = ENOENT;
    for (size_t at = 0;;) {
        const size_t colon = dirs.find(':', at);
        const std::string dir = dirs.substr(at, colon == std::string::npos ? colon : colon - at);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0) {
                path = candidate;
                return 0;
            }
            err = EACCES;
        }
        if (colon == std::string::npos) return err;
        at = colon + 1;
    }
}

// Marks every descriptor from 3 on to be closed by the exec; the report pipe goes with it.
void CloseOnExecFrom3() {
    if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
    rlimit limit{};
    const rlim_t top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                           ? std::min<rlim_t>(limit.rlim_cur, 1 << 20)
                           : 1 << 16;
    for (int fd = 3; rlim_t(fd) < top; ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// The child between fork and exec: only async-signal-safe calls, nothing allocated. A
// failure writes its errno to `report` and ends the child.
[[noreturn]] void ChildFails(int report, int err) {
    if (::write(report, &err, sizeof err) < 0) {
        // The parent reads an end without a reason; nothing more to do here.
    }
    ::_exit(127);
}

[[noreturn]] void RunTied(const char* path, char* const argv[], int report, pid_t parent) {
    auto fail = [report](int err) { ChildFails(report, err); };
    // Killed as soon as the thread that started it ends: with the main thread, when we do,
    // however we end. The parent may have ended before this was set.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
    if (::getppid() != parent) ::_exit(127);
    if (::setpgid(0, 0) != 0) fail(errno);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) fail(errno);
    for (int fd = 0; fd <= 2; ++fd)
        if (::dup2(null, fd) < 0) fail(errno);
    if (null > 2) ::close(null);
    CloseOnExecFrom3();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &dfl, nullptr); // those that cannot be reset stay as they are
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path, argv, environ);
    ChildFails(report, errno);
}

} // namespace

// Watches the pidfds of the running children: a thread polls them, with an eventfd that
// tells it the set has changed, and calls the listener when one turns readable (its child
// has ended). Only that thread closes a watched pidfd, so none is closed while it is polled.
class PosixProcessLauncher::EndWatcher {
  public:
    EndWatcher() = default;
    EndWatcher(const EndWatcher&) = delete;
    EndWatcher& operator=(const EndWatcher&) = delete;
    ~EndWatcher() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            Signal();
        }
        if (thread_.joinable()) thread_.join();
        for (const auto& watched : watched_)
            ::close(watched.second);
        for (int fd : retired_)
            ::close(fd);
        if (wakeFd_ >= 0) ::close(wakeFd_);
    }

    // The listener is called with the lock held: once this returns, the old one is not.
    void SetListener(std::function<void()> listener) {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }

    // Without a pidfd (a kernel before 5.3) nobody is told; the child is still polled.
    void Watch(pid_t pid) {
        // Through syscall: Debian 12's <sys/pidfd.h> declares pidfd_open for C alone.
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); // close-on-exec
        if (fd < 0) return;
        std::lock_guard lock(mutex_);
        if (!Started()) {
            ::close(fd);
            return;
        }
        watched_[pid] = fd;
        Signal();
    }

    // The child's id is spent: its end is no news.
    void Forget(pid_t pid) {
        std::lock_guard lock(mutex_);
        const auto it = watched_.find(pid);
        if (it == watched_.end()) return;
        retired_.push_back(it->second);
        watched_.erase(it);
        Signal();
    }

  private:
    bool Started() {
        if (thread_.joinable()) return true;
        if (wakeFd_ < 0) wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0) return false;
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    void Signal() {
        const uint64_t one = 1;
        if (wakeFd_ >= 0 && ::write(wakeFd_, &one, sizeof one) < 0) {
            // Full: the thread has not read the last ones yet, and will look anyway.
        }
    }

    void Run() {
        std::vector<pollfd> fds;
        std::vector<pid_t> pids;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stop_) return;
                for (int fd : retired_)
                    ::close(fd);
                retired_.clear();
                fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
                pids.assign(1, 0);
                for (const auto& [pid, fd] : watched_) {
                    fds.push_back({fd, POLLIN, 0});
                    pids.push_back(pid);
                }
            }
            if (::poll(fds.data(), fds.size(), -1) < 0) continue;
            uint64_t count = 0;
            if (fds[0].revents != 0 && ::read(wakeFd_, &count, sizeof count) < 0) {
                // Already read: nothing to clear.
            }
            std::lock_guard lock(mutex_);
            bool ended = false;
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                const auto it = watched_.find(pids[i]);
                // Forgotten meanwhile: retired, and closed on the next round.
                if (it == watched_.end() || it->second != fds[i].fd) continue;
                ::close(it->second);
                watched_.erase(it);
                ended = true;
            }
            if (ended && listener_) listener_();
        }
    }

    std::mutex mutex_;
    std::function<void()> listener_;
    std::map<pid_t, int> watched_; // running children's pidfds
    std::vector<int> retired_;     // pidfds of spent ids, for the thread to close
    int wakeFd_ = -1;
    bool stop_ = false;
    std::thread thread_;
};

PosixProcessLauncher::PosixProcessLauncher() : watcher_(std::make_unique<EndWatcher>()) {}
PosixProcessLauncher::~PosixProcessLauncher() = default;

void PosixProcessLauncher::SetEndListener(std::function<void()> listener) {
    watcher_->SetListener(std::move(listener));
}

ProcessStart PosixProcessLauncher::Start(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) return {0, EINVAL};
    // All the child needs is made here: after the fork it may not allocate.
    std::string path;
    if (const int err = FindProgram(args[0], path); err != 0) return {0, err};
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return {0, errno};
    const pid_t parent = ::getpid();
    // No handler of ours may run in the child before the exec resets them.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = ::fork();
    if (pid == 0) RunTied(path.c_str(), argv.data(), report[1], parent);
    const int forkErr = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return {0, forkErr};
    }
    // The child's errno when it could not run the program; nothing once the exec closed it.
    int childErr = 0;
    ssize_t n;
    while ((n = ::read(report[0], &childErr, sizeof childErr)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n == ssize_t(sizeof childErr)) {
        Reap(pid);
        return {0, childErr};
    }
    watcher_->Watch(pid);
    return {pid, 0};
}

ProcessStart PosixProcessLauncher::StartDetached(const std::vector<std::string>& args) {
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
    std::thread(Reap, pid).detach();
    return {pid, 0};
}

ProcessStatus PosixProcessLauncher::Poll(ProcessId id) {
    int status = 0;
    const pid_t r = ::waitpid(id, &status, WNOHANG);
    if (r == 0) return {ProcessStatus::Running, 0};
    const int err = errno;
    watcher_->Forget(id);
    if (r < 0) return {ProcessStatus::Lost, err};
    if (WIFSIGNALED(status)) return {ProcessStatus::Signalled, WTERMSIG(status)};
    return {ProcessStatus::Exited, WEXITSTATUS(status)};
}

bool PosixProcessLauncher::HasEnded(ProcessId id) {
    siginfo_t info{};
    // WNOWAIT: it stays to be collected by Poll, which also tells a loss.
    if (::waitid(P_PID, id_t(id), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
    return info.si_pid != 0;
}

void PosixProcessLauncher::End(ProcessId id) {
    if (id <= 0) return;
    watcher_->Forget(id);
    ::kill(-id, SIGKILL);
    ::kill(id, SIGKILL); // should it have left its group; not collected, so still ours
    // A process stuck in the kernel may take a moment to go.
    for (int i = 0; i < 200 && ::waitpid(id, nullptr, WNOHANG) == 0; ++i) {
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

void PosixProcessLauncher::Detach(ProcessId id) {
    if (id <= 0) return;
    watcher_->Forget(id);
    std::thread(Reap, pid_t(id)).detach();
}

} // namespace platform
