#pragma once
#include "AppState.h"
#include "platform/Platform.h"
#include "shell/MessagePump.h"
#include <cstdint>
#include <functional>
#include <new>
#include <optional>

namespace halvicor {

// The main window: turns platform events into the handlers; the logic lives in the rooms.
class TForm1 : public IMessagePump {
  public:
    explicit TForm1(AppState& state);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Opens the window; false (with the reason) when there is no display.
    bool Show(std::string& error);
    // Runs the message loop until the program ends; returns the exit code.
    int Run();
    // Dispatches every pending event and due timer (long work calls it to stay responsive).
    void ProcessMessages() override;

    void FormCreate();
    void on_activate();
    void key_down(uint16_t& key, uint8_t modifiers);
    void on_paint();
    void FormResize();
    void FormDeactivate();
    // The braille display went away: said, so that its user knows why it stands still.
    void BrailleLost();

    // Runs one event as the loop does: an escaping error is shown and spoken.
    void Dispatch(const platform::Event& e);

    static std::string Caption();

  private:
    void Guarded(const std::function<void()>& handler);
    void OutOfMemory(const std::bad_alloc& e);
    void RunTurn(std::optional<platform::Event> first);
    void FireDueTimers();
    int NextTimerDelayMs();
    // How long the loop may wait for the next event: until the next timer, or the audio
    // device's next look at whether it may rest; negative for no limit.
    int WaitMs();

    AppState& s_;
    bool running_ = true;
    int exitCode_ = 0;
    int handlers_ = 0; // handlers running: more than 0 while long work lets events through
};

} // namespace halvicor
