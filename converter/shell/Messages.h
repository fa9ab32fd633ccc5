#pragma once
#include <string>

namespace halvicor {
struct AppState;

// A message box whose text is also spoken at once with the options voice. While the event
// log is on, the box is written there instead of being shown.
void ShowMessage(AppState& s, const std::string& text);
} // namespace halvicor
