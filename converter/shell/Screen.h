#pragma once
#include <string>

namespace halvicor {
struct AppState;

constexpr int kListWidth = 900, kListHeight = 450, kLineWidth = 900, kLineHeight = 150;

// Kinds: 0 black, 1 green rounded, 2 blue rounded, 10 window black (list kept).
// Every kind also blanks the bottom line.
void ClearScreen(AppState& s, int kind);
void DrawFileList(AppState& s);
// Blanks the bottom line, draws `text` large and shows it at once.
void DrawBottomLine(AppState& s, const std::string& text);
void ShowScreen(AppState& s);
// Copies the upper picture alone to its place on the window.
void ShowListPicture(AppState& s);
// What paint and resize draw in the current mode.
void RedrawMode(AppState& s);

} // namespace halvicor
