#include "Dispatcher.h"
#include "AppState.h"
#include "Messages.h"
#include "Screen.h"

namespace halvicor {

void KeyDown(AppState& s, uint16_t& key, uint8_t modifiers) {
    s.Braille.Message.clear();           // read: the display shows the screen again
    if (DismissScreenMessage(s)) return; // the key closes the message, as it would a box
    for (const ModeBlock& block : s.Modes)
        if (block.keys && block.active(s)) block.keys(s, key, modifiers);
}

// The browser's repaint reads the folder again and draws the list.
void ReturnToBrowse(AppState& s) {
    s.ScreenMode = ModeBrowse;
    RedrawMode(s);
}

void FolderChanged(AppState& s) {
    for (const ModeBlock& row : s.Modes)
        if (row.folderChanged) row.folderChanged(s);
}

} // namespace halvicor
