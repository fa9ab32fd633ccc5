#pragma once
#include "platform/Braille.h"
#include "platform/EventLog.h"
#include <deque>
#include <string>
#include <vector>

namespace platform::fake {

// A braille display that records what it was given. Like the real one it shows nothing
// until a server answers (Connected), holds the display only while the window has the focus
// (showing the latest text again at once when the focus comes back), logs
// `braille<TAB>TEXT` for each text shown, pans a text longer than its Cells a word at a
// time, and hands its keys to the window that set a wake.
class FakeBraille : public IBraille {
  public:
    explicit FakeBraille(EventLog& log) : log_(log) {}
    void Write(const std::string& text) override;
    void SetFocus(bool focused, uint64_t windowId) override;
    std::optional<Event> TakeEvent() override;
    void SetKeyWake(std::function<void()> wake) override { wake_ = std::move(wake); }

    // A key pressed on the display, as the key-down it stands for.
    void Press(uint16_t key, uint8_t modifiers = 0);
    // The display's own keys: the next or previous display-full of a long text.
    void Pan(bool forward);
    // The server goes away: nothing is shown from now on, and the loss is told once.
    void Disconnect();
    // The program's text on the display now ("" before the first text, and while another
    // window has the display).
    std::string Showing() const;
    // The cells shown now: the display-full of Showing() that panning has reached.
    std::string Window() const;

    bool Connected = false;
    bool Focused = true;
    uint64_t WindowId = 0;
    size_t Cells = 40;
    std::vector<std::string> Shown; // every text shown, in order

  private:
    void Put(const std::string& text);
    EventLog& log_;
    std::function<void()> wake_;
    std::deque<Event> keys_;
    std::string latest_; // the program's latest text, shown or not
    bool hasText_ = false;
    size_t window_ = 0;
};

} // namespace platform::fake
