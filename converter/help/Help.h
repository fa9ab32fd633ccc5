#pragma once
#include "shell/ModeBlock.h"
#include <cstdint>
#include <string>

namespace halvicor {
struct AppState;

// The LAME project's own site, opened from line 11.
extern const char* const kLameWebPage;

// F1 in the browser: the menu at line 1 over the product picture.
void OpenHelp(AppState& s);
// Draws the twelve lines with `item` white and its text on the bottom line.
void ShowHelp(AppState& s, int32_t item);
// Says line `item` in the current language.
void SpeakHelpItem(AppState& s, int32_t item);
// The help menu's row of the mode table.
ModeBlock HelpBlock();

// An address as a browser takes it: one without a scheme is a web page ("http://").
std::string WebPage(const std::string& address);
// An address read aloud: "www.tovimark.pl" gives "w w w dot tovimark dot p l" (parts of
// up to three characters are spelled).
std::string SpokenAddress(const std::string& address, const std::string& dot);

} // namespace halvicor
