// TMPEGaudio::Load on a 100 MB MP3 against Load on a 100 KB one (the time must not grow
// with the size) and against ffprobe on the same 100 MB file.
#include "MPEGaudio.h"
#include "ToneWav.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Two seconds of a stereo tone.
void WriteWav(const std::string& path) {
    bench::WriteToneWav(path, 44100 * 2, [](uint32_t i) {
        return static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * i / 44100));
    });
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// The lame file's first frame, then its audio frames over and over up to `size` bytes.
void WritePadded(const std::string& path, const Bytes& seed, size_t firstFrame, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(firstFrame));
    size_t written = firstFrame;
    while (written < size) {
        size_t n = std::min(seed.size() - firstFrame, size - written);
        out.write(reinterpret_cast<const char*>(seed.data() + firstFrame),
                  static_cast<std::streamsize>(n));
        written += n;
    }
}

// Mean seconds per Load over `rounds` loads.
double TimeLoads(const std::string& path, int rounds) {
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        TMPEGaudio m;
        m.Load(path);
        if (!m.FirstFrame.Found) {
            std::fprintf(stderr, "mpeg_bench: no frame found in %s\n", path.c_str());
            std::exit(1);
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / rounds;
}

double TimeFfprobe(const std::string& path, int rounds) {
    std::string cmd = "ffprobe -v error -show_entries stream=bit_rate,sample_rate,channels "
                      "-of csv=p=0 '" +
                      path + "' >/dev/null";
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i)
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "mpeg_bench: ffprobe failed\n");
            std::exit(1);
        }
    return std::chrono::duration<double>(Clock::now() - start).count() / rounds;
}

} // namespace

int main() {
    char tmpl[] = "/tmp/mpeg_bench_XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    fs::path dir = tmpl;
    std::string wav = (dir / "tone.wav").string(), seedPath = (dir / "seed.mp3").string();
    WriteWav(wav);
    std::string lame = "lame --silent -b 128 -m j '" + wav + "' '" + seedPath + "'";
    if (std::system(lame.c_str()) != 0) {
        std::fprintf(stderr, "mpeg_bench: the lame tool is needed\n");
        fs::remove_all(dir);
        return 1;
    }
    Bytes seed = ReadAll(seedPath);
    TMPEGaudio probe;
    probe.Load(seedPath);
    // The first frame is lame's Info frame: 144 * 128000 / 44100 bytes, plus padding.
    size_t firstFrame = 144 * probe.BitRateKbps() * 1000 / probe.SampleRateHz() +
                        (probe.FirstFrame.PaddingBit ? 1 : 0);

    std::string small = (dir / "small.mp3").string(), big = (dir / "big.mp3").string();
    WritePadded(small, seed, firstFrame, 100 * 1000);
    WritePadded(big, seed, firstFrame, 100 * 1000 * 1000);

    TimeLoads(small, 200); // warm the page cache and the allocator
    TimeLoads(big, 200);
    double tSmall = 0, tBig = 0;
    for (int round = 0; round < 5; ++round) { // interleaved, so drift hits both alike
        tSmall += TimeLoads(small, 1000);
        tBig += TimeLoads(big, 1000);
    }
    tSmall /= 5;
    tBig /= 5;
    TimeFfprobe(big, 1);
    double tProbe = TimeFfprobe(big, 10);

    std::printf("Load 100 MB / Load 100 KB:     %.3f   (1.0: the time does not grow with size)\n",
                tBig / tSmall);
    std::printf("Load 100 MB / ffprobe 100 MB:  %.5f   (ffprobe includes its process start)\n",
                tBig / tProbe);
    std::printf("(Load 100 MB %.1f us, Load 100 KB %.1f us, ffprobe %.1f ms)\n", tBig * 1e6,
                tSmall * 1e6, tProbe * 1e3);
    fs::remove_all(dir);
    return 0;
}
