// Playback and sound effects with the real SDL back end (the dummy driver keeps real time):
// Enter to play on a 100 MB MP3 file against a 1 MB one, Right to the first sound from the
// new position, and how long PlayEffect runs past the effect's own length.
#include "AppState.h"
#include "platform/RealPlatform.h"
#include "playback/Playback.h"
#include "sounds/Sounds.h"
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Counts the device's mixes, so that the first one after a seek can be waited for.
class MixCounter : public platform::IMixSource {
  public:
    void MixInto(int16_t*, int, int) override { ++mixes; }
    std::atomic<int> mixes{0};
};

// A 1 MB MP3 file made with the lame tool (no summary frame: its length is estimated from
// its size, as for most files), and the same stream a hundred times over.
bool MakeFiles(const fs::path& dir) {
    const fs::path wav = dir / "tone.wav";
    {
        std::ofstream out(wav, std::ios::binary);
        const uint32_t rate = 44100, frames = rate * 66, bytes = frames * 2;
        auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out << "RIFF";
        put32(36 + bytes);
        out << "WAVEfmt ";
        put32(16);
        put16(1);
        put16(1);
        put32(rate);
        put32(rate * 2);
        put16(2);
        put16(16);
        out << "data";
        put32(bytes);
        for (uint32_t k = 0; k < frames; ++k)
            put16(uint16_t(int16_t(8000 * std::sin(k * 0.05) + 2000 * std::sin(k * 0.31))));
    }
    const std::string cmd =
        "lame --quiet -t -b 128 '" + wav.string() + "' '" + (dir / "small.mp3").string() + "'";
    if (std::system(cmd.c_str()) != 0) return false;
    std::ifstream in(dir / "small.mp3", std::ios::binary);
    const std::string one((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream big(dir / "large.mp3", std::ios::binary);
    for (size_t n = 0; n * one.size() < 100u * 1000 * 1000; ++n)
        big << one;
    return true;
}

// Enter on the file: open and play, measured to the return of Play (best of five).
double EnterToPlay(halvicor::AppState& s, const std::string& dir, const std::string& name) {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        s.CurrentDir = dir;
        s.FileList = {halvicor::FileEntry{0, name, name}};
        s.ListTop = s.ListRow = 0;
        auto t0 = Clock::now();
        halvicor::TogglePlayback(s);
        best = std::min(best, Ms(t0, Clock::now()));
        if (!s.Playback.Playing || s.Sys.player.Length() <= 0) return -1; // did not play
        halvicor::StopPlayback(s);
    }
    return best;
}

// Right while the file plays, to the first mix of the device after it (best of five).
double RightToSound(halvicor::AppState& s, MixCounter& counter, const std::string& dir,
                    const std::string& name) {
    s.CurrentDir = dir;
    s.FileList = {halvicor::FileEntry{0, name, name}};
    halvicor::TogglePlayback(s);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto t0 = Clock::now();
        halvicor::SeekForward(s);
        const int before = counter.mixes;
        while (counter.mixes == before)
            std::this_thread::yield();
        best = std::min(best, Ms(t0, Clock::now()));
    }
    halvicor::StopPlayback(s);
    return best;
}

} // namespace

int main() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const fs::path dir = fs::temp_directory_path() / "halvicor-player-bench";
    fs::create_directories(dir);
    if (!MakeFiles(dir)) {
        std::printf("player: the lame tool is missing, not measured\n");
        return 1;
    }
    fs::current_path(HALVICOR_DATA_DIR); // the working directory of `make run`
    platform::RealPlatform real("", (dir / "config").string());
    if (!real.audio.IsOpen()) {
        std::printf("player: no audio device, not measured\n");
        return 1;
    }
    halvicor::AppState s(real.Get());
    MixCounter counter;
    real.audio.SetPostMixSource(&counter);
    const std::string folder = dir.string() + "/";

    const double small = EnterToPlay(s, folder, "small.mp3");
    const double large = EnterToPlay(s, folder, "large.mp3");
    if (small < 0 || large < 0) {
        std::printf("player: the MP3 files did not play, not measured\n");
        return 1;
    }
    std::printf("Enter to play, 100 MB MP3: %.2f ms, ratio to the 20 ms budget %.2f, "
                "to the same on 1 MB (%.2f ms) %.2f (budget 1.5)\n",
                large, large / 20.0, small, large / small);

    const double right = RightToSound(s, counter, folder, "large.mp3");
    std::printf("Right to the first sound from the new position, 100 MB MP3: %.2f ms, ratio to "
                "the 20 ms budget %.2f\n",
                right, right / 20.0);

    halvicor::LoadEffects(s);
    double over = 0;
    for (int n : {1, 2, 4}) {
        const auto& w = s.SoundStreams[size_t(n - 1)].Data;
        const double own =
            (w.size() - 44) * 1000.0 / (uint32_t(w[28]) | uint32_t(w[29]) << 8 | w[30] << 16);
        auto t0 = Clock::now();
        halvicor::PlayEffect(s, n);
        over = std::max(over, Ms(t0, Clock::now()) - own);
    }
    std::printf("PlayEffect past the effect's own length: %.2f ms at most, ratio to the 15 ms "
                "budget %.2f\n",
                over, over / 15.0);

    real.audio.SetPostMixSource(nullptr);
    fs::remove_all(dir);
    const bool ok = large <= 20 && large <= 1.5 * std::max(small, 1.0) && right <= 20 && over <= 15;
    return ok ? 0 : 1;
}
