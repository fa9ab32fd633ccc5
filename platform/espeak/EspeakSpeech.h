#pragma once
#include "platform/Audio.h"
#include "platform/Speech.h"
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <espeak-ng/speak_lib.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// Speech through libespeak-ng. A worker thread of its own synthesises the utterance;
// the samples (22050 Hz mono) wait in a queue until the audio thread mixes them into
// the device's buffer through MixInto. The engine is set up once per process; the
// voice list is read then and kept.
class EspeakSpeech : public ISpeech, public IMixSource {
  public:
    // Registers itself as the post-mix source of `audio` when the device is open.
    explicit EspeakSpeech(IAudio& audio);
    ~EspeakSpeech() override;
    EspeakSpeech(const EspeakSpeech&) = delete;
    EspeakSpeech& operator=(const EspeakSpeech&) = delete;

    std::vector<VoiceInfo> GetVoices() override;
    void Speak(int voiceIndex, const std::string& text) override;
    void Pause() override;
    bool IsSpeaking() override;
    void Release() override;
    std::string WhyNoVoices() override;

    void MixInto(int16_t* interleavedStereo, int frames, int sampleRate) override;

    // True from Speak until the engine has produced the whole utterance (or it is cut).
    bool SynthesisRunning();
    // Samples of the current utterance waiting for the mix (at the engine's rate).
    int QueuedSamples();
    static int EngineRate();

  private:
    struct Request {
        std::string voiceId;
        std::string text;
    };

    void Run();
    void StopLocked();
    void RegisterWithAudio();
    // Called from the synthesis callback on the worker; false when the utterance is cut.
    bool Deliver(const int16_t* samples, int count);
    bool Current() const { return synthGeneration_ == generation_ && !stopping_; }
    bool RunningLocked() const { return pending_.has_value() || (synthesizing_ && Current()); }
    static int SynthCallback(short* wav, int count, espeak_EVENT* events);

    IAudio& audio_;
    bool registered_ = false; // main thread only

    std::mutex mutex_;
    std::condition_variable wake_; // a request, a stop, or room in the queue
    std::optional<Request> pending_;
    uint64_t generation_ = 0;      // bumped by every Speak and stop
    uint64_t synthGeneration_ = 0; // the utterance the worker is synthesising
    bool synthesizing_ = false;
    bool stopping_ = false;
    bool waitingForRoom_ = false;

    // Ring buffer of engine samples, allocated once so that neither thread allocates.
    std::vector<int16_t> ring_;
    size_t readPos_ = 0;
    // Written under mutex_; atomic so that pollers of QueuedSamples never hold up the worker.
    std::atomic<size_t> queued_ = 0;
    // Linear resampler state: the last sample taken and the position after it (16.16).
    int previous_ = 0;
    uint32_t phase_ = 0;

    std::thread worker_;
};

} // namespace platform
