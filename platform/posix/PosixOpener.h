#pragma once
#include "platform/Opener.h"
#include <string>
#include <utility>

namespace platform {

// Starts `xdg-open ADDRESS` from PATH with an argument vector (no shell sees the address).
// The child is not waited for; a thread of its own reaps it when it ends, so no zombie
// stays behind.
class PosixOpener : public IOpener {
  public:
    explicit PosixOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
    void Open(const std::string& address) override;

  private:
    std::string program_;
};

} // namespace platform
