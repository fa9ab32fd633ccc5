#include "Voice.h"
#include "AppState.h"

namespace halvicor {

namespace {

// Upper bound of the wait for a paused voice to fall silent.
constexpr uint64_t kStopWaitMs = 500;

void ReleaseVoice(AppState& s) {
    s.VoiceActive = false;
    s.Sys.speech.Release();
}

// Fetches the voice list and clamps the index to it; false when no voice is installed.
bool CreateVoice(AppState& s, uint8_t& voiceIndex) {
    s.VoiceTokens = s.Sys.speech.GetVoices();
    s.LastVoiceIndex = static_cast<uint8_t>(s.VoiceTokens.size() - 1);
    if (voiceIndex >= s.LastVoiceIndex) voiceIndex = s.LastVoiceIndex;
    return !s.VoiceTokens.empty();
}

} // namespace

void SpeakText(AppState& s, uint8_t voiceIndex, const std::string& text) {
    if (text.empty()) return;
    if (s.VoiceActive) {
        auto& speech = s.Sys.speech;
        speech.Pause();
        // Asked before the first sleep: a voice that stops at once costs the next text nothing.
        const uint64_t start = s.Sys.clock.NowMs();
        while (speech.IsSpeaking() && s.Sys.clock.NowMs() - start < kStopWaitMs)
            s.Sys.clock.SleepMs(1);
        ReleaseVoice(s);
    }
    // What the voice may say of itself (that it handed over to another) follows the texts.
    s.Sys.speech.SetNoticeLanguage(s.UiLanguage);
    // No voice: the screen and the braille display still show everything.
    if (CreateVoice(s, voiceIndex)) {
        s.Sys.speech.Speak(voiceIndex, text);
        s.Sys.log.Write("speak", std::to_string(voiceIndex), text);
        s.VoiceActive = true;
    }
}

std::string SelectVoice(AppState& s, uint8_t voiceIndex) {
    if (s.VoiceActive) ReleaseVoice(s);
    if (!CreateVoice(s, voiceIndex)) return "";
    s.VoiceActive = true;
    std::string description = s.VoiceTokens[voiceIndex].description;
    SpeakText(s, voiceIndex, description);
    return s.VoiceTokens[voiceIndex].description;
}

} // namespace halvicor
