#pragma once
// Programs that a test stands in for, run in virtual time.
#include "platform/Clock.h"
#include "platform/Process.h"
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::fake {

// What a program does from its start, on the fake clock.
struct FakeProgram {
    struct Write {
        uint64_t atMs = 0; // after the start
        std::string bytes; // appended to the output file, which the first write makes
    };
    int startError = 0;   // the start fails with this errno (ENOENT: not found)
    size_t outputArg = 0; // the argument that names its output file; 0: none
    std::vector<Write> writes{};
    std::optional<uint64_t> endsAtMs = 0; // after the start; none: it runs until ended
    int exitStatus = 0;
    int signal = 0; // when not 0, it is killed by this signal at its end instead
};

// One start, as the test sees it.
struct FakeRun {
    enum State {
        Running,   // nobody has seen it end
        Collected, // a look found it ended by itself
        Ended,     // ended by the caller
        Detached,  // left to run
    };
    ProcessId id = 0;
    std::vector<std::string> args;
    uint64_t startMs = 0;
    bool real = false; // not one of the test's programs: started through the POSIX back end
    State state = Running;
    uint64_t stateMs = 0;    // when it came to that state
    bool outlivesUs = false; // started to run on after the program (StartDetached)
};

class FakeClock;

// Starts the test's programs by name (args[0]) and runs them in virtual time: what one has
// done by now happens when it is looked at, ended or left, and a start with nothing to
// run makes nothing; the end listener hears of its end when the fake clock reaches it.
// Any other name is started for real through the POSIX back end. Every start, and how it
// went, is recorded.
class FakeProcessLauncher : public IProcessLauncher {
  public:
    explicit FakeProcessLauncher(FakeClock& clock);
    ~FakeProcessLauncher() override;
    FakeProcessLauncher(const FakeProcessLauncher&) = delete;
    FakeProcessLauncher& operator=(const FakeProcessLauncher&) = delete;
    ProcessStart Start(const std::vector<std::string>& args) override;
    // Recorded as Detached at once, and as outliving us.
    ProcessStart StartDetached(const std::vector<std::string>& args) override;
    ProcessStatus Poll(ProcessId id) override;
    bool HasEnded(ProcessId id) override;
    void SetEndListener(std::function<void()> listener) override;
    void End(ProcessId id) override;
    void Detach(ProcessId id) override;

    std::map<std::string, FakeProgram> Programs;
    std::vector<FakeRun> Runs; // in the order started
    // The run of that id; nullptr when none was started.
    const FakeRun* Run(ProcessId id) const;

  private:
    struct Child {
        size_t run = 0; // index in Runs
        FakeProgram program;
        ProcessId realId = 0;
        size_t written = 0; // writes done so far
        uint64_t alarm = 0; // the clock's alarm at its end; 0: none
    };
    void CatchUp(Child& child);
    bool EndedByItself(const Child& child) const;
    void Settle(std::map<ProcessId, Child>::iterator it, FakeRun::State state);
    void Ended(); // tells the listener, from whichever thread saw the end

    FakeClock& clock_;
    std::unique_ptr<IProcessLauncher> real_;
    std::map<ProcessId, Child> children_;
    ProcessId nextId_ = 1;
    std::mutex listenerMutex_; // the real children's ends are seen on another thread
    std::function<void()> listener_;
};

} // namespace platform::fake
