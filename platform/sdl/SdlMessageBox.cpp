/*
 * Shows an error box and blocks until it is closed; false means SDL could not show it and the text
 * was printed with SDL's reason.
 */
#include "platform/sdl/SdlMessageBox.h"

#include "platform/sdl/SdlWindow.h"

#include <SDL2/SDL.h>

#include <cstdio>

namespace platform {

bool SdlMessageBox::Show(const std::string& title, const std::string& text) {
    SDL_Window* owner = parent_ ? parent_->Handle() : nullptr;
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), owner) == 0)
        return true;
    std::fprintf(stderr, "%s: %s (%s)\n", title.c_str(), text.c_str(), SDL_GetError());
    return false;
}

} // namespace platform
