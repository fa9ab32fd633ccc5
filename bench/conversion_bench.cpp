// The conversions against their peers, measured in the same run:
//  - WAV to MP3 of a 60 s stereo 44.1 kHz file at 256 kbit/s by Shift (read, encode with
//    the event pump after every chunk, write) against `lame -b 256 -m s`, best of 5, in
//    wall-clock and in processor time;
//  - peak resident memory (VmHWM of a fresh process each) of whole conversions by Shift of
//    a 10- and a 60-minute stereo 16-bit WAV (the bound: 64 MiB, whatever the length),
//    beside the program started alone, `lame -b 256 -m s` on the 10-minute file, and the
//    encoder fed from memory as the samples were before they were streamed (stopped at 5%,
//    when all its buffers exist); the 10-minute conversion's time against lame's too.
// How soon each conversion's end is heard, through the program's own loop, is
// conversion_end_bench's.
#include "AppState.h"
#include "FakeProgram.h"
#include "SpawnedChild.h"
#include "TForm1.h"
#include "ToneWav.h"
#include "conversion/Conversion.h"
#include "conversion/SampleFormat.h"
#include "conversion/WavReader.h"
#include "encoder/LameKSM.h"
#include "platform/Keys.h"
#include "platform/fake/FakePlatform.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

namespace {

using bench::Child;
using bench::RunChild;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// What Shift makes of a WAV file's name.
std::string Mp3Name(const std::string& wav) {
    const std::string path = halvicor::Mp3TargetName("/" + wav);
    return path.substr(1);
}

// CPU seconds of this thread so far.
double ThreadCpu() {
    struct rusage use {};
    getrusage(RUSAGE_THREAD, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

void EncodeSpeed(const std::string& dir) {
    bench::WriteTwoToneWav(dir + "/song.wav", 60);
    // Best of 5, taken in turns, so that a busy moment of the machine falls on both alike.
    double ours = 1e30, peer = 1e30, oursCpu = 1e30, peerCpu = 1e30;
    for (int run = 0; run < 5; ++run) {
        const Child lame = RunChild(
            {"lame", "--quiet", "-b", "256", "-m", "s", dir + "/song.wav", dir + "/peer.mp3"});
        peer = std::min(peer, lame.seconds);
        peerCpu = std::min(peerCpu, lame.cpu);
        bench::FakeProgram p(dir + "/");
        p.Select("song.wav");
        const auto t0 = Clock::now();
        const double c0 = ThreadCpu();
        p.Key(platform::vk::Shift, platform::ModShift);
        oursCpu = std::min(oursCpu, ThreadCpu() - c0);
        ours = std::min(ours, Seconds(t0, Clock::now()));
    }
    std::printf("WAV to MP3, 60 s at 256 kbit/s: %.3f s, lame -b 256 -m s %.3f s: ratio %.3f "
                "(target <= 1.05); processor time %.3f s against %.3f s: ratio %.3f\n",
                ours, peer, ours / peer, oursCpu, peerCpu, oursCpu / peerCpu);
}

// The benchmark itself again, as a fresh process that converts one file (ConvertChild).
Child Convert(const std::string& dir, const std::string& name, const char* how) {
    return RunChild({"/proc/self/exe", "--convert", dir, name, how});
}

void PeakMemory(const std::string& dir) {
    std::printf("Peak memory of a conversion, fresh process each (bound 64 MiB):\n");
    const Child idle = Convert(dir, "-", "idle");
    std::printf("  the program started alone: %.1f MiB\n", idle.peakMiB);
    for (const int minutes : {10, 60}) {
        const std::string name = "long" + std::to_string(minutes) + ".wav";
        bench::WriteTwoToneWav(dir + "/" + name, minutes * 60.0);
        const double samplesMiB = minutes * 60.0 * 44100 * 4 / (1024 * 1024);
        const Child ours = Convert(dir, name, "stream");
        const Child memory = Convert(dir, name, "memory");
        std::printf("  %d min (%.0f MiB of samples)%s: by Shift %.1f MiB, ratio to the bound %.3f "
                    "(target <= 1.0); samples from memory (before) %.1f MiB, %.3f x the "
                    "samples\n",
                    minutes, samplesMiB, ours.status == 0 && memory.status == 0 ? "" : " FAILED",
                    ours.peakMiB, ours.peakMiB / 64, memory.peakMiB, memory.peakMiB / samplesMiB);
        if (minutes == 10) {
            // Its memory does not grow with the file either: once is enough.
            const Child lame = RunChild(
                {"lame", "--quiet", "-b", "256", "-m", "s", dir + "/" + name, dir + "/peer.mp3"});
            std::printf("  %d min, lame -b 256 -m s: %.1f MiB, %.2f s; by Shift %.2f s after the "
                        "program's start (%.2f s): ratio %.3f (target <= 1.05)\n",
                        minutes, lame.peakMiB, lame.seconds, ours.seconds - idle.seconds,
                        idle.seconds, (ours.seconds - idle.seconds) / lame.seconds);
        }
        fs::remove(dir + "/" + name);
        fs::remove(dir + "/" + Mp3Name(name));
        fs::remove(dir + "/peer.mp3");
    }
}

int ConvertChild(const std::string& dir, const std::string& name, const std::string& how) {
    bench::FakeProgram p(dir + "/");
    if (how == "idle") return 0;
    p.Select(name);
    if (how == "stream") {
        p.Key(platform::vk::Shift, platform::ModShift);
        return fs::exists(dir + "/" + Mp3Name(name)) ? 0 : 1;
    }
    halvicor::AppState& s = p.s;
    // Room for the header and for widening, as the conversion left it.
    const halvicor::WavLayout layout = halvicor::InspectWav(dir + "/" + name);
    const unsigned container = layout.header.Fmt.Container();
    halvicor::LoadWavFile(s, dir + "/" + name,
                          halvicor::WavImageHeaderSize +
                              (container == 1 ? layout.header.DataSize : 0));
    s.WavFormat.wBitsPerSample = static_cast<uint16_t>(8 * s.WavFormat.Container());
    if (s.WavFormat.wBitsPerSample == 8) halvicor::WidenTo16Bit(s);
    halvicor::ReduceTo16Bit(s);
    halvicor::BuildEncoderInput(s);
    s.Mp3Encoder->OnProgress = [](TLameKSM&, uint16_t percent) {
        if (percent >= 5) _exit(0);
    };
    uint16_t progress = 100;
    s.Mp3Encoder->EncodeFile(dir + "/memory.mp3", *s.EncoderInput, progress);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--convert") == 0)
        return ConvertChild(argv[2], argv[3], argv[4]);
    std::string pattern = (fs::temp_directory_path() / "halvicor-bench-XXXXXX").string();
    const std::string dir = mkdtemp(pattern.data());
    EncodeSpeed(dir);
    PeakMemory(dir);
    fs::remove_all(dir);
    return 0;
}
