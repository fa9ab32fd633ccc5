#pragma once
#include <exception>
#include <string>

namespace halvicor {
struct AppState;

// A message box whose text is also spoken at once with the options voice, and shown on the
// braille display until the next key. While the event log is on, the box is written there
// instead of being shown. Where the desktop has no message system, the text is shown on
// the window instead (ShowScreenMessage).
void ShowMessage(AppState& s, const std::string& text);
// The same box, its text not spoken (start-up speaks it after the title).
void ShowMessageBox(AppState& s, const std::string& text);

// What an error is said with, in the user's language: the system's reason for a system
// error (std::system_error), "Not enough memory." when memory ran out, else its own text.
std::string ErrorText(const AppState& s, const std::exception& e);
// The system's reason for the errno value `error`, as a sentence in the user's language.
std::string SystemReason(const AppState& s, int error);

// Shows `text` on the window in large letters until the next key, which only takes it
// away, as closing a box would.
void ShowScreenMessage(AppState& s, const std::string& text);
// The same for a notice, which also shows on the braille display: the next key takes it
// away and then does what it does on the screen.
void ShowScreenNotice(AppState& s, const std::string& text);
// Draws the message on the window; false when none is shown.
bool DrawScreenMessage(AppState& s);
// Takes the message away and redraws the screen; false when none was shown, or when it
// was a notice, whose key goes on.
bool DismissScreenMessage(AppState& s);

} // namespace halvicor
