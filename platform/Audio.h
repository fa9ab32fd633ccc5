#pragma once
#include <cstdint>

namespace platform {

// Adds its samples into a buffer of the device's mix; called on the audio thread.
class IMixSource {
  public:
    virtual ~IMixSource() = default;
    virtual void MixInto(int16_t* interleavedStereo, int frames, int sampleRate) = 0;
};

// The program's one audio device.
class IAudio {
  public:
    virtual ~IAudio() = default;
    virtual bool IsOpen() const = 0;
    virtual int SampleRate() const = 0;
    // The source mixed in after everything else (speech). nullptr removes it.
    virtual void SetPostMixSource(IMixSource* source) = 0;
};

} // namespace platform
