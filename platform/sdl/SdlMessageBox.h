#pragma once
#include "platform/MessageBox.h"

struct SDL_Window;

namespace platform {

class SdlWindow;

// A modal SDL box with one OK button, over the program's window when there is one.
// Where no box can be shown the text goes to stderr.
class SdlMessageBox : public IMessageBox {
  public:
    explicit SdlMessageBox(const SdlWindow* parent = nullptr) : parent_(parent) {}
    bool Show(const std::string& title, const std::string& text) override;

  private:
    const SdlWindow* parent_;
};

} // namespace platform
