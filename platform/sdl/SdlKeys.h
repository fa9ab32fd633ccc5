#pragma once
#include <SDL2/SDL_keycode.h>
#include <cstdint>

namespace platform {

struct KeyMapping {
    uint16_t key = 0;      // Windows virtual-key code, 0 for a key without one
    uint8_t modifiers = 0; // Modifier bits (Keys.h)
};

// An SDL key-down as the program sees it. The modifier set holds Shift, Ctrl and Alt only
// (AltGr, Caps Lock and Num Lock are none of them), and a modifier key's own key-down
// carries its own modifier. Letters and digits fall back on the key's position when the
// layout gives them no Latin character.
KeyMapping MapSdlKey(SDL_Keycode sym, uint16_t mod, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN);

} // namespace platform
