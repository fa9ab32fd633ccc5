// Finding a screen reader beside us: Orca's name on a session bus of the test's own (a real
// dbus-daemon), and a process named orca, the user's or another's.
#include "SpeechDaemon.h"
#include "platform/speechd/ScreenReader.h"
#include "support/TempDir.h"
#include "support/UnknownUser.h"
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <dbus/dbus.h>
#include <filesystem>
#include <fstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::ScreenReaderProbe;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A session bus of the test's own.
class Bus {
  public:
    explicit Bus(const fs::path& dir) : address_("unix:path=" + (dir / "bus").string()) {
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (std::freopen("/dev/null", "w", stderr)) {
            }
            const std::string listen = "--address=" + address_;
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
                   listen.c_str(), nullptr);
            _exit(127);
        }
        for (int i = 0; i < 500 && !fs::exists(dir / "bus"); ++i)
            std::this_thread::sleep_for(10ms);
    }
    ~Bus() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& Address() const { return address_; }

  private:
    std::string address_;
    pid_t pid_ = -1;
};

// A client of the bus that owns a name while it lives.
class NameOwner {
  public:
    NameOwner(const std::string& address, const char* name) {
        DBusError error;
        dbus_error_init(&error);
        c_ = dbus_connection_open_private(address.c_str(), &error);
        if (c_ && dbus_bus_register(c_, &error))
            owned_ = dbus_bus_request_name(c_, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                     DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        dbus_error_free(&error);
    }
    ~NameOwner() {
        if (!c_) return;
        dbus_connection_close(c_);
        dbus_connection_unref(c_);
    }
    bool Owned() const { return owned_; }

  private:
    DBusConnection* c_ = nullptr;
    bool owned_ = false;
};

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
    Bus bus(dir.Path());
    EXPECT_FALSE(ScreenReaderProbe::OnBus(bus.Address(), ScreenReaderProbe::OrcaBusName, 2s));
    {
        NameOwner orca(bus.Address(), ScreenReaderProbe::OrcaBusName);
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

TEST(ScreenReader, ARunningOrcaOfTheUsersIsFoundAndNotByAnotherUser) {
    test_support::TempDir dir("halvicor-orca");
    // A program named orca that waits: the kernel names the process after it.
    const fs::path orca = dir.Path() / "orca";
    fs::copy_file("/bin/sleep", orca);
    fs::permissions(dir.Path(), fs::perms::all, fs::perm_options::add);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execl(orca.c_str(), "orca", "30", nullptr);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    bool seen = false;
    for (int i = 0; i < 200 && !seen; ++i) {
        seen = ScreenReaderProbe::AmongProcesses("/proc", getuid());
        if (!seen) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(seen);
    if (test_support::CanBecomeUnknownUser()) {
        test_support::AsUnknownUser(
            [] { EXPECT_FALSE(ScreenReaderProbe::AmongProcesses("/proc", getuid())); });
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_FALSE(ScreenReaderProbe::AmongProcesses("/proc", getuid()));
}
