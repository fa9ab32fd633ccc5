// The shell's own state, held in AppState (s.Braille).
#pragma once
#include <string>

namespace halvicor {

// What the braille display shows besides the screen.
struct BrailleState {
    std::string Message; // a message with no screen of its own, until the next key
    std::string Given;   // what the display was given last
};

} // namespace halvicor
