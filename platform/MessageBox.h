#pragma once
#include <string>

namespace platform {

// A modal box with one OK button.
class IMessageBox {
  public:
    virtual ~IMessageBox() = default;
    virtual void Show(const std::string& title, const std::string& text) = 0;
};

} // namespace platform
