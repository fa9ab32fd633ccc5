#pragma once
#include <string>
#include <vector>

namespace platform {

struct VoiceInfo {
    std::string id;          // what the engine loads
    std::string description; // readable name, spoken and shown
};

// Text-to-speech. One utterance at a time; Speak cuts off whatever was being said.
class ISpeech {
  public:
    virtual ~ISpeech() = default;
    virtual std::vector<VoiceInfo> GetVoices() = 0;
    // Starts saying `text` with the voice at `voiceIndex` of GetVoices; returns without
    // waiting for it to be heard.
    virtual void Speak(int voiceIndex, const std::string& text) = 0;
    // Stops the utterance in progress.
    virtual void Pause() = 0;
    // True while an utterance is being synthesised or its samples are still queued.
    virtual bool IsSpeaking() = 0;
    // Why GetVoices is empty (no engine, no voice data), for the user to read.
    virtual std::string WhyNoVoices() = 0;
    // Stops what is being said at once; the voices stay loaded for the next Speak.
    virtual void Release() = 0;
    // The language of the program's texts (0 English, 1 Polish), for what a back end says
    // of itself, such as the notice that it has handed over to another voice.
    virtual void SetNoticeLanguage(int language) { (void)language; }
};

} // namespace platform
