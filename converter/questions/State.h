// The two questions' own state, held in AppState (s.Delete, s.Exit).
#pragma once
#include "FileListing.h"
#include <string>

namespace halvicor {

struct DeleteState {
    bool Choice = false; // yes
    std::string Dir;     // the question's file, as it was announced
    FileEntry Entry;
};

struct ExitState {
    bool Choice = false; // yes
};

} // namespace halvicor
