#pragma once
#include "platform/Process.h"
#include <memory>

namespace platform {

// Programs started by fork and execve, with the parent-death signal (PR_SET_PDEATHSIG,
// SIGKILL) set in the child so that a tool ends with us, or with posix_spawnp when they
// are to outlive us; an id is the child's pid. Each child's end is watched through a
// pidfd by one thread of the launcher, which calls the end listener.
class PosixProcessLauncher : public IProcessLauncher {
  public:
    PosixProcessLauncher();
    ~PosixProcessLauncher() override;
    PosixProcessLauncher(const PosixProcessLauncher&) = delete;
    PosixProcessLauncher& operator=(const PosixProcessLauncher&) = delete;

    ProcessStart Start(const std::vector<std::string>& args) override;
    ProcessStart StartDetached(const std::vector<std::string>& args) override;
    ProcessStatus Poll(ProcessId id) override;
    bool HasEnded(ProcessId id) override;
    void SetEndListener(std::function<void()> listener) override;
    void End(ProcessId id) override;
    void Detach(ProcessId id) override;

  private:
    class EndWatcher;
    std::unique_ptr<EndWatcher> watcher_;
};

} // namespace platform
