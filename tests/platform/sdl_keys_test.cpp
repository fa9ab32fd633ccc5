#include "platform/Keys.h"
#include "platform/sdl/SdlKeys.h"

#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

#include <string>

using namespace platform;

TEST(SdlKeys, MapsKeysAndModifiersAsTheProgramExpects) {
    struct Case {
        SDL_Keycode sym;
        uint16_t mod;
        SDL_Scancode scancode;
        uint16_t key;
        uint8_t modifiers;
    } cases[] = {
        // A modifier key's own key-down carries it, whatever SDL's field says yet.
        {SDLK_LCTRL, KMOD_NONE, SDL_SCANCODE_LCTRL, vk::Ctrl, ModCtrl},
        {SDLK_RCTRL, KMOD_RCTRL, SDL_SCANCODE_RCTRL, vk::Ctrl, ModCtrl},
        {SDLK_LSHIFT, KMOD_NONE, SDL_SCANCODE_LSHIFT, vk::Shift, ModShift},
        {SDLK_RSHIFT, KMOD_LCTRL, SDL_SCANCODE_RSHIFT, vk::Shift, ModShift | ModCtrl},
        {SDLK_LALT, KMOD_NONE, SDL_SCANCODE_LALT, vk::Alt, ModAlt},
        // Caps Lock, Num Lock and AltGr are no modifiers.
        {SDLK_DOWN, KMOD_CAPS | KMOD_NUM, SDL_SCANCODE_DOWN, vk::Down, 0},
        {SDLK_a, KMOD_MODE, SDL_SCANCODE_A, 65, 0},
        {SDLK_MODE, KMOD_MODE, SDL_SCANCODE_MODE, 0, 0},
        {SDLK_DOWN, KMOD_LCTRL, SDL_SCANCODE_DOWN, vk::Down, ModCtrl},
        {SDLK_END, KMOD_RSHIFT, SDL_SCANCODE_END, vk::End, ModShift},
        {SDLK_F4, KMOD_LALT | KMOD_LCTRL | KMOD_LSHIFT, SDL_SCANCODE_F4, vk::F4,
         ModShift | ModCtrl | ModAlt},
        // The codes of the key map.
        {SDLK_BACKSPACE, 0, SDL_SCANCODE_BACKSPACE, 8, 0},
        {SDLK_TAB, 0, SDL_SCANCODE_TAB, 9, 0},
        {SDLK_RETURN, 0, SDL_SCANCODE_RETURN, 13, 0},
        {SDLK_KP_ENTER, 0, SDL_SCANCODE_KP_ENTER, 13, 0},
        {SDLK_ESCAPE, 0, SDL_SCANCODE_ESCAPE, 27, 0},
        {SDLK_SPACE, 0, SDL_SCANCODE_SPACE, 32, 0},
        {SDLK_PAGEUP, 0, SDL_SCANCODE_PAGEUP, 33, 0},
        {SDLK_PAGEDOWN, 0, SDL_SCANCODE_PAGEDOWN, 34, 0},
        {SDLK_HOME, 0, SDL_SCANCODE_HOME, 36, 0},
        {SDLK_LEFT, 0, SDL_SCANCODE_LEFT, 37, 0},
        {SDLK_UP, 0, SDL_SCANCODE_UP, 38, 0},
        {SDLK_RIGHT, 0, SDL_SCANCODE_RIGHT, 39, 0},
        {SDLK_0, 0, SDL_SCANCODE_0, 48, 0},
        {SDLK_9, KMOD_LSHIFT, SDL_SCANCODE_9, 57, ModShift},
        {SDLK_z, 0, SDL_SCANCODE_Z, 90, 0},
        {SDLK_F1, 0, SDL_SCANCODE_F1, 112, 0},
        {SDLK_F12, 0, SDL_SCANCODE_F12, 123, 0},
        // Keypad: digits with Num Lock, navigation without.
        {SDLK_KP_2, KMOD_NUM, SDL_SCANCODE_KP_2, 98, 0},
        {SDLK_KP_2, KMOD_NONE, SDL_SCANCODE_KP_2, vk::Down, 0},
        {SDLK_KP_9, KMOD_NONE, SDL_SCANCODE_KP_9, vk::PageUp, 0},
        // Another layout: the position decides for letters and digits.
        {0x444 /* Cyrillic ef */, 0, SDL_SCANCODE_A, 65, 0},
        {'&', 0, SDL_SCANCODE_1, 49, 0},
        // A key the program has no code for still comes, with its modifiers.
        {SDLK_AUDIOPLAY, KMOD_LCTRL, SDL_SCANCODE_AUDIOPLAY, 0, ModCtrl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sym) + " " + SDL_GetScancodeName(c.scancode));
        KeyMapping m = MapSdlKey(c.sym, c.mod, c.scancode);
        EXPECT_EQ(m.key, c.key);
        EXPECT_EQ(m.modifiers, c.modifiers);
    }
}
