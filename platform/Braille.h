#pragma once
#include "Window.h"
#include <functional>
#include <optional>
#include <string>

namespace platform {

// The user's braille display, reached through the braille server when one answers.
// Without a server nothing is shown and no key comes.
class IBraille {
  public:
    virtual ~IBraille() = default;
    // Shows `text` (UTF-8) on the display in place of what was there, and returns at once.
    // A server that went away is looked for again with the next text.
    virtual void Write(const std::string& text) = 0;
    // The oldest event of the display not yet taken: a key pressed on it, as the keyboard's
    // key-down it stands for, or BrailleLost once when a display that had a connection lost
    // it and could not be reached again at once.
    virtual std::optional<Event> TakeEvent() = 0;
    // `wake` runs, on any thread, whenever such an event comes in (so that a window waiting
    // for events can stop waiting). An empty one turns that off.
    virtual void SetKeyWake(std::function<void()> wake) = 0;
};

} // namespace platform
