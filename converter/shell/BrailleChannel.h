#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvicor {
struct AppState;

// The braille display is a channel of its own, apart from the voice: it shows what a sighted
// user reads at the cursor of the current screen (the entry's real name, the menu line, the
// field and its value, the question and its choice), and a message until the next key.

// What the display is to show now: a message on the window, else a message said with no
// screen of its own, else what the first active row's `shown` says. Nothing when that row
// has none (the display keeps what it has).
std::optional<std::string> BrailleText(const AppState& s);
// Hands BrailleText to the display when it differs from what the display was given last.
// The window runs it after every event and timer, so each change of screen or cursor
// reaches the display, also one that speaks nothing.
void ShowBraille(AppState& s);

// A message with no screen of its own (a box, a refusal, an error): on the display until
// the next key.
void ShowBrailleMessage(AppState& s, const std::string& text);
// Says the message with the voice at `voiceIndex`, as SpeakText does, and shows it until the
// next key.
void SpeakMessage(AppState& s, uint8_t voiceIndex, const std::string& text);

// A label and its value as one line of the display: the blanks that set them apart on the
// screen become one.
std::string JoinShown(std::string_view label, std::string_view value);

} // namespace halvicor
