// Late mixes: speech, sound effects and an MP3 file played together for 30 s while every
// processor is kept busy, through SDL's disk audio driver at the program's mix period. The
// driver waits a period's whole milliseconds between mixes; a mix is late when it is done
// more than one period after the driver woke for it, for a device holding two periods would
// then have run dry. Against the period: the late mixes among all, and the worst delay.
#include "AppState.h"
#include "ToneWav.h"
#include "platform/RealPlatform.h"
#include "playback/Playback.h"
#include "shell/Voice.h"
#include "sounds/Sounds.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::WriteToneWav;
using Clock = std::chrono::steady_clock;

constexpr int Seconds = 30;
constexpr int DriverWaitMs = platform::SdlAudio::kBufferFrames * 1000 / platform::SdlAudio::kRate;
constexpr double PeriodMs = platform::SdlAudio::kBufferFrames * 1000.0 / platform::SdlAudio::kRate;

// Between the device and the speech: the time of every mix and how long the audio thread
// had waited for a processor by then, kept without allocating.
class MixClock : public platform::IMixSource {
  public:
    struct Mix {
        Clock::time_point at;
        uint64_t waitedNs = 0; // on a run queue, since the thread began
    };
    explicit MixClock(platform::IMixSource& speech) : speech_(speech), mixes_(200000) {}
    ~MixClock() override {
        if (schedstat_ >= 0) close(schedstat_);
    }
    void MixInto(int16_t* out, int frames, int rate) override {
        speech_.MixInto(out, frames, rate);
        const size_t n = count_.load();
        if (n == mixes_.size()) return;
        mixes_[n] = {Clock::now(), WaitedNs()};
        count_ = n + 1;
    }
    std::vector<Mix> Mixes() const {
        return {mixes_.begin(), mixes_.begin() + std::ptrdiff_t(count_.load())};
    }

  private:
    // The second figure of the thread's schedstat line: time spent runnable, not running.
    uint64_t WaitedNs() {
        if (schedstat_ == -2) schedstat_ = open("/proc/thread-self/schedstat", O_RDONLY);
        char line[96] = {};
        if (schedstat_ < 0 || pread(schedstat_, line, sizeof line - 1, 0) <= 0) return 0;
        unsigned long long ran = 0, waited = 0;
        return std::sscanf(line, "%llu %llu", &ran, &waited) == 2 ? waited : 0;
    }

    platform::IMixSource& speech_;
    std::vector<Mix> mixes_;
    std::atomic<size_t> count_ = 0;
    int schedstat_ = -2; // audio thread only; -2 until it is opened there
};

// A 40-second MP3 file made with the lame tool from a tone.
bool MakeMp3(const fs::path& dir) {
    const fs::path wav = dir / "tone.wav";
    WriteToneWav(wav, 44100 * 40, [](uint32_t i) {
        return int16_t(6000 * std::sin(i * 0.0627) + 2000 * std::sin(i * 0.31));
    });
    const std::string cmd =
        "lame --silent -b 192 '" + wav.string() + "' '" + (dir / "music.mp3").string() + "'";
    return std::system(cmd.c_str()) == 0;
}

// Keeps a processor busy, touching a few megabytes so that the caches are shared too.
void Spin(const std::atomic<bool>& quit) {
    std::vector<uint32_t> memory(1 << 20);
    uint32_t x = 1;
    while (!quit)
        for (size_t i = 0; i < memory.size() && !quit; i += 16) {
            x = x * 1664525u + 1013904223u;
            memory[i] += x;
        }
}

} // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / "halvicor-mixing-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (!MakeMp3(dir)) {
        std::printf("mixing: the lame tool is missing, not measured\n");
        return 1;
    }
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1); // a file would wait for the disk
    setenv("SDL_DISKAUDIODELAY", std::to_string(DriverWaitMs).c_str(), 1);
    fs::current_path(HALVICOR_DATA_DIR); // the data files lie beside the program
    platform::RealPlatform real("", (dir / "config").string());
    if (!real.audio.IsOpen()) {
        std::printf("mixing: no audio device, not measured\n");
        return 1;
    }
    halvicor::AppState s(real.Get());
    halvicor::LoadEffects(s);
    MixClock clock(real.builtinSpeech);
    real.audio.SetPostMixSource(&clock);

    std::atomic<bool> quit = false;
    std::vector<std::thread> load;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        load.emplace_back([&] { Spin(quit); });

    s.CurrentDir = dir.string() + "/";
    s.FileList = {halvicor::FileEntry{0, "music.mp3", "music.mp3"}};
    halvicor::TogglePlayback(s);
    const char* const texts[] = {"Track 07 - Moonlight Sonata.mp3", "converting 42%",
                                 "MP3 BIT RATE 128", "English (Great Britain)"};
    const auto start = Clock::now();
    for (int i = 0; Clock::now() - start < std::chrono::seconds(Seconds); ++i) {
        halvicor::SpeakText(s, 0, texts[i % 4]);
        halvicor::PlayEffect(s, 2 + i % 4); // waits for its end, as the program does
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    const bool played = s.Playback.Playing && real.player.Position() > 0;
    halvicor::StopPlayback(s);
    quit = true;
    for (std::thread& t : load)
        t.join();
    real.audio.SetPostMixSource(nullptr);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);

    const std::vector<MixClock::Mix> mixes = clock.Mixes();
    if (!played || mixes.size() < 100) {
        std::printf("mixing: nothing was played, not measured\n");
        return 1;
    }
    int late = 0;
    double worst = 0, lateMs = 0, waitedMs = 0;
    for (size_t i = 1; i < mixes.size(); ++i) {
        const double delay =
            std::chrono::duration<double, std::milli>(mixes[i].at - mixes[i - 1].at).count() -
            DriverWaitMs;
        worst = std::max(worst, delay);
        if (delay <= PeriodMs) continue;
        ++late;
        lateMs += delay;
        waitedMs += double(mixes[i].waitedNs - mixes[i - 1].waitedNs) / 1e6;
    }
    const size_t count = mixes.size() - 1;
    std::printf("Mixes of speech, effects and an MP3 file on %zu busy processors, %d s, "
                "%d-frame mix (%.1f ms): %d late of %zu (%.2f%%)\n",
                load.size(), Seconds, platform::SdlAudio::kBufferFrames, PeriodMs, late, count,
                100.0 * late / double(count));
    std::printf("  the worst done %.2f ms after its wake-up, ratio to the period %.2f (target "
                "< 1.00)\n",
                worst, worst / PeriodMs);
    if (late > 0)
        std::printf("  the late ones spent %.0f%% of their time waiting for a processor\n",
                    100.0 * waitedMs / lateMs);
    return late == 0 ? 0 : 1;
}
