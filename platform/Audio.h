#pragma once
#include <cstdint>

namespace platform {

// Adds its samples into a buffer of the device's mix; called on the audio thread.
class IMixSource {
  public:
    virtual ~IMixSource() = default;
    virtual void MixInto(int16_t* interleavedStereo, int frames, int sampleRate) = 0;
    // Whether it has samples to give now or soon; a source that cannot tell keeps the device
    // awake. Called on the main thread.
    virtual bool Sounding() { return true; }
};

// The program's one audio device. It rests (closed, no thread running) once nothing has
// sounded for a while, and opens again when a sound starts.
class IAudio {
  public:
    virtual ~IAudio() = default;
    // Whether the program has a device: true also while it rests.
    virtual bool IsOpen() const = 0;
    virtual int SampleRate() const = 0;
    // The source mixed in after everything else (speech). nullptr removes it.
    virtual void SetPostMixSource(IMixSource* source) = 0;
    // Before a sound starts: a device at rest opens again. From any thread.
    virtual void Resume() {}
    // Asked by the main loop before it waits: lets the device rest once nothing has sounded
    // for a while. How long the loop may wait before it asks again, in ms; negative when it
    // need not ask (the device rests, or there is none).
    virtual int Rest() { return -1; }
};

} // namespace platform
