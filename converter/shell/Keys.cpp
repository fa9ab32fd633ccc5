#include "Keys.h"
#include "AppState.h"
#include "Screen.h"
#include "browser/Drives.h"
#include "browser/Listing.h"
#include "browser/Navigation.h"

namespace halvicor {

namespace {

bool CtrlState(uint8_t m) {
    return m == ModCtrl;
}
bool ShiftState(uint8_t m) {
    return m == ModShift;
}

void BrowseBlock(AppState& s, uint16_t& key, uint8_t modifiers) {
    if (CtrlState(modifiers)) AnnounceEntry(s, AnnounceForm::C);
    if (key == vk::End) {
        MoveEnd(s);
        ShowScreen(s);
    }
    if (key == vk::Home) {
        MoveHome(s);
        ShowScreen(s);
    }
    if (ShiftState(modifiers)) {
        // Playback stops and the conversions start here once they exist.
    }
    if (key == vk::Enter) {
        if (CurrentEntry(s).IsDir()) {
            EnterFolder(s);
            ClearScreen(s, 0);
            ReadDirectory(s, s.CurrentDir);
            ShowScreen(s);
        }
        // Playback of a WAV or MP3 file comes with the player.
    }
    // Left and Right seek once playback exists.
    if (key == vk::Up) {
        MoveUp(s);
        ShowScreen(s);
    }
    if (key == vk::Down) {
        MoveDown(s);
        ShowScreen(s);
    }
    if (key == vk::PageUp) {
        PageUp(s);
        ShowScreen(s);
    }
    if (key == vk::PageDown) {
        PageDown(s);
        ShowScreen(s);
    }
    // F1 (help), F3 (information), F4 (tags), F5 (options), F8 (delete) and Esc (exit)
    // open their screens once those exist.
    if (key == vk::F2) OpenDriveScreen(s);
}

} // namespace

void ReturnToBrowse(AppState& s) {
    s.ScreenMode = ModeBrowse;
    ClearScreen(s, 0);
    ReadDirectory(s, s.CurrentDir);
    DrawFileList(s);
    ShowScreen(s);
}

void KeyDown(AppState& s, uint16_t& key, uint8_t modifiers) {
    if (s.ScreenMode == ModeBrowse && s.EncodeProgress == 100) BrowseBlock(s, key, modifiers);
    if (s.ScreenMode == ModeDrive) DriveScreenKey(s, key, modifiers);
    // The blocks of the information, tag, options, delete, help, typing and exit screens
    // follow here in that order once those screens exist.
}

} // namespace halvicor
