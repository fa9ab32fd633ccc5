#pragma once
#include <cstdint>
#include <string>

namespace halvicor {
struct AppState;

// Says `text` with the voice at `voiceIndex`, cutting off whatever was being said.
// An empty text does nothing.
void SpeakText(AppState& s, uint8_t voiceIndex, const std::string& text);

// Says one character the user typed (" " for the space bar) as SpeakText would say `said`,
// letting the voice spell it the user's way where it can.
void SpeakCharacter(AppState& s, uint8_t voiceIndex, const std::string& character,
                    const std::string& said);

// Makes the voice current, says its description with it and returns the description.
std::string SelectVoice(AppState& s, uint8_t voiceIndex);

// The code of an interface language for a speech service ("en", "pl"); empty for a number
// that names no language.
std::string LanguageCode(int32_t uiLanguage);

inline uint8_t LowByte(int32_t v) {
    return static_cast<uint8_t>(v & 0xFF);
}

} // namespace halvicor
