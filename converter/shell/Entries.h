#pragma once
#include "AppState.h"

namespace halvicor {

// Kinds of entry in the file list.
bool IsParentEntry(const FileEntry& e);
bool IsWavFile(const FileEntry& e);
bool IsMp3File(const FileEntry& e);

// The entry under the cursor; a blank entry when the cursor is past the list.
const FileEntry& CurrentEntry(const AppState& s);

} // namespace halvicor
