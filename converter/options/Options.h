#pragma once
#include "shell/ModeBlock.h"
#include <cstdint>

namespace halvicor {
struct AppState;

// F5 in the browser: the three voices say their names, then the screen opens at line 1.
void OpenOptions(AppState& s);
// Draws the ten lines with `item` highlighted and its label on the bottom line.
void ShowOptions(AppState& s, int32_t item);
// Says line `item` with its value in the user's language; the voice lines with the voice
// itself.
void SpeakOption(AppState& s, int32_t item);
// The options screen's row of the mode table.
ModeBlock OptionsBlock();

} // namespace halvicor
