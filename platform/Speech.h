#pragma once
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct VoiceInfo {
    VoiceInfo() = default;
    VoiceInfo(std::string id_, std::string description_, std::string language_ = {})
        : id(std::move(id_)), description(std::move(description_)), language(std::move(language_)) {
    }
    std::string id;          // what the engine loads
    std::string description; // readable name, spoken and shown
    std::string language;    // the language it speaks ("en-gb", "pl"); empty when unknown
};

// The language of the program's texts, as a back end is told it before each text.
struct TextLanguage {
    int index = 0;           // the program's own number of the language: 0 English, 1 Polish
    std::string code = "en"; // its code for a speech service: "en", "pl"
    // What a back end says of itself in that language: that it has handed over to another
    // voice, and that it speaks again after such a handover.
    std::string lostNotice, backNotice;
};

// Text-to-speech. One utterance at a time; Speak cuts off whatever was being said.
class ISpeech {
  public:
    virtual ~ISpeech() = default;
    virtual std::vector<VoiceInfo> GetVoices() = 0;
    // Starts saying `text` with the voice at `voiceIndex` of GetVoices; returns without
    // waiting for it to be heard.
    virtual void Speak(int voiceIndex, const std::string& text) = 0;
    // A single character the user typed (" " for the space bar), which a back end may say
    // its own way (spelt as the user set it up); `said` is the program's word for it.
    virtual void SpeakCharacter(int voiceIndex, const std::string& character,
                                const std::string& said) {
        (void)character;
        Speak(voiceIndex, said);
    }
    // Stops the utterance in progress.
    virtual void Pause() = 0;
    // True while an utterance is being synthesised or its samples are still queued.
    virtual bool IsSpeaking() = 0;
    // Why GetVoices is empty (no engine, no voice data), for the user to read.
    virtual std::string WhyNoVoices() = 0;
    // Stops what is being said at once; the voices stay loaded for the next Speak.
    virtual void Release() = 0;
    // The language of the texts that follow.
    virtual void SetLanguage(const TextLanguage& language) { (void)language; }
    // True when voice 0 is the voice the user set up for the whole desktop, which speaks
    // every language: then every kind of text starts there.
    virtual bool FirstVoiceIsTheUsers() { return false; }
};

} // namespace platform
