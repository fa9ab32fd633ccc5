/*
 * Moves the browser's cursor and changes the current folder. The selected entry is ListTop +
 * ListRow, the window's first entry plus the row inside it; each move sets these two, then
 * announces the entry and redraws, even when the cursor could not move. Entering or leaving a
 * folder changes only CurrentDir and the cursor, so the folder still has to be listed afterwards.
 */
#include "Navigation.h"
#include "AppState.h"
#include "Listing.h"
#include "shell/Screen.h"

namespace halvicor {

namespace {

void Redraw(AppState& s) {
    ClearScreen(s, ClearKind::Black);
    DrawFileList(s);
}

// An empty list keeps the cursor at the top.
bool EmptyList(AppState& s) {
    if (s.LastIndex >= 0) return false;
    s.ListTop = 0;
    s.ListRow = 0;
    return true;
}

// ListTop 9, ListRow 22 and LastIndex 30 give row 21. Callers rule out the empty list first:
// LastIndex -1 would make the row negative.
void ClampToLast(AppState& s) {
    if (s.ListTop + s.ListRow >= s.LastIndex) s.ListRow = s.LastIndex - s.ListTop;
}

} // namespace

void MoveUp(AppState& s) {
    if (!EmptyList(s)) {
        s.ListRow -= 1;
        if (s.ListRow < 0) {
            s.ListRow = 0;
            if (s.ListTop > 0) s.ListTop -= 1;
        }
    }
    AnnounceEntry(s, AnnounceForm::UpAndSpeakableName);
    Redraw(s);
}

void MoveDown(AppState& s) {
    if (!EmptyList(s)) {
        s.ListRow += 1;
        ClampToLast(s);
        // The row is already clamped, so one beyond the window means a further entry exists:
        // scroll by one.
        if (s.ListRow > kLastRow) {
            s.ListRow = kLastRow;
            s.ListTop += 1;
            ClampToLast(s);
        }
    }
    AnnounceEntry(s, AnnounceForm::DotsAndName);
    Redraw(s);
}

void PageUp(AppState& s) {
    if (!EmptyList(s)) {
        s.ListRow -= kPageSize;
        if (s.ListRow < 0) {
            if (s.ListTop > 0) {
                s.ListTop -= kPageSize;
                if (s.ListTop < 0) s.ListTop = 0;
            }
            s.ListRow = 0;
        }
    }
    AnnounceEntry(s, AnnounceForm::UpAndName);
    Redraw(s);
}

void PageDown(AppState& s) {
    if (!EmptyList(s)) {
        s.ListRow += kPageSize;
        ClampToLast(s);
        if (s.ListRow > kLastRow) {
            s.ListTop += kPageSize;
            s.ListRow = kLastRow;
            // From entry 5 with LastIndex 30, the row becomes 26 and the top 21; this pulls the
            // top back to 9, so row 21 holds entry 30.
            if (s.ListTop + s.ListRow >= s.LastIndex) s.ListTop = s.LastIndex - kPageSize;
        }
    }
    AnnounceEntry(s, AnnounceForm::UpAndName);
    Redraw(s);
}

void MoveHome(AppState& s) {
    s.ListTop = 0;
    s.ListRow = 0;
    AnnounceEntry(s, AnnounceForm::UpAndName);
    Redraw(s);
}

void MoveEnd(AppState& s) {
    if (EmptyList(s)) {
    } else if (s.LastIndex > kLastRow) {
        s.ListRow = kLastRow;
        s.ListTop = s.LastIndex - kLastRow;
    } else {
        s.ListTop = 0;
        s.ListRow = s.LastIndex;
    }
    AnnounceEntry(s, AnnounceForm::DotsAndName);
    Redraw(s);
}

void EnterFolder(AppState& s) {
    const FileEntry& e = CurrentEntry(s);
    if (!e.IsDir()) return;
    if (IsParentEntry(e)) {
        s.ListTop = s.Browser.SavedListTop;
        s.ListRow = s.Browser.SavedListRow;
        s.CurrentDir = ParentPath(s.CurrentDir);
    } else {
        // One position is kept: entering a deeper folder overwrites it.
        s.Browser.SavedListTop = s.ListTop;
        s.Browser.SavedListRow = s.ListRow;
        AppendFolder(s, e.RawName);
        s.ListTop = 0;
        s.ListRow = 0;
    }
}

void AppendFolder(AppState& s, const std::string& name) {
    s.CurrentDir += name + "/";
}

// "/a/b/" loses its final slash, then everything from the last slash left, giving "/a/". "/" and
// "" both give "/".
std::string ParentPath(const std::string& path) {
    std::string p = path.empty() ? path : path.substr(0, path.size() - 1);
    size_t slash = p.find_last_of('/');
    if (slash != std::string::npos) p.erase(slash);
    return p + "/";
}

} // namespace halvicor
