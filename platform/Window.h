#pragma once
#include "Canvas.h"
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// BrailleLost: the braille display that was showing the texts has gone away.
enum class EventType { KeyDown, Paint, Resize, Activate, Deactivate, Quit, BrailleLost };

struct Event {
    EventType type = EventType::Paint;
    uint16_t key = 0;      // virtual-key code (Keys.h), KeyDown only
    uint8_t modifiers = 0; // Modifier bits, KeyDown only
};

struct Rect {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0; // (x2, y2) exclusive
};

// The program's one window and its event source. Drawing calls change the window's
// content; Flush makes what was drawn visible.
class IWindow {
  public:
    virtual ~IWindow() = default;
    // Opens the window maximised and black. False (with a reason) when there is no display.
    virtual bool Open(const std::string& caption, int minWidth, int minHeight,
                      std::string& error) = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Next event, waiting at most timeoutMs (negative: no limit); nullopt on time-out, or
    // at a wake.
    virtual std::optional<Event> WaitEvent(int timeoutMs) = 0;
    virtual std::optional<Event> PollEvent() = 0;
    // Ends the wait under way, or the next one, at once; from any thread.
    virtual void Wake() = 0;
    virtual void FillBlack() = 0;
    // Copies `picture` scaled to the rectangle (aspect not kept).
    virtual void Stretch(const ICanvas& picture, Rect target) = 0;
    virtual void Flush() = 0;
    virtual std::unique_ptr<ICanvas> CreateCanvas(int w, int h) = 0;
};

} // namespace platform
