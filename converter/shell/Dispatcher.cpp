#include "Dispatcher.h"
#include "AppState.h"
#include "Messages.h"
#include "Screen.h"

namespace halvicor {

void KeyDown(AppState& s, uint16_t& key, uint8_t modifiers) {
    s.Braille.Message.clear();           // read: the display shows the screen again
    if (DismissScreenMessage(s)) return; // the key closes the message, as it would a box
    for (const ModeBlock& block : s.Modes)
        if (block.keys && block.active(s) && RowTakesKey(s.Modes, block, key, modifiers))
            block.keys(s, key, modifiers);
}

namespace {

bool Names(std::span<const KeyRun> runs, uint16_t key) {
    for (const KeyRun& run : runs)
        if (key >= run.first && key <= run.last) return true;
    return false;
}

} // namespace

bool RowTakesKey(ModeTableView table, const ModeBlock& row, uint16_t key, uint8_t modifiers) {
    if (Names(row.takes, key)) return true;
    if (CtrlState(modifiers) && Names(row.takes, vk::Ctrl)) return true;
    if (ShiftState(modifiers) && Names(row.takes, vk::Shift)) return true;
    if (row.opensScreens)
        for (const ModeBlock& other : table)
            if (other.openKey != 0 && other.openKey == key) return true;
    return false;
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
