// The conversions against their peers, measured in the same run:
//  - WAV to MP3 of a 60 s stereo 44.1 kHz file at 256 kbit/s by Shift (load, encode with
//    the event pump after every chunk, write) against `lame -b 256 -m s`, best of 3;
//  - peak resident memory of a child converting a 60-minute stereo 16-bit WAV against its
//    sample bytes (the bound: 1.1 x the samples + 40 MiB); the child stops once 5% is
//    encoded, when every buffer of the conversion exists (HALVICOR_BENCH_FULL=1: to the end).
// How soon each conversion's end is heard, through the program's own loop, is
// conversion_end_bench's.
#include "AppState.h"
#include "TForm1.h"
#include "conversion/Conversion.h"
#include "encoder/LameKSM.h"
#include "platform/Keys.h"
#include "platform/fake/FakePlatform.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void Le(std::ofstream& f, uint32_t v, int width) {
    for (int i = 0; i < width; ++i)
        f.put(static_cast<char>(v >> (8 * i)));
}

// A stereo 16-bit 44.1 kHz WAV of two tones and a little noise, written in blocks.
void WriteWav(const std::string& path, double seconds) {
    const auto frames = static_cast<uint32_t>(44100 * seconds);
    std::ofstream f(path, std::ios::binary);
    f.write("RIFF", 4);
    Le(f, 36 + frames * 4, 4);
    f.write("WAVEfmt ", 8);
    Le(f, 16, 4);
    Le(f, 1, 2);
    Le(f, 2, 2);
    Le(f, 44100, 4);
    Le(f, 44100 * 4, 4);
    Le(f, 4, 2);
    Le(f, 16, 2);
    f.write("data", 4);
    Le(f, frames * 4, 4);
    std::vector<int16_t> block;
    uint32_t seed = 7;
    for (uint32_t i = 0; i < frames; ++i) {
        seed = seed * 1103515245 + 12345;
        const double t = i / 44100.0, noise = double(seed >> 20) - 2048;
        block.push_back(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t) + noise));
        block.push_back(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 554 * t) + noise));
        if (block.size() == 1 << 16 || i + 1 == frames) {
            f.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
            block.clear();
        }
    }
}

int Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int status = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// The program on the fake platform, in `dir`, with the cursor on `name`.
struct Program {
    explicit Program(const std::string& dir) : s(fp.Get()), form(s) {
        fp.fs.WorkDir = dir;
        fp.fs.MountTable = {{dir, platform::DriveType::Fixed}};
        std::string error;
        form.Show(error);
        form.FormCreate();
        form.Dispatch({platform::EventType::Activate});
        form.Dispatch({platform::EventType::Paint});
        s.BitrateIndex = 4; // 256 kbit/s
    }
    void Select(const std::string& name) {
        form.Dispatch({platform::EventType::Paint});
        for (int32_t i = 0; i <= s.LastIndex; ++i)
            if (s.FileList[size_t(i)].Name == name) s.ListTop = 0, s.ListRow = i;
    }
    void Shift() {
        form.Dispatch({platform::EventType::KeyDown, platform::vk::Shift, platform::ModShift});
    }
    platform::fake::FakePlatform fp;
    halvicor::AppState s;
    halvicor::TForm1 form;
};

void EncodeSpeed(const std::string& dir) {
    WriteWav(dir + "/song.wav", 60);
    double ours = 1e30, peer = 1e30;
    for (int run = 0; run < 3; ++run) {
        auto t0 = Clock::now();
        Spawn({"lame", "--quiet", "-b", "256", "-m", "s", dir + "/song.wav", dir + "/peer.mp3"});
        peer = std::min(peer, Seconds(t0, Clock::now()));
        Program p(dir + "/");
        p.Select("song.wav");
        t0 = Clock::now();
        p.Shift();
        ours = std::min(ours, Seconds(t0, Clock::now()));
    }
    std::printf("WAV to MP3, 60 s at 256 kbit/s: %.3f s, lame -b 256 -m s %.3f s: ratio %.3f "
                "(target <= 1.05)\n",
                ours, peer, ours / peer);
}

void PeakMemory(const std::string& dir) {
    const double minutes = 60;
    WriteWav(dir + "/long.wav", minutes * 60);
    const double samples = minutes * 60 * 44100 * 4;
    const bool full = std::getenv("HALVICOR_BENCH_FULL") != nullptr;
    pid_t pid = fork();
    if (pid == 0) {
        Program p(dir + "/");
        p.Select("long.wav");
        if (!full)
            p.s.Mp3Encoder->OnProgress = [](TLameKSM&, uint16_t percent) {
                if (percent >= 5) _exit(0);
            };
        p.Shift();
        _exit(0);
    }
    int status = 0;
    struct rusage use {};
    wait4(pid, &status, 0, &use);
    const double peak = double(use.ru_maxrss) * 1024;
    const double bound = 1.1 * samples + 40.0 * 1024 * 1024;
    std::printf("Peak memory converting 60 min (%.0f MB of samples): %.3f x the samples; "
                "against 1.1 x samples + 40 MiB: ratio %.3f (target <= 1.0)\n",
                samples / 1e6, peak / samples, peak / bound);
    fs::remove(dir + "/long.wav");
    fs::remove(dir + "/LONG.mp3");
}

} // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "halvicor-bench-XXXXXX").string();
    const std::string dir = mkdtemp(pattern.data());
    EncodeSpeed(dir);
    PeakMemory(dir);
    fs::remove_all(dir);
    return 0;
}
