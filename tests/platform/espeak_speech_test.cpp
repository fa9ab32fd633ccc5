#include "platform/espeak/EspeakSpeech.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

using platform::EspeakSpeech;

namespace {

struct FakeAudio : platform::IAudio {
    bool open = true;
    int rate = 44100;
    platform::IMixSource* source = nullptr;
    int resumes = 0;
    bool soundingAtResume = false; // what the source said when it woke the device
    bool IsOpen() const override { return open; }
    int SampleRate() const override { return rate; }
    void SetPostMixSource(platform::IMixSource* s) override { source = s; }
    void Resume() override {
        ++resumes;
        soundingAtResume = source && source->Sounding();
    }
};

const std::string LongText = "This sentence goes on for a good while, long enough to be still "
                             "going when the next one arrives and cuts it off.";
const std::string ShortText = "Halvicor for blinds";

// Generous wait for something the worker does.
bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 5000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// Waits until the engine has produced the whole utterance, which then lies in the queue.
int WholeUtterance(EspeakSpeech& speech) {
    EXPECT_TRUE(WaitFor([&] { return !speech.SynthesisRunning(); }));
    return speech.QueuedSamples();
}

int Peak(const std::vector<int16_t>& samples) {
    int peak = 0;
    for (int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

} // namespace

TEST(EspeakSpeech, VoiceListLeadsWithTheFiveThenEveryOtherVoiceOnce) {
    FakeAudio audio;
    EspeakSpeech speech(audio);
    const auto voices = speech.GetVoices();
    ASSERT_GT(voices.size(), 5u);
    const char* lead[] = {"English (Great Britain)", "English (America)", "English female",
                          "Polish", "Polish female"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(voices[size_t(i)].description, lead[i]) << i;
    EXPECT_NE(voices[2].id, voices[0].id);
    EXPECT_NE(voices[4].id, voices[3].id);
    std::set<std::string> ids;
    for (const auto& v : voices) {
        EXPECT_TRUE(ids.insert(v.id).second) << "repeated: " << v.id;
        EXPECT_FALSE(v.description.empty()) << v.id;
        EXPECT_NE(v.description.back(), ' ') << v.id;
    }
    // The same list from every call and every instance.
    EspeakSpeech other(audio);
    EXPECT_EQ(other.GetVoices().size(), voices.size());
    EXPECT_EQ(other.GetVoices().back().id, voices.back().id);
}

TEST(EspeakSpeech, JoinsTheMixOnlyWhileTheAudioIsOpen) {
    for (bool open : {true, false}) {
        FakeAudio audio;
        audio.open = open;
        {
            EspeakSpeech speech(audio);
            EXPECT_EQ(audio.source, open ? &speech : nullptr) << open;
        }
        EXPECT_EQ(audio.source, nullptr) << open;
    }
}

TEST(EspeakSpeech, MixesIntoBothChannelsResampledToTheDeviceRate) {
    FakeAudio audio;
    EspeakSpeech speech(audio);
    const int engineRate = EspeakSpeech::EngineRate();
    for (int rate : {22050, 44100, 48000, 8000}) {
        speech.Speak(0, ShortText);
        const int queued = WholeUtterance(speech);
        ASSERT_GT(queued, engineRate / 10) << rate;
        // Half the utterance: the queue gives up the samples those frames cover (give or
        // take the one the last frame stands on).
        const int frames = int(int64_t(queued / 2) * rate / engineRate);
        std::vector<int16_t> buffer(size_t(frames) * 2, 0);
        speech.MixInto(buffer.data(), frames, rate);
        const double perFrame = double(engineRate) / rate;
        EXPECT_NEAR(queued - speech.QueuedSamples(), frames * perFrame, perFrame + 1) << rate;
        EXPECT_GT(Peak(buffer), 1000) << rate;
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(buffer[size_t(2 * i)], buffer[size_t(2 * i + 1)]) << rate << " " << i;
        // The rest, and speech is over.
        buffer.assign(size_t(queued) * 2 * 6, 0);
        speech.MixInto(buffer.data(), queued * 6, rate);
        EXPECT_FALSE(speech.IsSpeaking()) << rate;
    }
}

TEST(EspeakSpeech, AnUtteranceLastsAsLongAtEveryDeviceRate) {
    // Mixed a device buffer at a time, as the audio thread does: the last samples come out
    // of the resampler too, and speech ends with the buffer that holds them.
    FakeAudio audio;
    EspeakSpeech speech(audio);
    const int engineRate = EspeakSpeech::EngineRate();
    constexpr int Buffer = 512;
    for (int rate : {22050, 44100, 48000, 8000}) {
        speech.Speak(0, ShortText);
        const int64_t frames = int64_t(WholeUtterance(speech)) * rate / engineRate;
        std::vector<int16_t> buffer(2 * Buffer);
        int64_t mixed = 0;
        while (speech.IsSpeaking() && mixed < frames + 10 * Buffer) {
            speech.MixInto(buffer.data(), Buffer, rate);
            mixed += Buffer;
        }
        EXPECT_GE(mixed, frames) << rate;
        EXPECT_LT(mixed, frames + Buffer) << rate;
    }
}

TEST(EspeakSpeech, MixAddsWithSaturation) {
    FakeAudio audio;
    EspeakSpeech speech(audio);
    for (int16_t fill : {int16_t(32767), int16_t(-32768)}) {
        speech.Speak(0, ShortText);
        ASSERT_TRUE(WaitFor([&] { return !speech.SynthesisRunning(); }));
        const int frames = speech.QueuedSamples() * 2;
        std::vector<int16_t> buffer(size_t(frames) * 2, fill);
        speech.MixInto(buffer.data(), frames, 44100);
        // A wrapped sum would land far on the other side.
        for (int16_t s : buffer)
            ASSERT_TRUE(fill > 0 ? s >= -1 : s <= -1) << fill << " " << s;
        EXPECT_TRUE(
            std::any_of(buffer.begin(), buffer.end(), [&](int16_t s) { return s != fill; }));
    }
}

TEST(EspeakSpeech, SecondSpeakCutsTheFirstAtOnce) {
    FakeAudio audio;
    EspeakSpeech speech(audio);
    speech.Speak(0, ShortText);
    const int alone = WholeUtterance(speech);

    speech.Speak(0, LongText);
    ASSERT_TRUE(WaitFor([&] { return speech.QueuedSamples() > 2 * alone; }));
    speech.Speak(0, ShortText);
    // The first one's samples are gone (there were more than twice the second's); the
    // second's are there, as many as when it was said alone give or take the engine's
    // variation, and all of them already on a slow machine.
    EXPECT_LE(speech.QueuedSamples(), alone + alone / 5);
    EXPECT_TRUE(speech.IsSpeaking());
    // Only the second is heard: about as long as when said alone (the engine varies its
    // timing a little from one utterance to the next), far short of the first one's rest.
    const int second = WholeUtterance(speech);
    EXPECT_NEAR(second, alone, alone * 0.2);
    EXPECT_TRUE(speech.IsSpeaking());
}

TEST(EspeakSpeech, SpeakReturnsWithTheFirstSamplesReadyForTheNextMix) {
    // Whatever the caller does next (the screen is drawn) cannot hold the synthesis up, and
    // the resampler lets the first samples out at once. Both texts begin with sound.
    FakeAudio audio;
    EspeakSpeech speech(audio);
    for (const char* text : {"up", "Album one"}) {
        speech.Speak(0, text);
        EXPECT_GT(speech.QueuedSamples(), 0) << text;
        std::vector<int16_t> buffer(2 * 256, 0);
        speech.MixInto(buffer.data(), 256, 44100);
        EXPECT_GT(Peak(buffer), 0) << text;
    }
}

// The voice begins a word such as "two" with tens of milliseconds of zeros (the closure of
// its "t"); the word is heard from its first sound on.
TEST(EspeakSpeech, AnUtteranceIsHeardFromItsFirstSound) {
    FakeAudio audio;
    EspeakSpeech speech(audio);
    for (const char* text : {"two", "tea", "converting", "song.wav", "up"}) {
        speech.Speak(0, text);
        WholeUtterance(speech);
        std::vector<int16_t> buffer(2 * 4096, 0);
        speech.MixInto(buffer.data(), 4096, 44100);
        const auto first = std::find_if(buffer.begin(), buffer.end(),
                                        [](int16_t v) { return std::abs(int(v)) >= 100; });
        ASSERT_NE(first, buffer.end()) << text;
        EXPECT_LT((first - buffer.begin()) / 2, 44) << text << ": more than 1 ms of silence";
    }
}

// A device at rest is woken with the text already asked for, so that it cannot go back to
// rest before the first samples; nothing to say wakes nothing.
TEST(EspeakSpeech, SpeakWakesTheDeviceForTheTextItAsks) {
    FakeAudio audio;
    EspeakSpeech speech(audio);
    EXPECT_FALSE(speech.Sounding());
    speech.Speak(0, ShortText);
    EXPECT_EQ(audio.resumes, 1);
    EXPECT_TRUE(audio.soundingAtResume);
    EXPECT_TRUE(speech.Sounding());
    const int queued = WholeUtterance(speech);
    std::vector<int16_t> buffer(size_t(queued) * 2 * 4, 0);
    speech.MixInto(buffer.data(), queued * 4, 44100);
    EXPECT_FALSE(speech.Sounding()) << "heard to its end";
    speech.Speak(0, "");
    EXPECT_EQ(audio.resumes, 1);
}

TEST(EspeakSpeech, AnyVoiceIndexSpeaks) {
    FakeAudio audio;
    EspeakSpeech speech(audio);
    const int count = int(speech.GetVoices().size());
    for (int index : {0, 2, 4, count - 1, count, count + 100, -1}) {
        speech.Speak(index, ShortText);
        EXPECT_GT(WholeUtterance(speech), 1000) << index;
    }
}

TEST(EspeakSpeech, PauseAndReleaseStopTheUtterance) {
    for (bool release : {false, true}) {
        FakeAudio audio;
        EspeakSpeech speech(audio);
        speech.Speak(0, LongText);
        ASSERT_TRUE(WaitFor([&] { return speech.QueuedSamples() > 0; })) << release;
        release ? speech.Release() : speech.Pause();
        EXPECT_TRUE(WaitFor([&] { return !speech.IsSpeaking(); })) << release;
        // Nothing left to hear, now or once the worker has noticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(speech.IsSpeaking()) << release;
        std::vector<int16_t> buffer(2048, 0);
        speech.MixInto(buffer.data(), 1024, 44100);
        EXPECT_EQ(Peak(buffer), 0) << release;
        // And the voice speaks again afterwards.
        speech.Speak(0, ShortText);
        EXPECT_GT(WholeUtterance(speech), 1000) << release;
    }
}

TEST(EspeakSpeech, ClosedAudioSpeaksNothing) {
    FakeAudio audio;
    audio.open = false;
    EspeakSpeech speech(audio);
    EXPECT_GT(speech.GetVoices().size(), 5u); // still listed for the options screen
    speech.Speak(0, ShortText);
    EXPECT_FALSE(speech.IsSpeaking());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(speech.IsSpeaking());
    EXPECT_EQ(speech.QueuedSamples(), 0);
}

TEST(EspeakSpeech, NoEngineDataGivesNoVoicesAndSilence) {
    // The engine starts once per process, so this runs in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An existing folder without the data (espeak-ng falls back to its own for a missing one).
    std::string empty = (std::filesystem::temp_directory_path() / "halvicor-espeak-XXXXXX");
    ASSERT_NE(mkdtemp(empty.data()), nullptr);
    EXPECT_EXIT(
        {
            setenv("ESPEAK_DATA_PATH", empty.c_str(), 1);
            FakeAudio audio;
            EspeakSpeech speech(audio);
            speech.Speak(0, ShortText);
            const bool ok =
                speech.GetVoices().empty() && !speech.IsSpeaking() && audio.source == nullptr;
            std::filesystem::remove(empty); // the child made one of its own
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "espeak-ng could not start");
    std::filesystem::remove(empty);
}

TEST(EspeakSpeech, KeepsUpWithTheMainAndAudioThreadsAtOnce) {
    FakeAudio audio;
    EspeakSpeech speech(audio);
    std::atomic<bool> quit = false;
    std::atomic<int> loudest = 0;
    std::thread mixer([&] { // the audio thread, pulling about ten times faster than real time
        std::vector<int16_t> buffer(1024);
        while (!quit) {
            std::fill(buffer.begin(), buffer.end(), 0);
            audio.source->MixInto(buffer.data(), 512, 44100);
            loudest = std::max(loudest.load(), Peak(buffer));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const int voices = int(speech.GetVoices().size());
    for (int i = 0; i < 200; ++i) {
        if (i % 7 == 3)
            speech.Pause();
        else
            speech.Speak((i * 37) % voices, i % 2 ? ShortText : LongText);
        speech.IsSpeaking();
        std::this_thread::sleep_for(std::chrono::microseconds(300 * (i % 5)));
    }
    // The long text is more than the queue holds: the worker waits for the mix to make room.
    speech.Speak(0, LongText);
    EXPECT_TRUE(WaitFor([&] { return !speech.IsSpeaking(); }));
    quit = true;
    mixer.join();
    EXPECT_GT(loudest.load(), 1000);
}
