#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Virtual-key codes the program understands (the Windows numbering).
namespace vk {
constexpr uint16_t Backspace = 8, Tab = 9, Enter = 13, Shift = 16, Ctrl = 17, Alt = 18, Esc = 27,
                   Space = 32, PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38,
                   Right = 39, Down = 40, Digit0 = 48, Digit9 = 57, LetterA = 65, LetterZ = 90,
                   F1 = 112, F2 = 113, F3 = 114, F4 = 115, F5 = 116, F6 = 117, F7 = 118, F8 = 119,
                   F9 = 120, F10 = 121, F11 = 122, F12 = 123;
}

// A key's name as the key lists write it (install/Keys.tsv): "Page Up", "F1", "A", "0";
// empty for a code without one.
inline std::string KeyName(uint16_t code) {
    struct Named {
        uint16_t code;
        std::string_view name;
    };
    static constexpr Named kNames[] = {
        {vk::Backspace, "Backspace"},
        {vk::Tab, "Tab"},
        {vk::Enter, "Enter"},
        {vk::Shift, "Shift"},
        {vk::Ctrl, "Ctrl"},
        {vk::Alt, "Alt"},
        {vk::Esc, "Esc"},
        {vk::Space, "Space"},
        {vk::PageUp, "Page Up"},
        {vk::PageDown, "Page Down"},
        {vk::End, "End"},
        {vk::Home, "Home"},
        {vk::Left, "Left"},
        {vk::Up, "Up"},
        {vk::Right, "Right"},
        {vk::Down, "Down"},
    };
    for (const Named& n : kNames)
        if (n.code == code) return std::string(n.name);
    if ((code >= vk::Digit0 && code <= vk::Digit9) || (code >= vk::LetterA && code <= vk::LetterZ))
        return std::string(1, char(code));
    if (code >= vk::F1 && code <= vk::F12) return "F" + std::to_string(code - vk::F1 + 1);
    return "";
}

// Modifier set of a key event: Shift, Ctrl and Alt only.
enum Modifier : uint8_t { ModShift = 1, ModCtrl = 2, ModAlt = 4 };

} // namespace platform
