#pragma once
#include "platform/Audio.h"

#include <cstdint>
#include <mutex>

namespace platform {

// The program's one SDL_mixer device: 44100 Hz, signed 16-bit stereo, 256-frame buffers.
class SdlAudio : public IAudio {
  public:
    static constexpr int kRate = 44100;
    // A new sound waits for the next mix: at most 5.8 ms with buffers this short.
    static constexpr int kBufferFrames = 256;

    SdlAudio() = default;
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

  private:
    static void PostMix(void* self, uint8_t* stream, int bytes);

    std::mutex sourceMutex_; // held by the audio thread while it calls the source
    IMixSource* source_ = nullptr;
    bool open_ = false;
    int rate_ = 0;
};

} // namespace platform
