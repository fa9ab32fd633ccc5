/*
 * Opens SdlAudio on SDL's dummy driver, which needs no sound hardware, and on a driver name that
 * does not exist. A counting source hooked in after the mix is called from the audio thread; it
 * records what it gets in atomics, which the test thread polls.
 */
#include "platform/sdl/SdlAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace platform;

namespace {

class CountingSource : public IMixSource {
  public:
    void MixInto(int16_t* samples, int frames, int sampleRate) override {
        samples[0] += 1; // the buffer is writable
        frames_ += frames;
        if (frames > largest_) largest_ = frames;
        rate_ = sampleRate;
        ++calls_;
    }
    std::atomic<int> calls_{0}, frames_{0}, largest_{0}, rate_{0};
};

// Polls for at most 300 * 10 ms, about 3 s, and returns as soon as the value is reached.
bool WaitFor(const std::atomic<int>& value, int atLeast) {
    for (int i = 0; i < 300 && value < atLeast; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return value >= atLeast;
}

} // namespace

TEST(SdlAudio, DummyDeviceOpensAndCallsThePostMixSource) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlAudio audio;
    ASSERT_TRUE(audio.Open());
    EXPECT_TRUE(audio.IsOpen());
    EXPECT_EQ(audio.SampleRate(), 44100);

    CountingSource source;
    audio.SetPostMixSource(&source);
    ASSERT_TRUE(WaitFor(source.calls_, 3));
    EXPECT_EQ(source.rate_, 44100);
    // Short mixes, so that a new sound is heard within 5.8 ms.
    EXPECT_EQ(source.frames_ % 256, 0);
    EXPECT_EQ(source.largest_, 256);

    audio.SetPostMixSource(nullptr);
    // Read after the removal, so calls made before it do not count. The 60 ms below would hold
    // about ten mixes of 256 frames at 44100 Hz.
    const int calls = source.calls_;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(source.calls_, calls); // removed: never called again

    audio.Close();
    EXPECT_FALSE(audio.IsOpen());
    EXPECT_EQ(audio.SampleRate(), 0);
}

TEST(SdlAudio, WithoutADeviceItStaysClosed) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SdlAudio audio;
    CountingSource source;
    EXPECT_FALSE(audio.Open());
    EXPECT_FALSE(audio.IsOpen());
    audio.SetPostMixSource(&source);
    audio.SetPostMixSource(nullptr);
    unsetenv("SDL_AUDIODRIVER");
}
