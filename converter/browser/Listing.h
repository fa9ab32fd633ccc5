#pragma once
#include "AppState.h"
#include <string>

namespace halvicor {

// Kinds of entry.
bool IsFolder(const FileEntry& e);
bool IsParentEntry(const FileEntry& e);
bool IsWavFile(const FileEntry& e);
bool IsMp3File(const FileEntry& e);

// The entry under the cursor; a blank entry when the cursor is past the list.
const FileEntry& CurrentEntry(const AppState& s);

// Makes FileList the filtered, sorted listing of `dir` and draws it; the cursor stays.
void ReadDirectory(AppState& s, const std::string& dir);
void ScanDirectory(AppState& s, const std::string& dir);
void FilterAndSort(AppState& s);
// Position of the smallest name among FileList[start..end]; the last of equal ones.
int32_t FindSmallestName(const AppState& s, int32_t start, int32_t end);
// Name order: ASCII letters upper-cased, then unsigned bytes, a prefix first.
int CompareNames(const std::string& a, const std::string& b);
bool NameLess(const FileEntry& a, const FileEntry& b);

std::string SpeakableName(const std::string& name);

enum class AnnounceForm { A, B, C };
void AnnounceEntry(AppState& s, AnnounceForm form);

} // namespace halvicor
