#pragma once
#include <cstdint>

namespace platform {

// Virtual-key codes the program understands (the Windows numbering).
namespace vk {
constexpr uint16_t Backspace = 8, Tab = 9, Enter = 13, Shift = 16, Ctrl = 17, Alt = 18, Esc = 27,
                   Space = 32, PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38,
                   Right = 39, Down = 40, Digit0 = 48, LetterA = 65, F1 = 112, F2 = 113, F3 = 114,
                   F4 = 115, F5 = 116, F6 = 117, F7 = 118, F8 = 119, F9 = 120, F10 = 121, F11 = 122,
                   F12 = 123;
}

// Modifier set of a key event: Shift, Ctrl and Alt only.
enum Modifier : uint8_t { ModShift = 1, ModCtrl = 2, ModAlt = 4 };

} // namespace platform
