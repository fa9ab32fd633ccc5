#pragma once
#include "platform/Braille.h"
#include "platform/EventLog.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace platform {

// Where the braille server is, and how texts are shown. Empty fields leave the choice to
// BrlAPI: BRLAPI_HOST and BRLAPI_AUTH, else the local server and its usual key file.
struct BrailleServer {
    std::string host = {};
    std::string auth = {};
    // A liblouis table for contracted braille (HALVICOR_BRAILLE_TABLE). Empty: the server's
    // contraction table when it names a liblouis one ("louis:en-us-g2.ctb"), else computer
    // braille as the server makes it.
    std::string table = {};
};

// A braille display through BrlAPI (a BRLTTY server). A worker thread owns the connection:
// it connects when a text comes and no connection stands, keeps the connection (and with it
// the display and its keys) only while the window has the focus, writes the latest text
// (again at once when the focus comes back), pans a text longer than the display on the
// display's own keys, a word at a time, and queues the keys the program understands. The caller's
// thread only hands texts over and takes keys, so a server that is slow, hung or gone never holds
// it up. Each text that reaches the display is logged as `braille<TAB>TEXT`, TEXT as the program
// gave it.
class BrlapiBraille : public IBraille {
  public:
    explicit BrlapiBraille(EventLog& log, BrailleServer server = {});
    ~BrlapiBraille() override;
    BrlapiBraille(const BrlapiBraille&) = delete;
    BrlapiBraille& operator=(const BrlapiBraille&) = delete;

    void Write(const std::string& text) override;
    void SetFocus(bool focused, uint64_t windowId) override;
    std::optional<Event> TakeEvent() override;
    void SetKeyWake(std::function<void()> wake) override;

    // How many texts have reached a display (and the log) so far.
    uint64_t Written() const;
    // Whether a connection to a server stands now; one stands only while the window has
    // the focus, and holds the display.
    bool Connected() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
    std::thread worker_;
};

// The key-down a BrlAPI key code stands for, or nothing for a key the program leaves alone:
// line up and down are Up and Down, a routing key and the display's enter are Enter, its
// escape and back keys are Esc.
std::optional<Event> MapBrlapiKey(uint64_t code);

} // namespace platform
