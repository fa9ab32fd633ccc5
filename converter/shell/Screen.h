#pragma once
#include <string>

namespace halvicor {
struct AppState;

constexpr int kListWidth = 900, kListHeight = 450, kLineWidth = 900, kLineHeight = 150;

// What ClearScreen paints; every kind also blanks the bottom line.
enum class ClearKind {
    Black = 0,  // the upper picture black
    Green = 1,  // black with a green rounded rectangle (a WAV file)
    Blue = 2,   // black with a blue rounded rectangle (an MP3 file)
    Window = 10 // the window black, the upper picture kept
};
void ClearScreen(AppState& s, ClearKind kind);
void DrawFileList(AppState& s);
// Blanks the bottom line, draws `text` large and shows it at once.
void DrawBottomLine(AppState& s, const std::string& text);
void ShowScreen(AppState& s);
// Copies the upper picture alone to its place on the window.
void ShowListPicture(AppState& s);
// What paint and resize draw: the first active row of the mode table with its repaint,
// or the upper area black when that row has none.
void RedrawMode(AppState& s);

} // namespace halvicor
