#pragma once
// Whether a screen reader runs for this user, whose voice will talk beside ours: Orca's
// name on the session bus, or a process of the user's named orca. Looked for on a thread
// of its own from construction, so that the program's start goes on meanwhile; nothing the
// bus does (or does not do) holds anyone longer than the wait asked for.
#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>

namespace platform {

class ScreenReaderProbe {
  public:
    ScreenReaderProbe();
    ~ScreenReaderProbe();
    ScreenReaderProbe(const ScreenReaderProbe&) = delete;
    ScreenReaderProbe& operator=(const ScreenReaderProbe&) = delete;

    // What was found ("Orca"), waiting for the answer at most `wait`; empty for none.
    std::string Found(std::chrono::milliseconds wait);

    // The bus name Orca takes.
    static constexpr const char* OrcaBusName = "org.gnome.Orca.Service";
    // Whether `busName` has an owner on the bus at `address` (a D-Bus address), asked
    // within `timeout`; false for no bus.
    static bool OnBus(const std::string& address, const std::string& busName,
                      std::chrono::milliseconds timeout);
    // Whether a process of `uid` in `procDir` (the /proc of the system) runs orca.
    static bool AmongProcesses(const std::string& procDir, uid_t uid);
    // The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the user's runtime
    // folder's bus; empty for none.
    static std::string SessionBusAddress();

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace platform
