// The browser's costs against their peers, measured in the same run:
//  - ReadDirectory (list, filter, sort, draw) of 15 000 and 100 000 entries against `ls -a`
//    of the same folder (a child process, output to /dev/null), best of 5;
//  - entering a folder of 100 000 entries as music folders name them (most names longer
//    than a string's own storage, some Polish, a few not UTF-8) after another folder, and
//    reading it again, against a bare getdents64 walk of it, best of 5;
//  - a key (Down) in a 15 000-entry folder, with the redraw and the stretch to a
//    1920 x 1080 window, and a repaint (which reads the folder again), median of 200,
//    against the 16 ms frame budget and beside one ReadDirectory.
// Speech is the fake engine, so what is timed is the program's own work.
#include "AppState.h"
#include "FolderWalk.h"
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
#include <sys/stat.h>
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

// A folder of n entries named as a music collection is: "Chopin - Nocturne in E flat
// 123456-42.mp3" and the like, in no order; about seven in ten are WAV or MP3 files, one in
// fifty a folder.
std::string MakeMusicFolder(const fs::path& parent, int n) {
    fs::path dir = parent / ("music-" + std::to_string(n));
    fs::create_directories(dir);
    const char* const artists[] = {
        "Chopin",      "Czesław Niemen",    "Ella Fitzgerald", "Kult",        "Dżem",
        "The Beatles", "Zbigniew Preisner", "Maanam",          "Miles Davis", "Wojciech Młynarski"};
    const char* const titles[] = {"Nocturne in E flat",
                                  "Dziwny jest ten świat",
                                  "Summertime",
                                  "Arahja",
                                  "Whisky",
                                  "Let It Be",
                                  "Lacrimosa",
                                  "Kocham cię kochanie moje",
                                  "So What",
                                  "Jeszcze w zielone gramy"};
    const char* const kinds[] = {".mp3", ".mp3", ".wav", ".mp3", ".MP3", ".txt", ".mp3",
                                 ".wav", ".jpg", ".mp3", ".WAV", ".m3u", ".mp3", ".Mp3"};
    const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < n; ++i) {
        const unsigned h = unsigned(i) * 2654435761u;
        std::string name = std::string(artists[h % 10]) + " - " + titles[(h >> 8) % 10] + " " +
                           std::to_string(100000 + (h >> 4) % 900000) + "-" + std::to_string(i);
        if (i % 500 == 7) name += "\xb3"; // an old Latin-2 name: not UTF-8
        if (i % 50 == 0) {
            mkdirat(d, name.c_str(), 0755);
            continue;
        }
        name += kinds[(h >> 16) % 14];
        close(openat(d, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    close(d);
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

    // Entering a large folder from a smaller one, and reading it again, each round beside
    // a walk of it, so that what the machine is doing meanwhile falls on both alike.
    {
        const int n = 100000;
        const std::string music = MakeMusicFolder(root, n);
        const std::string other = (root / "list-15000").string() + "/";
        std::vector<char> buffer;
        size_t records = 0;
        double walk = 1e30, enter = 1e30, again = 1e30;
        for (int round = 0; round < 6; ++round) { // the first one warms up
            auto t0 = Clock::now();
            records = bench::WalkFolder(music, buffer);
            auto t1 = Clock::now();
            halvicor::ReadDirectory(s, other);
            auto t2 = Clock::now();
            halvicor::ReadDirectory(s, music);
            auto t3 = Clock::now();
            halvicor::ReadDirectory(s, music);
            auto t4 = Clock::now();
            if (round == 0) continue;
            walk = std::min(walk, Ms(t0, t1));
            enter = std::min(enter, Ms(t2, t3));
            again = std::min(again, Ms(t3, t4));
        }
        std::printf("getdents64 walk of %d entries named as music is (%zu records): %.2f ms\n", n,
                    records, walk);
        std::printf(
            "  ReadDirectory entering it: %8.2f ms, ratio to the walk %.2f (target <= 1.8)\n",
            enter, enter / walk);
        std::printf(
            "  ReadDirectory again:       %8.2f ms, ratio to the walk %.2f (target <= 1.8)\n",
            again, again / walk);
        ok = ok && enter <= 1.8 * walk && again <= 1.8 * walk;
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
