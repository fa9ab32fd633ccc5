/*
 * Exercises the SDL audio device through SDL's dummy driver, which needs no sound hardware:
 * mixing, resting when quiet, waking, and a failed open. The driver is picked through the
 * environment, so it has to be set before Open. A counting source is called from the audio thread
 * while the test thread reads its atomics. Rest answers with the milliseconds until it should be
 * asked again, or a negative number when there is nothing to wait for.
 */
#include "platform/sdl/SdlAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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
        // Counted last, so a test that has seen a call counted also sees that call's frames and
        // rate.
        ++calls_;
    }
    bool Sounding() override { return sounding_; }
    std::atomic<int> calls_{0}, frames_{0}, largest_{0}, rate_{0};
    std::atomic<bool> sounding_{true};
};

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Whether SDL runs an audio thread in this process.
bool AudioThreadRuns() {
    // Linux lists one directory per thread here, with the thread's name in comm; matching the
    // start is enough, whatever follows it.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        if (std::getline(in, name) && name.rfind("SDLAudio", 0) == 0) return true;
    }
    return false;
}

bool WaitFor(const std::atomic<int>& value, int atLeast) {
    // Gives up after about 3 s; the comparison is made once more after the last sleep.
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
    // Read after the removal, so a call still under way when SetPostMixSource returned would show
    // as a higher count. The 60 ms that follow would hold about ten mixes of 256 frames.
    const int calls = source.calls_;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(source.calls_, calls); // removed: never called again

    audio.Close();
    EXPECT_FALSE(audio.IsOpen());
    EXPECT_EQ(audio.SampleRate(), 0);
}

// At rest no thread of the device runs; the program keeps its device all the same.
TEST(SdlAudio, RestsOnceNothingHasSoundedForAWhileAndASoundWakesIt) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlAudio audio(100);
    ASSERT_TRUE(audio.Open());
    CountingSource source;
    audio.SetPostMixSource(&source);

    EXPECT_GT(audio.Rest(), 0);
    // Longer than the 100 ms rest delay, so only the sounding source can explain a positive answer
    // next.
    SleepMs(150);
    EXPECT_GT(audio.Rest(), 0) << "a sound keeps it awake however long it lasts";
    EXPECT_TRUE(audio.Awake());

    source.sounding_ = false;
    const int wait = audio.Rest();
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 100) << "the loop looks again when the rest is due";
    // The 20 ms are a margin for the wait to have surely run out.
    SleepMs(wait + 20);
    EXPECT_LT(audio.Rest(), 0);
    EXPECT_FALSE(audio.Awake());
    EXPECT_FALSE(AudioThreadRuns());
    const int calls = source.calls_;
    SleepMs(60);
    EXPECT_EQ(source.calls_, calls);
    EXPECT_LT(audio.Rest(), 0) << "at rest the loop need not ask again";
    EXPECT_TRUE(audio.IsOpen());
    EXPECT_EQ(audio.SampleRate(), 44100);

    audio.Resume();
    EXPECT_TRUE(audio.Awake());
    // The count carries on from before the rest, hence three more than the earlier value.
    ASSERT_TRUE(WaitFor(source.calls_, calls + 3)) << "the source is mixed again";
    EXPECT_TRUE(AudioThreadRuns());
    EXPECT_EQ(source.largest_, 256);
    // The source is still silent, so this wait comes from Resume; more than 50 of the 100 ms left
    // shows a fresh period.
    const int again = audio.Rest();
    EXPECT_GT(again, 50) << "a sound that starts begins the wait again";
    audio.SetPostMixSource(nullptr);
}

TEST(SdlAudio, WithoutADeviceItStaysClosed) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SdlAudio audio;
    CountingSource source;
    EXPECT_FALSE(audio.Open());
    EXPECT_FALSE(audio.IsOpen());
    // Without an open device, Resume must not wake anything, and setting or clearing a source must
    // still be possible.
    audio.Resume();
    EXPECT_FALSE(audio.Awake());
    EXPECT_LT(audio.Rest(), 0);
    audio.SetPostMixSource(&source);
    audio.SetPostMixSource(nullptr);
    // The environment outlasts the test, and a later one in this process would otherwise inherit
    // the bad driver name.
    unsetenv("SDL_AUDIODRIVER");
}
