#pragma once
#include "platform/Process.h"

namespace platform {

// Programs started with posix_spawnp; an id is the child's pid.
class PosixProcessLauncher : public IProcessLauncher {
  public:
    ProcessStart Start(const std::vector<std::string>& args) override;
    ProcessStatus Poll(ProcessId id) override;
    void End(ProcessId id) override;
    void Detach(ProcessId id) override;
};

} // namespace platform
