#pragma once
#include <string>

namespace halvicor {
struct AppState;

constexpr int kLastRow = 21; // rows 0 to 21 make the list window
constexpr int kPageSize = 21;

// The moves: change the cursor, announce the new entry, redraw the list pictures.
void MoveUp(AppState& s);
void MoveDown(AppState& s);
void PageUp(AppState& s);
void PageDown(AppState& s);
void MoveHome(AppState& s);
void MoveEnd(AppState& s);

// Enters the current folder, or the parent for "..", with the single saved position.
void EnterFolder(AppState& s);
void AppendFolder(AppState& s, const std::string& name);
std::string ParentPath(const std::string& path);

} // namespace halvicor
