#pragma once
#include <string>

namespace platform {

// Hands a web address to the desktop's own handler (the user's browser).
class IOpener {
  public:
    virtual ~IOpener() = default;
    // Starts the handler and returns at once; whether it managed is not reported.
    virtual void Open(const std::string& address) = 0;
};

} // namespace platform
