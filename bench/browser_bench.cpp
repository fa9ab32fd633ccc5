// The browser's costs against their peers, measured in the same run:
//  - ReadDirectory (list, filter, sort, draw) of 15 000 and 100 000 entries against `ls -a`
//    of the same folder (a child process, output to /dev/null), best of 5;
//  - a key (Down) in a 15 000-entry folder, with the redraw and the stretch to a
//    1920 x 1080 window, and a repaint (which reads the folder again), median of 200,
//    against the 16 ms frame budget and beside one ReadDirectory.
// Speech is the fake engine, so what is timed is the program's own work.
#include "AppState.h"
#include "TForm1.h"
#include "browser/Listing.h"
#include "platform/Keys.h"
#include "platform/fake/FakePlatform.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

template <class F> double BestMs(F&& f) {
    f();
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        auto t0 = Clock::now();
        f();
        best = std::min(best, Ms(t0, Clock::now()));
    }
    return best;
}

template <class F> double MedianMs(int runs, F&& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        f();
        t.push_back(Ms(t0, Clock::now()));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void Ls(const std::string& dir) {
    const char* argv[] = {"ls", "-a", dir.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawnp(&pid, "ls", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
        std::perror("ls");
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
}

// A folder of n entries: mostly WAV and MP3 files, some other files and folders.
std::string MakeFolder(const fs::path& parent, int n) {
    fs::path dir = parent / ("list-" + std::to_string(n));
    fs::create_directories(dir);
    static const char* const kinds[] = {".wav", ".mp3", ".txt", ".WAV"};
    for (int i = 0; i < n; ++i) {
        std::string name = "Track " + std::to_string((i * 7919) % n);
        if (i % 50 == 0)
            fs::create_directory(dir / name);
        else
            close(open((dir / (name + kinds[i % 4])).c_str(), O_CREAT | O_WRONLY, 0644));
    }
    return dir.string() + "/";
}

} // namespace

int main() {
    std::string tmpl = (fs::temp_directory_path() / "halvicor-browser-XXXXXX").string();
    fs::path root = mkdtemp(tmpl.data());
    bool ok = true;

    platform::fake::FakePlatform fp;
    fp.fs.WorkDir = root.string();
    fp.fs.MountTable = {{root.string(), platform::DriveType::Fixed}};
    halvicor::AppState s(fp.Get());
    halvicor::TForm1 form(s);
    std::string error;
    form.Show(error);
    form.FormCreate();

    double read15 = 0;
    for (int n : {15000, 100000}) {
        std::string dir = MakeFolder(root, n);
        double ours = BestMs([&] { halvicor::ReadDirectory(s, dir); });
        double ls = BestMs([&] { Ls(dir); });
        if (n == 15000) read15 = ours;
        std::printf(
            "ReadDirectory, %6d entries: %8.2f ms, ls -a %8.2f ms, ratio %.2f (target <= 1.0)\n", n,
            ours, ls, ours / ls);
        ok = ok && ours <= ls;
    }

    // A key and a repaint in the 15 000-entry folder, on a full-HD window.
    s.CurrentDir = (root / "list-15000").string() + "/";
    form.Dispatch({platform::EventType::Paint});
    double key = MedianMs(200, [&] {
        fp.clock.Advance(100000); // the fake voice has finished: no wait for it
        form.Dispatch({platform::EventType::KeyDown, platform::vk::Down, 0});
    });
    double paint = MedianMs(50, [&] { form.Dispatch({platform::EventType::Paint}); });
    std::printf("Down key with redraw and stretch to 1920x1080: %.2f ms median, "
                "ratio to the 16 ms budget %.2f (ReadDirectory alone: %.2f ms)\n",
                key, key / 16.0, read15);
    std::printf(
        "Repaint (reads the folder again): %.2f ms median, ratio to the 16 ms budget %.2f\n", paint,
        paint / 16.0);
    ok = ok && key <= 16.0 && paint <= 16.0;

    fs::remove_all(root);
    return ok ? 0 : 1;
}
