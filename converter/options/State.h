// The options screen's own state, held in AppState (s.Options).
#pragma once
#include <cstdint>
#include <string>

namespace halvicor {

struct OptionsState {
    int32_t Item = 1;
    // What each voice line shows: the description of the voice it chose.
    std::string FilesVoiceName, DirsVoiceName, OptionsVoiceName;
};

} // namespace halvicor
