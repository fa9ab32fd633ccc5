// Finding a screen reader beside us: Orca's name on a session bus of the test's own (a real
// dbus-daemon), and a process named orca, the user's or another's.
#include "SpeechDaemon.h"
#include "platform/speechd/ScreenReader.h"
#include "speechd_bus.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <dbus/dbus.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::ScreenReaderProbe;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A process table of the test's making: each entry's real user id, name and command line.
void AddProcess(const fs::path& proc, int pid, uid_t uid, const std::string& comm,
                const std::string& cmdline) {
    const fs::path dir = proc / std::to_string(pid);
    fs::create_directories(dir);
    std::ofstream(dir / "status") << "Name:\t" << comm << "\nUmask:\t0022\nState:\tS\nUid:\t" << uid
                                  << "\t" << uid << "\t" << uid << "\t" << uid << "\n";
    std::ofstream(dir / "comm") << comm << "\n";
    std::ofstream(dir / "cmdline", std::ios::binary) << cmdline;
}

} // namespace

TEST(ScreenReader, OrcasNameOnTheSessionBusIsFound) {
    test_support::TempDir dir("halvicor-bus");
    test_support::SessionBus bus(dir.Path());
    EXPECT_FALSE(ScreenReaderProbe::OnBus(bus.Address(), ScreenReaderProbe::OrcaBusName, 2s));
    {
        test_support::BusName orca(bus.Address(), ScreenReaderProbe::OrcaBusName);
        ASSERT_TRUE(orca.Owned());
        EXPECT_TRUE(ScreenReaderProbe::OnBus(bus.Address(), ScreenReaderProbe::OrcaBusName, 2s));
        // And the probe finds it through the session's address.
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
        ScreenReaderProbe probe;
        EXPECT_EQ(probe.Found(10s), "Orca");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    EXPECT_FALSE(ScreenReaderProbe::OnBus(bus.Address(), ScreenReaderProbe::OrcaBusName, 2s));
    // No bus there at all, and one that never answers.
    EXPECT_FALSE(ScreenReaderProbe::OnBus("unix:path=" + (dir / "none"),
                                          ScreenReaderProbe::OrcaBusName, 2s));
    test_support::FaultyService mute(dir.Path() / "mute",
                                     test_support::FaultyService::Fault::Silent);
    EXPECT_FALSE(ScreenReaderProbe::OnBus("unix:path=" + (dir / "mute"),
                                          ScreenReaderProbe::OrcaBusName, 300ms));
}

TEST(ScreenReader, AnOrcaProcessCountsOnlyWhenItIsTheUsers) {
    test_support::TempDir dir("halvicor-proc");
    const fs::path proc = dir.Path() / "proc";
    struct Case {
        uid_t uid;
        std::string comm, cmdline;
        bool found;
    } cases[] = {
        {1000, "orca", std::string("/usr/bin/orca\0--replace\0", 24), true},
        {1000, "python3", std::string("/usr/bin/python3\0/usr/bin/orca\0", 31), true},
        {1001, "orca", std::string("/usr/bin/orca\0", 14), false},       // another user's
        {1000, "orcaweb", std::string("/usr/bin/orcaweb\0", 17), false}, // another program
        {1000, "bash", std::string("bash\0-c\0orca\0", 13), false},
    };
    int pid = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comm + " of " + std::to_string(c.uid));
        fs::remove_all(proc);
        AddProcess(proc, 1, 0, "systemd", std::string("/sbin/init\0", 11));
        AddProcess(proc, ++pid, c.uid, c.comm, c.cmdline);
        EXPECT_EQ(ScreenReaderProbe::AmongProcesses(proc.string(), 1000), c.found);
    }
    EXPECT_FALSE(ScreenReaderProbe::AmongProcesses((dir.Path() / "nothing").string(), 1000));
}

// A real process, named orca by the kernel after its program. As root it runs as a user of
// its own (no other test has that user, so no program another test starts can see it),
// which finds it and root does not; otherwise as the user.
TEST(ScreenReader, ARunningOrcaIsFoundOnlyByItsUser) {
    test_support::TempDir dir("halvicor-orca");
    const fs::path orca = dir.Path() / "orca";
    fs::copy_file("/bin/sleep", orca);
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    const bool apart = geteuid() == 0;
    uid_t user = getuid();
    if (apart)
        for (user = 60777; user > 1000 && getpwuid(user);)
            --user;
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (apart && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0))
            _exit(126);
        execl(orca.c_str(), "orca", "30", nullptr);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    bool seen = false;
    for (int i = 0; i < 300 && !seen; ++i) {
        seen = ScreenReaderProbe::AmongProcesses("/proc", user);
        if (!seen) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(seen);
    if (apart) {
        EXPECT_FALSE(ScreenReaderProbe::AmongProcesses("/proc", getuid()));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_FALSE(ScreenReaderProbe::AmongProcesses("/proc", user));
}
