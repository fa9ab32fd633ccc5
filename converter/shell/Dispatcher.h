#pragma once
#include "ModeBlock.h"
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

// The key-down handler: one event runs through the rows of the mode table in order, each
// active row that takes the key (RowTakesKey) handling it. A block may set `key` to 0 so
// that a later block does not see it.
void KeyDown(AppState& s, uint16_t& key, uint8_t modifiers);

// True when `row` takes `key`, held with `modifiers`, in `table`: a key of its own, the Ctrl
// or Shift state when it takes that, or an openKey of the table when it opens the screens.
bool RowTakesKey(ModeTableView table, const ModeBlock& row, uint16_t key, uint8_t modifiers);

// Every way back to the browser.
void ReturnToBrowse(AppState& s);

// CurrentDir has changed on disk: every row's folderChanged, in the table's order.
void FolderChanged(AppState& s);

} // namespace halvicor
