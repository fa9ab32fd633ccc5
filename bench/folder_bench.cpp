// The whole folder converted (F7) against its peers, in one run: 15 stereo WAV files of
// 3 minutes at 256 kbit/s, by F7 to its end (a fresh process: its time and its peak
// memory), against `lame -b 256 -m s` on the same files one after another and against
// `xargs -P$(nproc) lame`; then the 15 MP3 files back to WAV, against `lame --decode` the
// same two ways. The targets: >= 10x the one-after-another time on 15 cores (printed as a
// ratio to the core count), within 1.2x of `xargs -P`, and a peak memory within 64 MiB
// plus 4 MiB per encoder at once.
#include "AppState.h"
#include "FakeProgram.h"
#include "SpawnedChild.h"
#include "TForm1.h"
#include "ToneWav.h"
#include "batch/FolderConversion.h"
#include "batch/Workers.h"
#include "platform/Keys.h"
#include "platform/fake/FakePlatform.h"

#include <algorithm>
#include <chrono>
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

namespace {

using bench::Child;
using bench::RunChild;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
constexpr int kFiles = 15;
constexpr double kSeconds = 180;

std::string Name(const char* stem, int i, const char* ext) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%02d.%s", stem, i, ext);
    return buf;
}

// The child: the program on the fake platform (real files, encoder, threads and tools),
// F7 on `first` in `dir`, yes, and its loop until the folder is done.
int FolderChild(const std::string& dir, const std::string& first) {
    bench::FakeProgram p(dir);
    halvicor::AppState& s = p.s;
    p.Select(first);
    for (uint16_t key : {platform::vk::F7, platform::vk::Up, platform::vk::Enter})
        p.Key(key);
    if (s.ScreenMode != halvicor::ModeFolderConvert) return 2;
    while (s.Timer4.Enabled) {
        if (!halvicor::FolderConversionNews(s))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        p.fp.clock.Advance(1);
        p.form.ProcessMessages();
    }
    return s.Batch.Converted == size_t(kFiles) ? 0 : 1;
}

// The same work by `lame` one file after another, and by xargs with one lame per core.
double Sequential(const std::string& dir, const std::vector<std::string>& lameArgs,
                  const char* from, const char* to) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kFiles; ++i) {
        std::vector<std::string> args = {"lame"};
        args.insert(args.end(), lameArgs.begin(), lameArgs.end());
        args.push_back(dir + "/" + Name("f", i, from));
        args.push_back(dir + "/peer-" + Name("f", i, to));
        RunChild(args);
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double Xargs(const std::string& dir, const std::string& lameArgs, const char* from,
             const char* to) {
    const std::string script = "cd '" + dir + "' && ls f*." + from + " | xargs -P$(nproc) -I{} " +
                               "sh -c 'lame " + lameArgs + " \"$1\" \"peer-${1%." + from + "}." +
                               to + "\"' _ {}";
    return RunChild({"sh", "-c", script}).seconds;
}

void Report(const char* what, double ours, double peak, double sequential, double xargs,
            unsigned atOnce, int status) {
    const unsigned cores = std::thread::hardware_concurrency();
    const double speedup = sequential / ours;
    std::printf("%s%s, %d files of %.0f s: F7 %.2f s; lame one after another %.2f s: speedup "
                "%.2f (target >= 10 on 15 cores), %.3f of the %u cores; xargs -P%u lame %.2f s: "
                "ratio %.3f (target <= 1.2)\n",
                what, status == 0 ? "" : " FAILED", kFiles, kSeconds, ours, sequential, speedup,
                speedup / cores, cores, cores, xargs, ours / xargs);
    const double bound = 64 + 4.0 * atOnce;
    std::printf("  peak memory %.1f MiB with %u at once: ratio to the bound of %.0f MiB %.3f "
                "(target <= 1.0)\n",
                peak, atOnce, bound, peak / bound);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--folder") return FolderChild(argv[2], argv[3]);
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/halvicor-folder-bench-XXXXXX";
    if (!::mkdtemp(dir.data())) return 1;
    for (int i = 0; i < kFiles; ++i)
        bench::WriteTwoToneWav(dir + "/" + Name("f", i, "wav"), kSeconds);
    const unsigned atOnce = halvicor::WorkerCount(kFiles);

    // WAV to MP3: each one's peer output is removed before the next run, so all make theirs.
    const double seq = Sequential(dir, {"--quiet", "-b", "256", "-m", "s"}, "wav", "mp3");
    const double xargs = Xargs(dir, "--quiet -b 256 -m s", "wav", "mp3");
    const Child ours = RunChild({"/proc/self/exe", "--folder", dir + "/", Name("f", 0, "wav")});
    Report("WAV to MP3", ours.seconds, ours.peakMiB, seq, xargs, atOnce, ours.status);

    // MP3 to WAV: the MP3 files made by F7 (F00.mp3, ...) decoded again, in a folder of
    // their own.
    const std::string back = dir + "/back";
    fs::create_directory(back);
    for (int i = 0; i < kFiles; ++i)
        fs::rename(dir + "/" + Name("F", i, "mp3"), back + "/" + Name("f", i, "mp3"));
    const double seqBack = Sequential(back, {"--quiet", "--decode"}, "mp3", "wav");
    const double xargsBack = Xargs(back, "--quiet --decode", "mp3", "wav");
    const Child oursBack =
        RunChild({"/proc/self/exe", "--folder", back + "/", Name("f", 0, "mp3")});
    Report("MP3 to WAV", oursBack.seconds, oursBack.peakMiB, seqBack, xargsBack, atOnce,
           oursBack.status);
    fs::remove_all(dir);
    return ours.status == 0 && oursBack.status == 0 ? 0 : 1;
}
