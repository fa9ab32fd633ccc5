#pragma once
#include "AppState.h"
#include <string_view>

namespace halvicor {

// A file name that ends in exactly ".wav" or ".WAV", or ".mp3" or ".MP3".
bool IsWavName(std::string_view name);
bool IsMp3Name(std::string_view name);

// Kinds of entry in the file list.
bool IsParentEntry(const FileEntry& e);
bool IsWavFile(const FileEntry& e);
bool IsMp3File(const FileEntry& e);

// The entry under the cursor, as a copy that a later read of the folder leaves as it is; a
// blank entry when the cursor is past the list.
FileEntry CurrentEntry(const AppState& s);

} // namespace halvicor
