#pragma once
#include <functional>
#include <string>
#include <vector>

namespace platform {

// A started program as its launcher knows it; 0 is none.
using ProcessId = int;

// What a start gave: the program, or the errno that says why there is none (ENOENT: no
// program of that name).
struct ProcessStart {
    ProcessId id = 0;
    int error = 0;
};

// What a look at a started program found.
struct ProcessStatus {
    enum Kind { Running, Exited, Signalled, Lost };
    Kind kind = Running;
    int value = 0; // Exited: its exit status; Signalled: the signal; Lost: the errno
};

// Starts other programs: args[0] found on PATH, args handed over as they are (no shell
// reads them). A program gets no input from us, its output and errors go nowhere, it
// inherits none of our descriptors, starts with default signals, and runs in a process
// group of its own, so that ending it ends what it started and a signal to our group does
// not reach it.
class IProcessLauncher {
  public:
    virtual ~IProcessLauncher() = default;
    // A tool of ours: it ends when we do, however we end (killed outright included). The
    // system ties it to the thread that starts it, so start it from the main thread.
    virtual ProcessStart Start(const std::vector<std::string>& args) = 0;
    // A program that is not ours to end, as the desktop's handler of an address: it runs on
    // after we end, and is collected when it ends with nobody waiting. Its id is spent.
    virtual ProcessStart StartDetached(const std::vector<std::string>& args) = 0;
    // Looks without waiting. Once it reports an end, or a loss, the id is spent.
    virtual ProcessStatus Poll(ProcessId id) = 0;
    // Whether it has ended (or can no longer be looked at), without collecting it: a Poll
    // then tells how.
    virtual bool HasEnded(ProcessId id) = 0;
    // Called, from any thread, soon after a started program ends by itself, so that a
    // waiting loop can look at once; nullptr for none. Once this returns, the one before
    // is no longer called.
    virtual void SetEndListener(std::function<void()> listener) = 0;
    // Kills it and what it started, and collects it; the wait for that is bounded, so that
    // the caller never hangs. The id is spent.
    virtual void End(ProcessId id) = 0;
    // Leaves it to run; it is collected when it ends, with nobody waiting (it still ends
    // when we do). The id is spent.
    virtual void Detach(ProcessId id) = 0;
};

} // namespace platform
