#pragma once
#include "platform/Braille.h"
#include "platform/EventLog.h"
#include <deque>
#include <string>
#include <vector>

namespace platform::fake {

// A braille display that records what it was given. Like the real one it shows nothing
// until a server answers (Connected), logs `braille<TAB>TEXT` for each text shown, and hands
// its keys to the window that set a wake.
class FakeBraille : public IBraille {
  public:
    explicit FakeBraille(EventLog& log) : log_(log) {}
    void Write(const std::string& text) override;
    std::optional<Event> TakeEvent() override;
    void SetKeyWake(std::function<void()> wake) override { wake_ = std::move(wake); }

    // A key pressed on the display, as the key-down it stands for.
    void Press(uint16_t key, uint8_t modifiers = 0);
    // The server goes away: nothing is shown from now on, and the loss is told once.
    void Disconnect();
    // What the display shows now ("" before the first text).
    std::string Showing() const { return Shown.empty() ? "" : Shown.back(); }

    bool Connected = false;
    std::vector<std::string> Shown; // every text shown, in order

  private:
    EventLog& log_;
    std::function<void()> wake_;
    std::deque<Event> keys_;
};

} // namespace platform::fake
