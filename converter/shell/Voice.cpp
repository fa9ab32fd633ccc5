#include "Voice.h"
#include "AppState.h"
#include "Tr.h"
#include "platform/i18n/Languages.h"
#include <functional>
#include <iterator>

namespace halvicor {

namespace {

// Upper bound of the wait for a paused voice to fall silent.
constexpr uint64_t kStopWaitMs = 500;

// The interface languages, by their number.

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

// The language of the texts, and what the voice says of itself in it.
platform::TextLanguage TextLanguageOf(const AppState& s) {
    platform::TextLanguage language;
    language.index = s.UiLanguage;
    language.code = LanguageCode(s.UiLanguage);
    // TRANSLATORS: said by the built-in voice when the system's speech service went away.
    language.lostNotice =
        Tr(s, "The system speech service is gone; the built-in voice speaks now.");
    // TRANSLATORS: said once the system's speech service answers again and speaks again.
    language.backNotice = Tr(s, "The system speech service is back.");
    return language;
}

void Say(AppState& s, uint8_t voiceIndex, const std::string& text,
         const std::function<void(uint8_t)>& speak) {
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
    // Each text goes in the language of the texts, which is also that of what the voice
    // may say of itself (that it handed over to another).
    s.Sys.speech.SetLanguage(TextLanguageOf(s));
    // No voice: the screen and the braille display still show everything.
    if (CreateVoice(s, voiceIndex)) {
        speak(voiceIndex);
        s.Sys.log.Write("speak", std::to_string(voiceIndex), text);
        s.VoiceActive = true;
    }
}

} // namespace

std::string LanguageCode(int32_t uiLanguage) {
    const i18n::Language* language = i18n::LanguageAt(uiLanguage);
    return language ? std::string(language->speech) : std::string();
}

void SpeakText(AppState& s, uint8_t voiceIndex, const std::string& text) {
    Say(s, voiceIndex, text, [&](uint8_t voice) { s.Sys.speech.Speak(voice, text); });
}

void SpeakCharacter(AppState& s, uint8_t voiceIndex, const std::string& character,
                    const std::string& said) {
    Say(s, voiceIndex, said,
        [&](uint8_t voice) { s.Sys.speech.SpeakCharacter(voice, character, said); });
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
