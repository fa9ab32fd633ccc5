#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlPlayer.h"
#include "support/Shell.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;

namespace {

void Put16(std::string& b, uint32_t v) {
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
}
// Low half first, as WAV is little-endian: 0x12345678 becomes the bytes 78 56 34 12.
void Put32(std::string& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A mono 16-bit WAV image of a quiet tone.
std::string ToneWav(int ms, uint32_t rate = 22050) {
    const uint32_t frames = rate * uint32_t(ms) / 1000;
    std::string b = "RIFF";
    // The size counts what follows this field: 36 header bytes and two bytes a frame. For 100 ms
    // at 22050 Hz that is 2205 frames, so 36 + 4410 = 4446.
    Put32(b, 36 + frames * 2);
    b += "WAVEfmt ";
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, 1);
    Put32(b, rate);
    Put32(b, rate * 2);
    Put16(b, 2);
    Put16(b, 16);
    b += "data";
    Put32(b, frames * 2);
    for (uint32_t k = 0; k < frames; ++k)
        Put16(b, uint16_t(int16_t(3000 * std::sin(k * 0.1))));
    return b;
}

// Names the file and hands the player its descriptor, as the converter does.
void OpenFile(SdlPlayer& player, const std::string& path) {
    player.SetFileName(path);
    player.Open(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

class SdlPlayback : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(audio.Open());
    }

    std::string File(const std::string& name, const std::string& content) {
        return dir.Write(name, content);
    }

    // Outlives the players, which the tests build on it as locals and which are gone before the
    // fixture is destroyed.
    SdlAudio audio;
    test_support::TempDir dir{"halvicor-player"};
};

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST_F(SdlPlayback, OpensPlaysSeeksAndCloses) {
    SdlPlayer player(audio);
    OpenFile(player, File("tone.wav", ToneWav(2000)));
    EXPECT_EQ(player.Error(), 0);
    EXPECT_NEAR(player.Length(), 2000, 5);
    EXPECT_EQ(player.Position(), 0);

    player.Play();
    SleepMs(150);
    int32_t at = player.Position();
    EXPECT_GT(at, 30);
    EXPECT_LT(at, 1000);

    // A seek stops until the next Play, which goes on from the target.
    player.SetPosition(1500);
    EXPECT_EQ(player.Error(), 0);
    SleepMs(60);
    // An exact comparison is possible here because the position stands still until Play.
    EXPECT_EQ(player.Position(), 1500);
    player.Play();
    SleepMs(60);
    EXPECT_GE(player.Position(), 1500);

    // A target past the end is refused without an error raised; Play still works.
    const int32_t before = player.Position();
    // Refused means that only Error() tells of it: no exception comes, and the next Play clears
    // the error.
    player.SetPosition(player.Length() + 3000);
    EXPECT_NE(player.Error(), 0);
    EXPECT_GE(player.Position(), before);
    player.Play();
    EXPECT_EQ(player.Error(), 0);

    player.Close();
    EXPECT_FALSE(player.IsOpen());
    EXPECT_FALSE(player.FileName().empty()) << "the name is kept";
    // Caught by hand, not with EXPECT_THROW, because the text of the message is checked too.
    try {
        player.Length();
        ADD_FAILURE() << "Length without a device must raise";
    } catch (const PlayerError& e) {
        EXPECT_STREQ(e.what(), "No MCI device open");
    }
    EXPECT_THROW(player.Position(), PlayerError);
    player.Close(); // nothing open: nothing happens
}

// Hears the first sound the device mixes after it is armed.
class FirstSample : public IMixSource {
  public:
    // The buffer is interleaved stereo, hence two values a frame. Once a sample is held, later
    // mixes are ignored until heard_ is set back to -1.
    void MixInto(int16_t* samples, int frames, int) override {
        if (!armed_ || heard_ >= 0) return;
        for (int i = 0; i < frames * 2; ++i)
            if (samples[i] != 0) {
                heard_ = samples[i];
                return;
            }
    }
    std::atomic<bool> armed_{false};
    std::atomic<int> heard_{-1};
};

// Two seconds in which each sample holds its own position: value = 1 + 11025 per second.
std::string RampWav() {
    const uint32_t rate = 22050, frames = rate * 2;
    std::string wav = ToneWav(0, rate);
    wav.replace(4, 4, [&] {
        std::string n;
        Put32(n, 36 + frames * 2);
        return n;
    }());
    wav.replace(40, 4, [&] {
        std::string n;
        Put32(n, frames * 2);
        return n;
    }());
    for (uint32_t k = 0; k < frames; ++k)
        Put16(wav, k / 2 + 1);
    return wav;
}

// Where the first sound the ear hears comes from in the ramp, in seconds; -1 for none.
double HeardAt(FirstSample& ear) {
    for (int i = 0; i < 100 && ear.heard_ < 0; ++i)
        SleepMs(5);
    ear.armed_ = false;
    return ear.heard_ < 0 ? -1 : ear.heard_ / 11025.0;
}

TEST_F(SdlPlayback, PlayAfterASeekSoundsFromTheExactTarget) {
    SdlPlayer player(audio);
    OpenFile(player, File("ramp.wav", RampWav()));
    FirstSample ear;
    audio.SetPostMixSource(&ear);
    for (int32_t target : {300, 1300, 1750}) {
        player.SetPosition(target);
        ear.heard_ = -1;
        ear.armed_ = true;
        player.Play();
        EXPECT_NEAR(HeardAt(ear), target / 1000.0, 0.03) << "seek to " << target;
    }
    audio.SetPostMixSource(nullptr);
}

TEST_F(SdlPlayback, PlayedToItsEndStandsAtTheEndAndPlayStartsAgain) {
    SdlPlayer player(audio);
    OpenFile(player, File("short.wav", ToneWav(100)));
    player.Play();
    SleepMs(400);
    EXPECT_EQ(player.Position(), player.Length());
    player.Play();
    // Well under the 100 ms the file lasts, so a restarted tone cannot have reached its end again.
    SleepMs(30);
    EXPECT_LT(player.Position(), player.Length()) << "rewound to the beginning";
}

TEST_F(SdlPlayback, OpeningANewFileClosesTheOldOneAndFailuresSayWhy) {
    SdlPlayer player(audio);
    // Raw bytes that are not UTF-8 still name the file.
    OpenFile(player, File(std::string("caf\xe9.wav"), ToneWav(500)));
    player.Play();

    try {
        OpenFile(player, File("broken.wav", "RIFF....WAVEjunk"));
        ADD_FAILURE() << "a file that cannot be decoded must raise";
    } catch (const PlayerError& e) {
        EXPECT_STRNE(e.what(), "");
    }
    EXPECT_NE(player.Error(), 0);
    EXPECT_FALSE(player.IsOpen()) << "the old device was closed first";
    EXPECT_FALSE(Mix_PlayingMusic());
}

int OpenDescriptors() {
    int n = 0;
    // The iterator's own descriptor is listed as well, but in both counts a test compares, so it
    // cancels out.
    for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// The player owns the descriptor it is given: closed with the file, and at once when the
// file cannot be played, whichever decoder refused it.
TEST_F(SdlPlayback, TheDescriptorGoesWithTheFile) {
    std::string sevenBits = ToneWav(100);
    // Offset 34 is the header's bits-per-sample field.
    sevenBits[34] = 7; // a sample size no decoder takes, in a header the exact seek reads
    const std::string files[] = {File("seven.wav", sevenBits), File("junk.wav", "RIFF....WAVEjunk"),
                                 File("junk.mp3", std::string(5000, 'x'))};
    SdlPlayer player(audio);
    // Counted once the device and the player exist, so what they hold open is in both counts and
    // only the files can make a difference.
    const int before = OpenDescriptors();
    for (int round = 0; round < 3; ++round) {
        for (const std::string& path : files)
            EXPECT_THROW(OpenFile(player, path), PlayerError) << path;
        OpenFile(player, File("tone.wav", ToneWav(200)));
        player.Play();
        player.Close();
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// What the process writes on stderr, its descriptor 2 included, while `body` runs.
std::string Stderr(const std::function<void()>& body) {
    // Text buffered earlier must go out before descriptor 2 is redirected, or it would land in the
    // capture.
    std::fflush(stderr);
    const int saved = ::dup(2);
    std::FILE* capture = std::tmpfile();
    ::dup2(::fileno(capture), 2);
    body();
    // The same again before switching back, so that what the body left in the buffer is still
    // captured.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // Writes through descriptor 2 moved the offset it shares with the capture file, so reading has
    // to start over from the beginning.
    std::rewind(capture);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0)
        text.append(buffer, n);
    std::fclose(capture);
    return text;
}

int Lines(const std::string& text) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        n += !line.empty();
    return n;
}

TEST_F(SdlPlayback, ADamagedMp3FileIsNotAFloodOnStderr) {
    // A tone encoded by the lame tool, then every seventh byte after its first frame
    // turned over, five times in a row.
    std::string out;
    const std::string wav = File("tone.wav", ToneWav(1000, 44100));
    ASSERT_TRUE(test_support::RunCommand("lame --quiet " + test_support::ShellQuote(wav) + " " +
                                             test_support::ShellQuote(dir / "tone.mp3"),
                                         out))
        << out;
    const std::string mp3 = test_support::ReadAll(dir / "tone.mp3");
    // Also keeps the substr(400) below within the data.
    ASSERT_GT(mp3.size(), 2000u);
    std::string damaged = mp3.substr(0, 400);
    for (int copy = 0; copy < 5; ++copy) {
        std::string part = mp3.substr(400);
        for (size_t i = 0; i < part.size(); i += 7)
            part[i] = char(~part[i]);
        damaged += part;
    }
    // And bytes that are no MP3 at all, which the decoder gives up on at once.
    std::string junk(200000, '\0');
    // A fixed seed gives the same junk on every run.
    std::mt19937 random(7);
    for (char& c : junk)
        c = char(random());

    SdlPlayer player(audio);
    const std::string said = Stderr([&] {
        OpenFile(player, File("damaged.mp3", damaged));
        player.Play();
        SleepMs(1500);
        player.Close();
        EXPECT_THROW(OpenFile(player, File("junk.mp3", junk)), PlayerError);
    });
    EXPECT_LE(Lines(said), 2) << "at most a line a file:\n" << said.substr(0, 2000);
    EXPECT_EQ(said.find("libmpg123"), std::string::npos) << said.substr(0, 2000);
}

TEST(SdlPlayerWithoutDevice, OpenFailsWithAClearReason) {
    SdlAudio closed;
    SdlPlayer player(closed);
    player.SetFileName("/dev/null");
    EXPECT_THROW(player.Open(::open("/dev/null", O_RDONLY | O_CLOEXEC)), PlayerError);
    SdlEffectChannel effects(closed);
    const std::string wav = ToneWav(500);
    const auto t0 = std::chrono::steady_clock::now();
    // Asked to wait for a 500 ms sound, yet it must return within 50 ms: without a device there is
    // no end to wait for.
    effects.Play(reinterpret_cast<const uint8_t*>(wav.data()), wav.size(), true);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));
}

TEST_F(SdlPlayback, EffectsWaitForTheirEndOrReturnAtOnce) {
    SdlEffectChannel effects(audio);
    const std::string wav = ToneWav(200);
    const auto* data = reinterpret_cast<const uint8_t*>(wav.data());
    using namespace std::chrono;

    auto t0 = steady_clock::now();
    effects.Play(data, wav.size(), true);
    auto waited = duration_cast<milliseconds>(steady_clock::now() - t0).count();
    // Below the sound's 200 ms, to leave room for the coarse timing of the device's buffers.
    EXPECT_GE(waited, 150);
    EXPECT_FALSE(Mix_Playing(SdlEffectChannel::kChannel));

    t0 = steady_clock::now();
    effects.Play(data, wav.size(), false);
    EXPECT_LT(steady_clock::now() - t0, milliseconds(100));
    EXPECT_TRUE(Mix_Playing(SdlEffectChannel::kChannel));
    // Not a WAV image: silent, and it cuts the last sound off.
    const uint8_t junk[] = {1, 2, 3, 4};
    // The 200 ms sound started just above is still running here, so a silent channel afterwards
    // shows that this call stopped it.
    effects.Play(junk, sizeof junk, true);
    EXPECT_FALSE(Mix_Playing(SdlEffectChannel::kChannel));
}

} // namespace

namespace {

// Lets the device rest, as the loop would by asking it now and then; false when it stays awake.
bool RestNow(SdlAudio& audio) {
    for (int i = 0; i < 100; ++i) {
        if (audio.Rest() < 0) return true;
        SleepMs(10);
    }
    return false;
}

// Stopped or played to its end, the music lets the device rest, and plays on from the same
// place afterwards; an effect keeps the device awake while it sounds, and wakes it.
TEST(SdlPlaybackAtRest, MusicAndEffectsPlayOnAfterTheDeviceRested) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlAudio audio(50);
    ASSERT_TRUE(audio.Open());
    test_support::TempDir dir{"halvicor-rest"};
    SdlPlayer player(audio);
    SdlEffectChannel effects(audio);
    OpenFile(player, dir.Write("ramp.wav", RampWav()));
    player.Play();
    SleepMs(120);
    EXPECT_GT(audio.Rest(), 0) << "the music plays";

    player.SetPosition(1300);
    ASSERT_TRUE(RestNow(audio));
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(player.Position(), 1300);
    EXPECT_NEAR(player.Length(), 2000, 5);
    FirstSample ear;
    audio.SetPostMixSource(&ear);
    ear.armed_ = true;
    player.Play();
    EXPECT_EQ(player.Error(), 0);
    EXPECT_TRUE(audio.Awake());
    EXPECT_NEAR(HeardAt(ear), 1.3, 0.03) << "from the same place";
    audio.SetPostMixSource(nullptr);

    SleepMs(900);
    EXPECT_EQ(player.Position(), player.Length());
    ASSERT_TRUE(RestNow(audio));
    EXPECT_EQ(player.Position(), player.Length()) << "it stands at the end";
    player.Play();
    SleepMs(30);
    EXPECT_LT(player.Position(), 300) << "rewound to the beginning";
    player.Close();

    ASSERT_TRUE(RestNow(audio));
    const std::string wav = ToneWav(300);
    const auto* data = reinterpret_cast<const uint8_t*>(wav.data());
    const auto t0 = std::chrono::steady_clock::now();
    effects.Play(data, wav.size(), true);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(250));
    effects.Play(data, wav.size(), false);
    SleepMs(100);
    EXPECT_TRUE(Mix_Playing(SdlEffectChannel::kChannel));
    EXPECT_GT(audio.Rest(), 0) << "the effect sounds";
    // Channel 0 stays the effects' own on the device opened again.
    Mix_Chunk* other = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), int(wav.size())), 1);
    ASSERT_NE(other, nullptr);
    const int channel = Mix_PlayChannel(-1, other, 0);
    EXPECT_GT(channel, 0);
    Mix_HaltChannel(channel);
    Mix_FreeChunk(other);
}

} // namespace
