#pragma once
#include "AppState.h"
#include "shell/Entries.h"
#include <string>

namespace halvicor {

// Makes FileList the filtered, sorted listing of `dir` and draws it. When `dir` is the
// folder already listed, the cursor stays on the entry of the same name; when that entry
// is gone (or another folder is listed) it keeps its position, brought back into the list
// when the folder has shrunk. False (an empty list) when the folder cannot be listed; an
// empty folder that can be listed is true.
bool ReadDirectory(AppState& s, const std::string& dir);
// The same without drawing anything.
bool ListDirectory(AppState& s, const std::string& dir);
// CurrentDir has changed on disk (a conversion has ended): it is read again, and the list
// drawn only when it is what the window shows. Another screen, or a message waiting for
// its key, stays as it is; the list is drawn when the browser comes back.
void RereadCurrentFolder(AppState& s);
// Reads every entry of `dir` into SortBuffer's scan; the list itself is not touched. False
// when `dir` cannot be searched (an empty scan).
bool ScanDirectory(AppState& s, const std::string& dir);
// Brings ListTop and ListRow back to an entry of the list.
void KeepCursorInList(AppState& s);
// Lists CurrentDir; when it cannot be listed, says so and goes up to the nearest folder
// that can (the parent at the position kept for it first).
void ListCurrentFolder(AppState& s);
void SayCannotOpenFolder(AppState& s);
// Makes FileList and LastIndex the scan's folders ("." left out) and WAV and MP3 files,
// folders first, each group in name order; a scan of one entry is listed as it is. At a
// drive root (`driveRoot`) "." and ".." are left out before anything else: there is no
// way up from it, and one item besides them is listed as it is. The storage of the list
// before is used again.
void FilterAndSort(AppState& s, bool driveRoot = false);
// Name order: ASCII letters upper-cased, then unsigned bytes, a prefix first.
int CompareNames(const std::string& a, const std::string& b);

std::string SpeakableName(const std::string& name);

// How an entry is announced: ".." as "up" or as "..", file names as they are or with
// their dots, underscores and dashes spoken as blanks.
enum class AnnounceForm { UpAndName, UpAndSpeakableName, DotsAndName };
void AnnounceEntry(AppState& s, AnnounceForm form);

} // namespace halvicor
