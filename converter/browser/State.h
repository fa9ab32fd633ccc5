// The file list's and the drive screen's own state, held in AppState (s.Browser, s.Drive).
// Only the browser's files use it; what other screens read of the list (the folder, the
// entries, the cursor) stays in AppState.
#pragma once
#include "FileListing.h"
#include <cstdint>
#include <string>
#include <vector>

namespace halvicor {

struct BrowserState {
    std::string ListedDir; // the folder FileList was read from
    ListingBuffers SortBuffer;
    // Where the list stood in the folder above, for going back up.
    int32_t SavedListTop = 0;
    int32_t SavedListRow = 0;
};

struct DriveState {
    std::vector<std::string> List; // roots of the usable drives, ending in "/"
    int32_t Cursor = 1;
    int32_t PrevCursor = 0; // Cursor as it was when the screen opened
};

} // namespace halvicor
