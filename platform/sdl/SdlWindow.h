#pragma once
#include "platform/Braille.h"
#include "platform/Window.h"

#include <atomic>
#include <cstdint>
#include <deque>

struct SDL_Window;
union SDL_Event;

namespace platform {

// The program's SDL window: drawn through its window surface, events turned into
// platform events. Main thread only.
class SdlWindow : public IWindow {
  public:
    SdlWindow() = default;
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // nullptr until Open succeeds.
    SDL_Window* Handle() const { return window_; }

    // Opens the window over the display's usable area and maximised. Delivers Activate
    // and Paint first, focused or not (without a window manager focus may never come).
    bool Open(const std::string& caption, int minWidth, int minHeight, std::string& error) override;
    int Width() const override;
    int Height() const override;
    std::optional<Event> WaitEvent(int timeoutMs) override;
    std::optional<Event> PollEvent() override;
    // Pushes an event of our own that WaitEvent takes for a wake.
    void Wake() override;
    void FillBlack() override;
    void Stretch(const ICanvas& picture, Rect target) override;
    void Flush() override;
    std::unique_ptr<ICanvas> CreateCanvas(int w, int h) override;

    // Keys pressed on the braille display come in among the window's events, as key-downs
    // (while the window is active, like the keyboard's); a key ends a WaitEvent at once. The
    // display is told each change of the focus as the window sees it, with the window's X
    // id, so that it is the program's only while the window has the focus. The display
    // stops calling its wake before the window goes.
    void SetBraille(IBraille* braille);
    // The window's X11 id; 0 before Open and on other video drivers.
    uint64_t XWindowId() const;

  private:
    void TellBrailleFocus();
    void TakeBrailleKeys();
    void Translate(const SDL_Event& e);
    void Push(EventType type);
    std::optional<Event> Pop();

    SDL_Window* window_ = nullptr;
    bool sdlStarted_ = false;
    bool active_ = false;
    std::deque<Event> pending_;
    IBraille* braille_ = nullptr;
    uint32_t brailleEvent_ = 0;          // the SDL event type that wakes the loop for display keys
    std::atomic<uint32_t> wakeEvent_{0}; // SDL's number for our wake event; 0: none yet
};

} // namespace platform
