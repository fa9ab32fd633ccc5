// The help menu's own state, held in AppState (s.Help).
#pragma once
#include <cstdint>
#include <string>

namespace halvicor {

struct HelpState {
    int32_t Item = 1;
    std::string MakerWebAddress; // what its last line opens
};

} // namespace halvicor
