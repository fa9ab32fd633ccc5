/*
 * Turns SDL input into platform events and puts pictures on a window drawn in software. Open
 * starts SDL, creates the window and queues the first events. WaitEvent hands out what is queued
 * before it blocks in SDL; Translate may then add none, one or two entries per SDL event, and Pop
 * gives them out in order. FillBlack and Stretch change the window surface, which is shown at the
 * next Flush. The active_ flag decides whether braille keys are accepted and is passed on to the
 * display.
 */
#include "platform/sdl/SdlWindow.h"

#include "platform/sdl/SdlCanvas.h"
#include "platform/sdl/SdlKeys.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>

namespace platform {
namespace {
// SDL counts its users per subsystem, so the start in Open and each matching quit must name the
// same set.
constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER;
}

SdlWindow::~SdlWindow() {
    // The window goes before the video subsystem it belongs to.
    if (window_) SDL_DestroyWindow(window_);
    if (sdlStarted_) SDL_QuitSubSystem(kSubsystems);
}

bool SdlWindow::Open(const std::string& caption, int minWidth, int minHeight, std::string& error) {
    // A second Open succeeds without applying the new caption or minimum size.
    if (window_) return true;
    // Software surfaces end to end: no GL context is made (and unloaded) for the window.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(kSubsystems) != 0) {
        error = SDL_GetError();
        return false;
    }
    // From here a failing exit must quit the subsystems and clear this flag, or the destructor
    // would quit them a second time.
    sdlStarted_ = true;
    // A retry after a failed Open keeps the number it has. When SDL has no number left this stays
    // 0, and Wake does nothing.
    if (wakeEvent_ == 0) {
        const Uint32 type = SDL_RegisterEvents(1);
        if (type != Uint32(-1)) wakeEvent_ = type;
    }
    // SDL falls back to an invisible off-screen driver when no display answers; a window
    // nobody can see is no window, unless that driver was asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // With SDL_VIDEODRIVER=dummy the dummy driver is accepted; with the variable unset the same
    // driver ends in the error below.
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        error = "no display (is DISPLAY or WAYLAND_DISPLAY set?)";
        SDL_QuitSubSystem(kSubsystems);
        sdlStarted_ = false;
        return false;
    }

    // Sized to the usable area too, so that it fills the screen even where no window
    // manager honours the maximised state.
    SDL_Rect area{SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, minWidth, minHeight};
    SDL_Rect usable;
    // The minimum wins over the screen: a usable 1920x1040 with a minimum of 800x600 gives
    // 1920x1040, but a usable 640x480 gives 800x600. Without usable bounds the window has its
    // minimum size, at a place SDL picks.
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
        area = {usable.x, usable.y, std::max(usable.w, minWidth), std::max(usable.h, minHeight)};
    window_ = SDL_CreateWindow(caption.c_str(), area.x, area.y, area.w, area.h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_SHOWN);
    if (!window_) {
        error = SDL_GetError();
        SDL_QuitSubSystem(kSubsystems);
        sdlStarted_ = false;
        return false;
    }
    SDL_SetWindowMinimumSize(window_, minWidth, minHeight);
    SDL_StopTextInput(); // keys only: no input method
    FillBlack();
    Flush();

    // Set before the display is told, since TellBrailleFocus passes this flag on. It also keeps
    // SDL's own focus event, if one comes, from queueing a second Activate.
    active_ = true;
    TellBrailleFocus();
    Push(EventType::Activate);
    Push(EventType::Paint);
    return true;
}

uint64_t SdlWindow::XWindowId() const {
    if (!window_) return 0;
    SDL_SysWMinfo info;
    // SDL reads the version first to know which layout of the struct the caller has; without it
    // the query fails.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<uint64_t>(info.info.x11.window);
}

void SdlWindow::TellBrailleFocus() {
    if (braille_ && window_) braille_->SetFocus(active_, XWindowId());
}

int SdlWindow::Width() const {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    return w;
}

int SdlWindow::Height() const {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    return h;
}

// Looks at the last entry only: after Paint, Resize another Paint is still queued, so the new size
// gets its own paint.
void SdlWindow::Push(EventType type) {
    // A paint already waiting covers the next one.
    if (type == EventType::Paint && !pending_.empty() && pending_.back().type == type) return;
    Event e;
    e.type = type;
    pending_.push_back(e);
}

std::optional<Event> SdlWindow::Pop() {
    if (pending_.empty()) return std::nullopt;
    Event e = pending_.front();
    pending_.pop_front();
    return e;
}

void SdlWindow::SetBraille(IBraille* braille) {
    // The old display loses its wake before it is replaced, so it no longer posts events for this
    // window.
    if (braille_) braille_->SetKeyWake(nullptr);
    braille_ = braille;
    if (!braille_) return;
    if (brailleEvent_ == 0) {
        const Uint32 type = SDL_RegisterEvents(1);
        brailleEvent_ = type == Uint32(-1) ? 0 : type;
    }
    TellBrailleFocus();
    if (brailleEvent_ == 0) return; // no wake: the keys are still taken with the next event
    // The callback captures the event number by value and not the window, so it touches no member
    // when another thread runs it.
    braille_->SetKeyWake([type = brailleEvent_] {
        // Thread-safe; before SDL starts it fails and the key waits in the display's queue.
        SDL_Event e{};
        e.type = type;
        SDL_PushEvent(&e);
    });
}

void SdlWindow::TakeBrailleKeys() {
    if (!braille_) return;
    // The display's keys are the focused window's; its loss is told whatever has the focus.
    while (auto e = braille_->TakeEvent())
        if (active_ || e->type != EventType::KeyDown) pending_.push_back(*e);
}

void SdlWindow::Translate(const SDL_Event& e) {
    // The event carries no key; it only says that some are waiting. The first one takes them all,
    // and later ones may find nothing.
    if (brailleEvent_ != 0 && e.type == brailleEvent_) {
        TakeBrailleKeys();
        return;
    }
    switch (e.type) {
    case SDL_KEYDOWN: {
        KeyMapping m = MapSdlKey(e.key.keysym.sym, e.key.keysym.mod, e.key.keysym.scancode);
        Event key;
        key.type = EventType::KeyDown;
        key.key = m.key;
        key.modifiers = m.modifiers;
        // A key without a mapping is queued too, with key 0.
        pending_.push_back(key);
        break;
    }
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
            Push(EventType::Paint);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Resize goes first, so the new size is handled before the picture is painted.
            Push(EventType::Resize);
            Push(EventType::Paint);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Only a change of state is queued, while the display is told at each focus event.
            if (!active_) Push(EventType::Activate);
            active_ = true;
            TellBrailleFocus();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (active_) Push(EventType::Deactivate);
            active_ = false;
            TellBrailleFocus();
            break;
        default:
            break;
        }
        break;
    case SDL_QUIT:
        Push(EventType::Quit);
        break;
    default:
        break;
    }
}

std::optional<Event> SdlWindow::WaitEvent(int timeoutMs) {
    TakeBrailleKeys();
    if (auto e = Pop()) return e;
    if (!sdlStarted_) return std::nullopt;
    // Fixed once for the whole call, so that events which translate to nothing do not lengthen the
    // wait: with 100 ms, a mouse move after 30 leaves 70. A negative timeout waits without end and
    // does not use it.
    const Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(std::max(timeoutMs, 0));
    for (;;) {
        SDL_Event e;
        int got;
        if (timeoutMs < 0) {
            got = SDL_WaitEvent(&e);
        } else {
            const Uint64 now = SDL_GetTicks64();
            // Past the deadline SDL is only polled. This also keeps the unsigned subtraction from
            // wrapping round to a huge wait.
            got = now >= deadline ? SDL_PollEvent(&e)
                                  : SDL_WaitEventTimeout(&e, static_cast<int>(deadline - now));
        }
        if (!got) {
            // With no time limit, a missing event means SDL failed, and trying again could spin.
            // With one, SDL may return a little early, and the rest is waited out.
            if (timeoutMs < 0 || SDL_GetTicks64() >= deadline) return std::nullopt;
            continue;
        }
        // A wake ends a wait; a look without waiting goes on to the events behind it.
        if (e.type == wakeEvent_ && e.type != 0) {
            if (timeoutMs == 0) continue;
            // The queue was emptied before the wait, so the caller gets nullopt, just as after a
            // timeout.
            return Pop();
        }
        Translate(e);
        // An SDL event of no interest leaves the queue empty, and the loop waits on.
        if (auto ready = Pop()) return ready;
    }
}

std::optional<Event> SdlWindow::PollEvent() {
    return WaitEvent(0);
}

void SdlWindow::Wake() {
    SDL_Event e{};
    e.type = wakeEvent_;
    // SDL copies the event into its own queue, so the local one may go.
    if (e.type != 0) SDL_PushEvent(&e);
}

void SdlWindow::FillBlack() {
    if (!window_) return;
    // Fetched anew for each drawing, because a resize makes the earlier surface invalid.
    if (SDL_Surface* s = SDL_GetWindowSurface(window_))
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
}

void SdlWindow::Stretch(const ICanvas& picture, Rect target) {
    if (!window_) return;
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) return;
    if (auto* sdl = dynamic_cast<const SdlCanvas*>(&picture)) {
        StretchSurface(sdl->Surface(), s, target);
        return;
    }
    // A canvas of another kind has no SDL surface to scale from, so it is first copied at its own
    // size into a temporary one.
    SdlCanvas copy(picture.Width(), picture.Height());
    copy.Draw(picture, 0, 0);
    StretchSurface(copy.Surface(), s, target);
}

void SdlWindow::Flush() {
    if (window_) SDL_UpdateWindowSurface(window_);
}

std::unique_ptr<ICanvas> SdlWindow::CreateCanvas(int w, int h) {
    return std::make_unique<SdlCanvas>(w, h);
}

} // namespace platform
