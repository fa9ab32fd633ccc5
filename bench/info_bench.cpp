// F3 on a 100 MB MP3 file: the time from the key to the first speech (the screen is drawn
// first) against the 16 ms frame budget, against F3 on a 100 KB file (the time must not
// grow with the size) and against ffprobe reading the same file. Median of 200 keys.
#include "BenchMedia.h"
#include "platform/Keys.h"
#include <unistd.h>

namespace {

using namespace bench;

// Key to first speech, in ms, median over `runs` presses of F3 (each followed by Esc).
double F3ToSpeech(Program& p, const std::string& name, int runs) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        if (!p.Select(name)) {
            std::fprintf(stderr, "info_bench: %s is not listed\n", name.c_str());
            std::exit(1);
        }
        p.fp.clock.Advance(100000);
        p.speech.Arm();
        auto t0 = Clock::now();
        p.form.Dispatch({platform::EventType::KeyDown, platform::vk::F3, 0});
        t.push_back(Ms(t0, p.speech.First));
        p.Key(platform::vk::Esc);
    }
    return Median(t);
}

double Ffprobe(const std::string& path, int runs) {
    const std::string cmd = "ffprobe -v error -show_entries stream=bit_rate,sample_rate,channels "
                            "-of csv=p=0 '" +
                            path + "' >/dev/null";
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        if (std::system(cmd.c_str()) != 0) return -1;
        t.push_back(Ms(t0, Clock::now()));
    }
    return Median(t);
}

} // namespace

int main() {
    std::string tmpl = (fs::temp_directory_path() / "halvicor-info-XXXXXX").string();
    const fs::path dir = mkdtemp(tmpl.data());
    const fs::path data = fs::canonical("/proc/self/exe").parent_path().parent_path();
    const std::string big = (dir / "big.mp3").string(), small = (dir / "small.mp3").string();
    if (!MakeLargeMp3(dir, big, 100u * 1000 * 1000) || !MakeLargeMp3(dir, small, 100u * 1000)) {
        std::fprintf(stderr, "info_bench: the lame tool is needed\n");
        fs::remove_all(dir);
        return 1;
    }
    bool ok = true;
    {
        Program p(dir, data);
        F3ToSpeech(p, "big.mp3", 20); // warm the caches
        double tBig = 0, tSmall = 0;
        for (int round = 0; round < 4; ++round) { // interleaved, so drift hits both alike
            tBig += F3ToSpeech(p, "big.mp3", 50) / 4;
            tSmall += F3ToSpeech(p, "small.mp3", 50) / 4;
        }
        const double probe = Ffprobe(big, 10);
        std::printf("F3 on 100 MB MP3, key to first speech: %.2f ms, ratio to the 16 ms budget "
                    "%.3f (target <= 1.0)\n",
                    tBig, tBig / 16.0);
        std::printf("F3 100 MB / F3 100 KB: %.3f (about 1: the reader does not walk the file)\n",
                    tBig / tSmall);
        if (probe > 0)
            std::printf("F3 100 MB / ffprobe 100 MB: %.3f (ffprobe includes its process start; "
                        "ffprobe %.2f ms)\n",
                        tBig / probe, probe);
        ok = tBig <= 16.0;
    }
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
