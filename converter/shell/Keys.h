#pragma once
#include "platform/Keys.h"
#include <cstdint>

namespace halvicor {
struct AppState;

using platform::ModAlt;
using platform::ModCtrl;
using platform::ModShift;
namespace vk = platform::vk;

// The key-down handler: one event runs through the mode blocks in their fixed order.
// A handler may set `key` to 0 so that a later block does not see it.
void KeyDown(AppState& s, uint16_t& key, uint8_t modifiers);

// Every way back to the browser.
void ReturnToBrowse(AppState& s);

} // namespace halvicor
