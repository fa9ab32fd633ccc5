#pragma once
#include "platform/Keys.h"
#include <cstdint>

namespace halvicor {
struct AppState;

using platform::ModAlt;
using platform::ModCtrl;
using platform::ModShift;
namespace vk = platform::vk;

// Exactly {Ctrl} / exactly {Shift} held: the key itself or any key with only it held.
inline bool CtrlState(uint8_t modifiers) {
    return modifiers == ModCtrl;
}
inline bool ShiftState(uint8_t modifiers) {
    return modifiers == ModShift;
}

// The key-down handler: one event runs through the rows of the mode table in order.
// A block may set `key` to 0 so that a later block does not see it.
void KeyDown(AppState& s, uint16_t& key, uint8_t modifiers);

// Every way back to the browser.
void ReturnToBrowse(AppState& s);

// CurrentDir has changed on disk: every row's folderChanged, in the table's order.
void FolderChanged(AppState& s);

} // namespace halvicor
