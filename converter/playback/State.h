// Playback's own state, held in AppState (s.Playback). Other screens stop it through
// StopPlayback, never by this state.
#pragma once

namespace halvicor {

struct PlaybackState {
    bool Playing = false; // a file started with Enter plays
};

} // namespace halvicor
