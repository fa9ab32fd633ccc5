#pragma once
#include <string>

namespace platform {

// A modal box with one OK button.
class IMessageBox {
  public:
    virtual ~IMessageBox() = default;
    // False when no box could be shown (no message system on this desktop).
    virtual bool Show(const std::string& title, const std::string& text) = 0;
};

} // namespace platform
