// Kept apart: the X11 headers define macros that would clash with names elsewhere.
#include "platform/Keys.h"
#include "uninstaller/SdlSystem.h"

#include <SDL2/SDL_syswm.h>

#include <algorithm>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/keysym.h>
#endif

namespace uninstaller {

// Asks the X server for the current key state instead of going through SDL events; the result is
// empty when the window is not on X11.
std::vector<uint16_t> HeldOnDisplay(SDL_Window* window) {
    std::vector<uint16_t> down;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL checks this version before filling the struct, so it must be set first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return down;
    Display* display = info.info.x11.display;
    char keys[32];
    XQueryKeymap(display, keys);
    const struct {
        KeySym sym;
        uint16_t key;
    } watched[] = {{XK_Return, platform::vk::Enter},
                   {XK_KP_Enter, platform::vk::Enter},
                   {XK_space, platform::vk::Space},
                   {XK_Escape, platform::vk::Esc}};
    for (const auto& w : watched) {
        const unsigned code = XKeysymToKeycode(display, w.sym);
        // Keycode 0 means no key carries the symbol. The keymap has one bit per keycode: 36 is
        // byte 4, bit 4. Both Enter keys map to one value, hence the duplicate check.
        if (code != 0 && (keys[code / 8] >> (code % 8) & 1) &&
            std::ranges::find(down, w.key) == down.end())
            down.push_back(w.key);
    }
#else
    (void)window;
#endif
    return down;
}

} // namespace uninstaller
