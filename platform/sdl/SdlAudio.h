#pragma once
#include "platform/Audio.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

// What plays on the device beside the post-mix source (the music, the effects): asked
// whether it sounds, and told to let go of what it holds in the mixer before the device
// rests. Main thread only.
class IDeviceSound {
  public:
    virtual ~IDeviceSound() = default;
    virtual bool Sounding() = 0;
    virtual void BeforeRest() = 0;
};

// The program's one SDL_mixer device: 44100 Hz, signed 16-bit stereo, 256-frame buffers.
// With nothing to play for RestAfterMs it closes, so that no thread of ours runs and the
// sound server may sleep; a sound that starts opens it again.
class SdlAudio : public IAudio {
  public:
    static constexpr int kRate = 44100;
    // A new sound waits for the next mix: at most 5.8 ms with buffers this short.
    static constexpr int kBufferFrames = 256;
    // Long enough that a user moving through the list keeps the device open between keys.
    static constexpr int kRestAfterMs = 2000;

    explicit SdlAudio(int restAfterMs = kRestAfterMs) : restAfterMs_(restAfterMs) {}
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // False without a usable device: one line on stderr, and the audio stays closed.
    bool Open();
    void Close();

    bool IsOpen() const override { return open_; }
    // The opened rate; 0 while closed.
    int SampleRate() const override { return open_ ? rate_ : 0; }
    // Safe from the main thread while the device plays: once it returns, the old source
    // is no longer called.
    void SetPostMixSource(IMixSource* source) override;
    void Resume() override;
    int Rest() override;
    // Whether the mixer runs now (open and not resting): SDL_mixer may be called then.
    bool Awake();

    // The player and the effects, asked before the device rests. Main thread only.
    void Attach(IDeviceSound* sound);
    void Detach(IDeviceSound* sound);

  private:
    static void PostMix(void* self, uint8_t* stream, int bytes);
    bool OpenDevice();
    void CloseDevice();
    bool SoundingNow();

    std::mutex sourceMutex_; // held by the audio thread while it calls the source
    IMixSource* source_ = nullptr;
    bool open_ = false;
    int rate_ = 0;

    const int restAfterMs_;
    std::mutex deviceMutex_; // the device's opening and closing
    bool awake_ = false;
    bool reopenFailed_ = false; // said once on stderr
    uint64_t lastSoundMs_ = 0;
    std::vector<IDeviceSound*> sounds_;
};

} // namespace platform
