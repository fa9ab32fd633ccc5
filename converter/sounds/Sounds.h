#pragma once
// The sound effects, the cue tones and the help picture, loaded at start-up from the three
// data files beside the program (or in ../share/halvicor2 relative to it).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace halvicor {
struct AppState;

// A data file that is missing or shorter than what the loader reads.
class DataFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The start-up steps, in the order the program calls them; each raises DataFileError.
void CreateCueTones(AppState& s);
void LoadCueSource(AppState& s);
void BuildCueTones(AppState& s);
void LoadEffects(AppState& s);
void LoadPicture(AppState& s);

// The cue source panned to row 1 (left only) to 9 (right only): a 46-byte WAV header and
// 39310 stereo frames.
std::vector<uint8_t> BuildCueTone(const std::vector<uint8_t>& source, int row);

// Plays effect n (1 to 9) and returns when it has ended.
void PlayEffect(AppState& s, int n);
// Starts the cue tone of row 1 to 9 and returns at once; it cuts off the sound before.
void PlayCueTone(AppState& s, int row);

} // namespace halvicor
