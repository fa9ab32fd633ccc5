#pragma once
#include "platform/Audio.h"
#include "platform/Speech.h"
#include <SDL2/SDL_audio.h>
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
// the device's buffer through MixInto, resampled to the device's rate by an SDL audio
// stream. The silence an utterance begins with is left out, so that its first sound is
// heard at once. Speak opens a device at rest and returns once the worker has made the first
// samples (or after 50 ms at most), so that what the caller does next does not hold the
// synthesis up. The engine is set up once per process; the voice list is read then and kept.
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
    // While an utterance is made or heard, so that the device stays awake for it.
    bool Sounding() override;

    // True from Speak until the engine has produced the whole utterance (or it is cut).
    bool SynthesisRunning();
    // Samples of the current utterance not yet heard (at the engine's rate): those in the
    // queue and those the resampler holds.
    int QueuedSamples();
    static int EngineRate();

  private:
    struct Request {
        std::string voiceId;
        std::string text;
    };

    void Run();
    void StopLocked();
    // The mix's side, all under mutex_: the resampler for `rate` (false when SDL has none).
    bool UseRateLocked(int rate);
    // Device frames the resampler may give now, of those the utterance's samples make.
    int ReadyFramesLocked();
    // Adds up to `frames` resampled frames to both channels of `out`; how many it added.
    int TakeFramesLocked(int16_t* out, int frames);
    void FeedFromRingLocked(size_t wanted);
    // Silence after the last samples, so that the resampler lets them out.
    void FeedTailLocked();
    // The device frames the utterance's samples make.
    uint64_t UtteranceFramesLocked() const;
    // Every sample synthesised and its frames given out (or the tail given up on).
    bool UtteranceHeardLocked() const;
    void ClearResamplerLocked();
    void UpdateQueuedLocked();
    void RegisterWithAudio();
    // Called from the synthesis callback on the worker; false when the utterance is cut.
    bool Deliver(const int16_t* samples, int count);
    bool Current() const { return synthGeneration_ == generation_ && !stopping_; }
    bool RunningLocked() const { return pending_.has_value() || (synthesizing_ && Current()); }
    static int SynthCallback(short* wav, int count, espeak_EVENT* events);

    IAudio& audio_;
    bool registered_ = false; // main thread only

    std::mutex mutex_;
    std::condition_variable wake_;    // a request, a stop, or room in the queue
    std::condition_variable started_; // samples delivered, or a synthesis ended
    std::optional<Request> pending_;
    uint64_t generation_ = 0;      // bumped by every Speak and stop
    uint64_t synthGeneration_ = 0; // the utterance the worker is synthesising
    bool synthesizing_ = false;
    bool leading_ = false; // no sound of the utterance made yet: its zeros are dropped
    bool stopping_ = false;
    bool waitingForRoom_ = false;

    // Ring buffer of engine samples, allocated once so that neither thread allocates (the
    // resampler reuses buffers of its own once they have grown to the largest chunk).
    std::vector<int16_t> ring_;
    size_t readPos_ = 0;
    size_t ringCount_ = 0;
    // Written under mutex_; atomic so that pollers of QueuedSamples never hold up the worker.
    std::atomic<size_t> queued_ = 0;

    // The resampler from the engine's rate to the device's, and what went through it for
    // this utterance: engine samples in, silence after them, device frames out.
    SDL_AudioStream* stream_ = nullptr;
    int streamRate_ = 0;
    uint64_t fed_ = 0;
    uint64_t tailFed_ = 0;
    uint64_t taken_ = 0;
    std::vector<int16_t> resampled_;

    std::thread worker_;
};

} // namespace platform
