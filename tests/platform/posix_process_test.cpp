#include "platform/posix/PosixProcessLauncher.h"
#include "support/Shell.h"
#include "support/TempDir.h"
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

using test_support::ReadAll;
using test_support::ShellQuote;
using test_support::TempDir;

// How the program ended, once it has (5 s at most).
ProcessStatus EndOf(IProcessLauncher& launcher, ProcessId id) {
    for (int i = 0; i < 500; ++i) {
        const ProcessStatus status = launcher.Poll(id);
        if (status.kind != ProcessStatus::Running) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "still running";
    return {};
}

// Whether the process is gone (a zombie nobody collects counts as gone), waiting up to 2 s.
bool Gone(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
        const size_t paren = stat.rfind(')');
        if (stat.empty() || (paren != std::string::npos && stat.substr(paren + 2, 1) == "Z"))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The text a script wrote into the file, once it ends in a newline (5 s at most).
std::string Awaited(const std::string& file) {
    for (int i = 0; i < 500; ++i) {
        const std::string text = ReadAll(file);
        if (!text.empty() && text.back() == '\n') return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "nothing in " << file;
    return "";
}

// True once no child of this process is left, running or dead and unreaped.
bool NoChildLeft() {
    for (int i = 0; i < 500; ++i) {
        siginfo_t info{};
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(PosixProcessLauncher, StartsTheVectorAsItIsKeptApartFromUs) {
    TempDir dir;
    const std::string facts = dir / "facts";
    // What the program finds: its arguments, its descriptors and where they lead, and
    // whether it leads its own group.
    dir.Script("tool",
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + ShellQuote(facts + ".args") +
                   "\nfind /proc/$$/fd -mindepth 1 -printf '%f %l\\n' > " +
                   ShellQuote(facts + ".fds") + "\nps -o pgid= -p $$ | tr -d ' ' > " +
                   ShellQuote(facts + ".group") + "\necho $$ >> " + ShellQuote(facts + ".group") +
                   "\necho to nowhere; echo nor this >&2; exit 7\n");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0); // without close-on-exec, as a library might leave one
    // A signal ignored and one blocked here, which a program must not inherit.
    struct sigaction ignore {
    }, oldPipe{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &oldPipe), 0);
    sigset_t term, oldMask;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &oldMask), 0);

    PosixProcessLauncher launcher;
    // Nothing here is read by a shell: blanks, quotes and $( ) arrive as they are.
    const std::string odd = "a b 'c' \"d\" $(touch pwned); ls *";
    const ProcessStart started = launcher.Start({dir / "tool", odd, "", "-x"});
    // A shell clears its signal mask as it starts; cp shows the one it was given.
    const ProcessStart copy = launcher.Start({"cp", "/proc/self/status", facts + ".status"});
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    close(fds[0]);
    close(fds[1]);
    ASSERT_EQ(started.error, 0);
    ASSERT_GT(started.id, 0);
    ASSERT_EQ(copy.error, 0);

    const ProcessStatus status = EndOf(launcher, started.id);
    EXPECT_EQ(status.kind, ProcessStatus::Exited);
    EXPECT_EQ(status.value, 7);
    EXPECT_EQ(launcher.Poll(started.id).kind, ProcessStatus::Lost) << "the id is spent";
    EXPECT_EQ(ReadAll(facts + ".args"), odd + "\n\n-x\n");
    EXPECT_FALSE(dir.Has("pwned"));
    const std::string descriptors = ReadAll(facts + ".fds");
    for (const char* fd : {"0 /dev/null\n", "1 /dev/null\n", "2 /dev/null\n"})
        EXPECT_NE(descriptors.find(fd), std::string::npos) << fd << " in " << descriptors;
    EXPECT_EQ(descriptors.find("pipe:"), std::string::npos) << descriptors;
    const std::string group = ReadAll(facts + ".group");
    EXPECT_EQ(group.substr(0, group.find('\n') + 1), group.substr(group.find('\n') + 1))
        << "leads a group of its own: " << group;

    ASSERT_EQ(EndOf(launcher, copy.id).kind, ProcessStatus::Exited);
    // Of the signals 1 to 31: those above are the system's own, not ours to set.
    const std::string signals = ReadAll(facts + ".status");
    for (const char* set : {"SigBlk:\t", "SigIgn:\t"}) {
        const size_t at = signals.find(set);
        ASSERT_NE(at, std::string::npos) << signals;
        EXPECT_EQ(std::stoull(signals.substr(at + 8, 16), nullptr, 16) & 0x7FFFFFFFu, 0u) << set;
    }
}

TEST(PosixProcessLauncher, TellsASignalAnUnknownProgramAndAnEmptyVector) {
    TempDir dir;
    dir.Script("killed", "kill -9 $$\n");
    PosixProcessLauncher launcher;
    const ProcessStart killed = launcher.Start({dir / "killed"});
    ASSERT_EQ(killed.error, 0);
    const ProcessStatus status = EndOf(launcher, killed.id);
    EXPECT_EQ(status.kind, ProcessStatus::Signalled);
    EXPECT_EQ(status.value, SIGKILL);

    const ProcessStart missing = launcher.Start({"halvicor-no-such-program", "x"});
    EXPECT_EQ(missing.id, 0);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(launcher.Start({}).error, EINVAL);
    EXPECT_TRUE(NoChildLeft());
}

TEST(PosixProcessLauncher, EndingEndsWhatItStartedAndLeavesNothingBehind) {
    TempDir dir;
    const std::string pid = dir / "pid";
    dir.Script("hangs", "sleep 300 & echo $! > " + ShellQuote(pid) + "; wait\n");
    PosixProcessLauncher launcher;
    const ProcessStart started = launcher.Start({dir / "hangs"});
    ASSERT_EQ(started.error, 0);
    const pid_t child = pid_t(std::stol(Awaited(pid)));
    EXPECT_EQ(launcher.Poll(started.id).kind, ProcessStatus::Running);
    launcher.End(started.id);
    EXPECT_TRUE(Gone(child)) << "with what it started";
    EXPECT_TRUE(NoChildLeft()) << "and collected";
}

TEST(PosixProcessLauncher, ADetachedProgramRunsOnAndIsCollected) {
    TempDir dir;
    const std::string done = dir / "done";
    dir.Script("quick", "sleep 0.2; echo ran > " + ShellQuote(done) + "\n");
    PosixProcessLauncher launcher;
    const ProcessStart started = launcher.Start({dir / "quick"});
    ASSERT_EQ(started.error, 0);
    launcher.Detach(started.id);
    EXPECT_EQ(Awaited(done), "ran\n");
    EXPECT_TRUE(NoChildLeft());
}

// A program killed outright (SIGKILL: nothing of it runs any more) takes its tool with it;
// a program started detached, as the desktop's handler of an address, runs on.
TEST(PosixProcessLauncher, AToolEndsWithTheProgramKilledOutrightAndADetachedOneRunsOn) {
    TempDir dir;
    dir.Script("tool", "echo $$ > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; exec sleep 60\n");
    const std::string tied = dir / "tied", detached = dir / "detached";
    std::fflush(nullptr);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        PosixProcessLauncher launcher;
        if (launcher.Start({dir / "tool", tied}).error != 0 ||
            launcher.StartDetached({dir / "tool", detached}).error != 0)
            _exit(1);
        for (;;)
            pause();
    }
    const std::string tiedText = Awaited(tied), detachedText = Awaited(detached);
    ASSERT_FALSE(tiedText.empty() || detachedText.empty());
    const pid_t tool = pid_t(std::stol(tiedText)), handler = pid_t(std::stol(detachedText));
    ASSERT_EQ(kill(program, SIGKILL), 0);
    ASSERT_EQ(waitpid(program, nullptr, 0), program);
    EXPECT_TRUE(Gone(tool)) << "the tool outlived the program";
    EXPECT_EQ(kill(handler, 0), 0) << "the detached program ended with it";
    kill(tool, SIGKILL);
    kill(handler, SIGKILL);
}

} // namespace

// The listener hears of the end as it comes, from the launcher's own thread; the program is
// left for Poll to collect and tell how it ended.
TEST(PosixProcessLauncher, TellsTheListenerOfAnEndAndLeavesItToBeCollected) {
    TempDir dir;
    const std::string gate = dir / "gate";
    dir.Script("waits", "while [ ! -e " + ShellQuote(gate) + " ]; do sleep 0.01; done\nexit 3\n");
    PosixProcessLauncher launcher;
    std::mutex mutex;
    std::condition_variable told;
    int ends = 0;
    launcher.SetEndListener([&] {
        std::lock_guard lock(mutex);
        ++ends;
        told.notify_all();
    });
    const ProcessStart started = launcher.Start({dir / "waits"});
    ASSERT_EQ(started.error, 0);
    EXPECT_FALSE(launcher.HasEnded(started.id));
    dir.Write("gate");
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(told.wait_for(lock, std::chrono::seconds(10), [&] { return ends > 0; }));
    }
    EXPECT_TRUE(launcher.HasEnded(started.id));
    EXPECT_TRUE(launcher.HasEnded(started.id)) << "a look collects nothing";
    const ProcessStatus status = launcher.Poll(started.id);
    EXPECT_EQ(status.kind, ProcessStatus::Exited);
    EXPECT_EQ(status.value, 3);
    launcher.SetEndListener(nullptr);
    std::lock_guard lock(mutex);
    EXPECT_EQ(ends, 1);
}
