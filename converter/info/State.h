// The information screens' own state, held in AppState (s.Info).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class TMPEGaudio;

namespace halvicor {

struct InfoState {
    uint16_t Mp3Item = 0;
    uint16_t WavItem = 1;
    std::unique_ptr<TMPEGaudio> Mp3Header; // made and freed by the MP3 screen
    std::string Path;                      // the screen's file: a re-read may move the cursor
    std::string LineShown; // its current line as last drawn, for the braille display
};

} // namespace halvicor
