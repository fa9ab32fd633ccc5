#pragma once
#include "platform/Opener.h"
#include "platform/Process.h"
#include <string>
#include <utility>

namespace platform {

// Starts `xdg-open ADDRESS` through the launcher (an argument vector: no shell sees the
// address). The handler is not waited for; the launcher collects it when it ends, so no
// zombie stays behind.
class PosixOpener : public IOpener {
  public:
    explicit PosixOpener(IProcessLauncher& launcher, std::string program = "xdg-open")
        : launcher_(launcher), program_(std::move(program)) {}
    void Open(const std::string& address) override;

  private:
    IProcessLauncher& launcher_;
    std::string program_;
};

} // namespace platform
