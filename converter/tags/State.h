// The tag editor's and the tag entry's own state, held in AppState (s.Tag).
#pragma once
#include "FileListing.h"
#include <cstdint>
#include <memory>
#include <string>

class TID3v2;

namespace halvicor {

struct TagState {
    std::unique_ptr<TID3v2> Editor; // the file's tag, made at start-up
    uint16_t Item = 1;              // the field under the cursor, 1 to 12
    std::string Dir;                // the editor's file, as it was opened
    FileEntry Entry;
    std::string EntryText; // what has been typed
    int32_t EntryCue = 0;  // the cue tone's row, 1 to 9, from the typed length
};

} // namespace halvicor
