#pragma once
#include <cstdint>
#include <string>

namespace halvicor {
struct AppState;

// Says `text` with the voice at `voiceIndex`, cutting off whatever was being said.
// An empty text does nothing.
void SpeakText(AppState& s, uint8_t voiceIndex, const std::string& text);

// Makes the voice current, says its description with it and returns the description.
std::string SelectVoice(AppState& s, uint8_t voiceIndex);

inline uint8_t LowByte(int32_t v) {
    return static_cast<uint8_t>(v & 0xFF);
}

} // namespace halvicor
