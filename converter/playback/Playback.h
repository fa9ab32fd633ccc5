#pragma once
// Playing WAV and MP3 files in the background from the file list. Nothing is spoken or
// drawn when playback starts, stops or moves.

namespace halvicor {
struct AppState;

// Enter on the current entry: starts a WAV or MP3 file, stops it when it is the one
// started, or switches to it. A file that cannot be played is said, with why, in the
// user's language.
void TogglePlayback(AppState& s);
// Left and Right: a tenth of the file back or forward, while a file is started.
void SeekBack(AppState& s);
void SeekForward(AppState& s);
// Called before any action on a file.
void StopPlayback(AppState& s);

} // namespace halvicor
