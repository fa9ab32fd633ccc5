/*
 * Translates an SDL key-down into a virtual-key code and a set of modifier bits, without keeping
 * any state. MapSdlKey() gets the code from VirtualKey(), which tries the layout's character
 * first, then the keypad and the named keys, and the physical position last. The order matters: a
 * position is consulted only when the symbol itself has led to no code.
 */
#include "platform/sdl/SdlKeys.h"

#include "platform/Keys.h"

namespace platform {
namespace {

// Keypad keys: their digit with Num Lock on, their navigation key with it off.
uint16_t Keypad(SDL_Keycode sym, bool numLock) {
    struct Pad {
        SDL_Keycode sym;
        uint16_t digit, navigation;
    };
    // Without Num Lock, 0 and the period give 45 and 46, the same codes as Insert and Delete in
    // VirtualKey().
    static constexpr Pad pads[] = {
        {SDLK_KP_0, 96, 45},           {SDLK_KP_1, 97, vk::End},   {SDLK_KP_2, 98, vk::Down},
        {SDLK_KP_3, 99, vk::PageDown}, {SDLK_KP_4, 100, vk::Left}, {SDLK_KP_5, 101, 12},
        {SDLK_KP_6, 102, vk::Right},   {SDLK_KP_7, 103, vk::Home}, {SDLK_KP_8, 104, vk::Up},
        {SDLK_KP_9, 105, vk::PageUp},  {SDLK_KP_PERIOD, 110, 46},
    };
    for (const Pad& p : pads)
        if (p.sym == sym) return numLock ? p.digit : p.navigation;
    // Zero tells VirtualKey() that this is no digit or period key, so it goes on to its switch.
    // Keypad Enter and the operators are handled there, as Num Lock does not change them.
    return 0;
}

uint16_t VirtualKey(SDL_Keycode sym, uint16_t mod, SDL_Scancode scancode) {
    // SDL names letter keys by their lower-case character whether or not Shift is held, so one
    // range is enough: 'c' gives LetterA + 2.
    if (sym >= 'a' && sym <= 'z') return static_cast<uint16_t>(vk::LetterA + (sym - 'a'));
    if (sym >= '0' && sym <= '9') return static_cast<uint16_t>(vk::Digit0 + (sym - '0'));
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return static_cast<uint16_t>(vk::F1 + (sym - SDLK_F1));
    // SDL's codes for F13 to F24 do not follow on from F12, hence a range of its own: F13 gives
    // 124 and F24 gives 135.
    if (sym >= SDLK_F13 && sym <= SDLK_F24) return static_cast<uint16_t>(124 + (sym - SDLK_F13));
    if (uint16_t pad = Keypad(sym, (mod & KMOD_NUM) != 0)) return pad;
    // A match here beats the position: where a layout has the comma on the US layout's M key, the
    // result is 188, not the letter M.
    switch (sym) {
    case SDLK_BACKSPACE:
        return vk::Backspace;
    case SDLK_TAB:
        return vk::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return vk::Enter;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return vk::Shift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return vk::Ctrl;
    case SDLK_LALT:
    case SDLK_RALT:
        return vk::Alt;
    case SDLK_ESCAPE:
        return vk::Esc;
    case SDLK_SPACE:
        return vk::Space;
    case SDLK_PAGEUP:
        return vk::PageUp;
    case SDLK_PAGEDOWN:
        return vk::PageDown;
    case SDLK_END:
        return vk::End;
    case SDLK_HOME:
        return vk::Home;
    case SDLK_LEFT:
        return vk::Left;
    case SDLK_UP:
        return vk::Up;
    case SDLK_RIGHT:
        return vk::Right;
    case SDLK_DOWN:
        return vk::Down;
    case SDLK_PAUSE:
        return 19;
    case SDLK_CAPSLOCK:
        return 20;
    case SDLK_PRINTSCREEN:
        return 44;
    case SDLK_INSERT:
        return 45;
    case SDLK_DELETE:
        return 46;
    case SDLK_LGUI:
        return 91;
    case SDLK_RGUI:
        return 92;
    case SDLK_APPLICATION:
        return 93;
    case SDLK_KP_MULTIPLY:
        return 106;
    case SDLK_KP_PLUS:
        return 107;
    case SDLK_KP_MINUS:
        return 109;
    case SDLK_KP_DIVIDE:
        return 111;
    case SDLK_NUMLOCKCLEAR:
        return 144;
    case SDLK_SCROLLLOCK:
        return 145;
    case SDLK_SEMICOLON:
        return 186;
    case SDLK_EQUALS:
        return 187;
    case SDLK_COMMA:
        return 188;
    case SDLK_MINUS:
        return 189;
    case SDLK_PERIOD:
        return 190;
    case SDLK_SLASH:
        return 191;
    case SDLK_BACKQUOTE:
        return 192;
    case SDLK_LEFTBRACKET:
        return 219;
    case SDLK_BACKSLASH:
        return 220;
    case SDLK_RIGHTBRACKET:
        return 221;
    case SDLK_QUOTE:
        return 222;
    default:
        break;
    }
    // A layout without Latin letters (or with other characters on the digit row): the
    // key's position decides, as the US layout would have it.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return static_cast<uint16_t>(vk::LetterA + (scancode - SDL_SCANCODE_A));
    // SDL numbers the digit row as on the keyboard, 1 to 9 and then 0, so 0 needs its own test.
    // The key at position 3 gives Digit0 + 1 + 2.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return static_cast<uint16_t>(vk::Digit0 + 1 + (scancode - SDL_SCANCODE_1));
    if (scancode == SDL_SCANCODE_0) return vk::Digit0;
    return 0;
}

} // namespace

KeyMapping MapSdlKey(SDL_Keycode sym, uint16_t mod, SDL_Scancode scancode) {
    KeyMapping m;
    m.key = VirtualKey(sym, mod, scancode);
    // Each of these masks covers the left and the right key, so the sides are not told apart.
    if (mod & KMOD_SHIFT) m.modifiers |= ModShift;
    if (mod & KMOD_CTRL) m.modifiers |= ModCtrl;
    if (mod & KMOD_ALT) m.modifiers |= ModAlt;
    // Setting the bit from the key as well makes the result independent of whether `mod` already
    // counts the key now going down.
    if (m.key == vk::Shift) m.modifiers |= ModShift;
    if (m.key == vk::Ctrl) m.modifiers |= ModCtrl;
    if (m.key == vk::Alt) m.modifiers |= ModAlt;
    return m;
}

} // namespace platform
