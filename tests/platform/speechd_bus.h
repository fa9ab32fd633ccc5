#pragma once
// A session bus of the test's own (a real dbus-daemon on a private socket), and a client
// of it that owns a name there, as a screen reader would.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dbus/dbus.h>
#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace test_support {

// A session bus of the test's own.
class SessionBus {
  public:
    explicit SessionBus(const std::filesystem::path& dir)
        : address_("unix:path=" + (dir / "bus").string()) {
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
        for (int i = 0; i < 500 && !std::filesystem::exists(dir / "bus"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~SessionBus() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& Address() const { return address_; }

  private:
    std::string address_;
    pid_t pid_ = -1;
};

// A client of the bus that owns a name while it lives.
class BusName {
  public:
    BusName(const std::string& address, const char* name) {
        DBusError error;
        dbus_error_init(&error);
        c_ = dbus_connection_open_private(address.c_str(), &error);
        if (c_ && dbus_bus_register(c_, &error))
            owned_ = dbus_bus_request_name(c_, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                     DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        dbus_error_free(&error);
    }
    ~BusName() {
        if (!c_) return;
        dbus_connection_close(c_);
        dbus_connection_unref(c_);
    }
    bool Owned() const { return owned_; }

  private:
    DBusConnection* c_ = nullptr;
    bool owned_ = false;
};

} // namespace test_support
