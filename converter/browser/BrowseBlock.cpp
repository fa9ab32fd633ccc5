#include "BrowseBlock.h"
#include "AppState.h"
#include "Drives.h"
#include "Listing.h"
#include "Navigation.h"
#include "conversion/Conversion.h"
#include "help/Help.h"
#include "info/InfoScreens.h"
#include "options/Options.h"
#include "playback/Playback.h"
#include "questions/Questions.h"
#include "shell/Dispatcher.h"
#include "shell/Screen.h"
#include "tags/TagEditor.h"

namespace halvicor {

namespace {

// Enters the folder under the cursor; one that cannot be listed is said so, and the
// user stays where they were, at the same entry.
void EnterCurrentFolder(AppState& s) {
    struct {
        std::string dir;
        int32_t top, row, savedTop, savedRow;
    } before{s.CurrentDir, s.ListTop, s.ListRow, s.SavedListTop, s.SavedListRow};
    EnterFolder(s);
    ClearScreen(s, ClearKind::Black);
    if (!ReadDirectory(s, s.CurrentDir)) {
        s.CurrentDir = before.dir;
        s.ListTop = before.top;
        s.ListRow = before.row;
        s.SavedListTop = before.savedTop;
        s.SavedListRow = before.savedRow;
        SayCannotOpenFolder(s);
        ClearScreen(s, ClearKind::Black);
        ListCurrentFolder(s);
    }
    ShowScreen(s);
}

bool Active(const AppState& s) {
    return s.ScreenMode == ModeBrowse && s.EncodeProgress == 100;
}

void Keys(AppState& s, uint16_t& key, uint8_t modifiers) {
    if (CtrlState(modifiers)) AnnounceEntry(s, AnnounceForm::DotsAndName);
    if (key == vk::End) {
        MoveEnd(s);
        ShowScreen(s);
    }
    if (key == vk::Home) {
        MoveHome(s);
        ShowScreen(s);
    }
    if (ShiftState(modifiers)) {
        StopPlayback(s);
        ConvertEntry(s);
    }
    if (key == vk::Enter) {
        const bool folder = CurrentEntry(s).IsDir();
        const std::string before = s.CurrentDir;
        if (folder) EnterCurrentFolder(s);
        // Whatever entry is current now (".." may land on a file), but not after a folder
        // that could not be opened: the cursor then stands on some other entry.
        if (!folder || s.CurrentDir != before) TogglePlayback(s);
    }
    if (key == vk::Left) SeekBack(s);
    if (key == vk::Right) SeekForward(s);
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
    // F3 and F4 work on the file, so playback stops first.
    if (key == vk::F1) OpenHelp(s);
    if (key == vk::F2) OpenDriveScreen(s);
    if (key == vk::F3) {
        StopPlayback(s);
        OpenFileInfo(s);
    }
    if (key == vk::F4) {
        StopPlayback(s);
        OpenTagEditor(s);
    }
    if (key == vk::F5) OpenOptions(s);
    if (key == vk::F8) AskDelete(s);
    if (key == vk::Esc) AskExit(s, key);
}

// ReadDirectory draws the list; drawing the same picture again would only cost.
void Redraw(AppState& s) {
    ClearScreen(s, ClearKind::Black);
    ListCurrentFolder(s);
    ShowScreen(s);
}

} // namespace

ModeBlock BrowseBlock() {
    return {&Active, &Keys, &Redraw};
}

} // namespace halvicor
