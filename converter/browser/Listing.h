#pragma once
#include "AppState.h"
#include "shell/Entries.h"
#include <string>

namespace halvicor {

// Makes FileList the filtered, sorted listing of `dir` and draws it; the cursor stays.
void ReadDirectory(AppState& s, const std::string& dir);
void ScanDirectory(AppState& s, const std::string& dir);
void FilterAndSort(AppState& s);
// Name order: ASCII letters upper-cased, then unsigned bytes, a prefix first.
int CompareNames(const std::string& a, const std::string& b);

std::string SpeakableName(const std::string& name);

// How an entry is announced: ".." as "up" or as "..", file names as they are or with
// their dots, underscores and dashes spoken as blanks.
enum class AnnounceForm { UpAndName, UpAndSpeakableName, DotsAndName };
void AnnounceEntry(AppState& s, AnnounceForm form);

} // namespace halvicor
