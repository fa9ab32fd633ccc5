#include "BrowseBlock.h"
#include "AppState.h"
#include "Listing.h"
#include "Navigation.h"
#include "conversion/Conversion.h"
#include "playback/Playback.h"
#include "shell/Dispatcher.h"
#include "shell/Screen.h"

namespace halvicor {

namespace {

// Enters the folder under the cursor; one that cannot be listed is said so, and the
// user stays where they were, at the same entry.
void EnterCurrentFolder(AppState& s) {
    struct {
        std::string dir;
        int32_t top, row, savedTop, savedRow;
    } before{s.CurrentDir, s.ListTop, s.ListRow, s.Browser.SavedListTop, s.Browser.SavedListRow};
    EnterFolder(s);
    ClearScreen(s, ClearKind::Black);
    if (!ReadDirectory(s, s.CurrentDir)) {
        s.CurrentDir = before.dir;
        s.ListTop = before.top;
        s.ListRow = before.row;
        s.Browser.SavedListTop = before.savedTop;
        s.Browser.SavedListRow = before.savedRow;
        SayCannotOpenFolder(s);
        ClearScreen(s, ClearKind::Black);
        ListCurrentFolder(s);
    }
    ShowScreen(s);
}

// The screens the list opens (F1 to F8, Esc) are the rows that name a key. One key opens
// at most one of them, so the rows' order among themselves makes no difference here.
void OpenScreen(AppState& s, uint16_t& key) {
    for (const ModeBlock& row : s.Modes) {
        if (!row.open || row.openKey == 0 || row.openKey != key) continue;
        if (row.stopsPlayback) StopPlayback(s);
        row.open(s);
        if (row.takesKey) key = 0;
    }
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
        ConvertEntry(s, s.CurrentDir, CurrentEntry(s));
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
    OpenScreen(s, key);
}

constexpr KeyRun kKeys[] = {vk::Ctrl,  vk::Shift, vk::End,  vk::Home,   vk::Enter,   vk::Left,
                            vk::Right, vk::Up,    vk::Down, vk::PageUp, vk::PageDown};

// ReadDirectory draws the list; drawing the same picture again would only cost.
void Redraw(AppState& s) {
    ClearScreen(s, ClearKind::Black);
    ListCurrentFolder(s);
    ShowScreen(s);
}

// The current entry's name as the list shows it, ".." too.
std::string Shown(const AppState& s) {
    return CurrentEntry(s).Name;
}

} // namespace

ModeBlock BrowseBlock() {
    return {.name = "list",
            .active = &Active,
            .keys = &Keys,
            .takes = kKeys,
            .opensScreens = true,
            .redraw = &Redraw,
            .shown = &Shown,
            .folderChanged = &RereadCurrentFolder};
}

} // namespace halvicor
