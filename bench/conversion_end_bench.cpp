// How soon the end of a conversion is heard, with the real back ends and the program's own
// loop (an SDL window on the display, the lame tool started through the launcher,
// espeak-ng), timed from the event log, read through a pipe as its lines are written:
//  - MP3 to WAV of a 60 s file: Shift to "converted", against `lame --decode` alone on the
//    same file (target <= 1.2), and against the same with its output flushed, as the
//    program must flush the WAV file it puts in the user's folder;
//  - WAV to MP3 of a 6 s file: "converted" to "finish" (target <= 20 ms).
// Medians of five runs, ours and the peer's taking turns. Needs a display (make bench starts
// Xvfb when there is none).
#include "AppState.h"
#include "SpawnedChild.h"
#include "Statistics.h"
#include "TForm1.h"
#include "ToneWav.h"
#include "browser/Listing.h"
#include "platform/RealPlatform.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using bench::Median;
using bench::Percentile95;

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Runs a program to its end, its output to nowhere; false when it failed.
bool Spawn(std::vector<std::string> args) {
    return bench::RunChild(std::move(args), false).status == 0;
}

// Reads the event log from a named pipe on a thread of its own, noting when each line
// came. Once armed, the line that says "finish" ends the program's loop.
class LogReader {
  public:
    explicit LogReader(std::string path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) std::perror("mkfifo");
        thread_ = std::thread([this] { Run(); });
    }
    ~LogReader() { thread_.join(); } // once the program has closed the log
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;
    const std::string& Path() const { return path_; }

    void Arm() {
        std::lock_guard lock(mutex_);
        lines_.clear();
        armed_ = true;
    }
    // When the first line since Arm came that begins with `prefix` and ends with `suffix`.
    std::optional<Clock::time_point> Time(const std::string& prefix,
                                          const std::string& suffix = "") {
        std::lock_guard lock(mutex_);
        for (const auto& [at, line] : lines_)
            if (Matches(line, prefix, suffix)) return at;
        return std::nullopt;
    }

  private:
    static bool Matches(const std::string& line, const std::string& prefix,
                        const std::string& suffix) {
        return line.size() >= prefix.size() + suffix.size() && line.rfind(prefix, 0) == 0 &&
               line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    void Run() {
        std::ifstream in(path_); // waits for the program to open the log
        for (std::string line; std::getline(in, line);) {
            const auto at = Clock::now();
            std::lock_guard lock(mutex_);
            lines_.emplace_back(at, line);
            if (armed_ && Matches(line, "speak\t", "\tfinish")) {
                armed_ = false;
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }
        }
    }
    std::string path_;
    std::mutex mutex_;
    std::vector<std::pair<Clock::time_point, std::string>> lines_;
    bool armed_ = false;
    std::thread thread_;
};

// The program with the real back ends, its log in the reader's pipe.
struct Program {
    Program(LogReader& reader, const fs::path& config)
        : reader(reader), real(reader.Path(), config.string()), s(real.Get()) {
        halvicor::TForm1 form(s);
        std::string error;
        if (!form.Show(error)) {
            std::fprintf(stderr, "conversion_end_bench: %s\n", error.c_str());
            return;
        }
        shown = true;
        form.FormCreate();
        // The loop's first events are the activation and the first paint.
        while (auto e = real.window.WaitEvent(1000)) {
            form.Dispatch(*e);
            if (e->type == platform::EventType::Paint) break;
        }
    }
    // Shift on `name` in `dir`, through the program's own loop until it says "finish";
    // the time Shift was pushed. A loop runs once, so each conversion has a form of its own.
    std::optional<Clock::time_point> Convert(const std::string& dir, const std::string& name) {
        s.CurrentDir = dir + "/";
        halvicor::ReadDirectory(s, s.CurrentDir);
        bool found = false;
        for (int32_t i = 0; i <= s.LastIndex; ++i)
            if (s.FileList[size_t(i)].Name == name) {
                s.ListTop = 0;
                s.ListRow = i;
                found = true;
            }
        if (!found) return std::nullopt;
        halvicor::TForm1 form(s);
        reader.Arm();
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.windowID = SDL_GetWindowID(real.window.Handle());
        key.key.keysym = {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, 0};
        const auto shift = Clock::now();
        SDL_PushEvent(&key);
        form.Run();
        return shift;
    }
    LogReader& reader;
    platform::RealPlatform real;
    halvicor::AppState s;
    bool shown = false;
};

} // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "halvicor-bench-XXXXXX").string();
    const std::string dir = mkdtemp(pattern.data());
    const std::string tune = dir + "/Tune.mp3";
    bench::WriteTwoToneWav(dir + "/tone.wav", 60);
    if (!Spawn({"lame", "--quiet", "-b", "192", dir + "/tone.wav", tune})) {
        std::printf("conversion end: the lame tool is missing, not measured\n");
        fs::remove_all(dir);
        return 1;
    }
    fs::remove(dir + "/tone.wav");
    bench::WriteTwoToneWav(dir + "/song.wav", 6);
    // The program reads its data files from its working directory.
    const fs::path home = fs::current_path();
    fs::current_path(HALVICOR_DATA_DIR);

    std::vector<double> decode, peer, flushed, finish;
    bool measured = true;
    {
        LogReader reader(dir + "/events");
        Program p(reader, fs::path(dir) / "config");
        for (int run = 0; run < 5 && p.shown; ++run) {
            auto t0 = Clock::now();
            Spawn({"lame", "--quiet", "--decode", tune, dir + "/peer.wav"});
            peer.push_back(Ms(t0, Clock::now()));
            // What the program must do besides: the new file flushed before it is in place.
            const int fd = ::open((dir + "/peer.wav").c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::fsync(fd);
                ::close(fd);
            }
            flushed.push_back(Ms(t0, Clock::now()));

            const auto shift = p.Convert(dir, "Tune.mp3");
            const auto converted = reader.Time("converted\t");
            const auto encoded =
                p.Convert(dir, "song.wav") ? reader.Time("converted\t") : std::nullopt;
            const auto said = reader.Time("speak\t", "\tfinish");
            if (!shift || !converted || !encoded || !said) {
                measured = false;
                break;
            }
            decode.push_back(Ms(*shift, *converted));
            finish.push_back(Ms(*encoded, *said));
        }
        measured = measured && p.shown;
    }
    fs::current_path(home);
    fs::remove_all(dir);
    if (!measured) {
        std::printf("conversion end: no display or no conversion, not measured\n");
        return 1;
    }
    const double ours = Median(decode), tool = Median(peer), heard = Median(finish);
    std::printf("MP3 to WAV, 60 s, real loop: Shift to converted %.1f ms, lame --decode "
                "%.1f ms: ratio %.3f (target <= 1.2); with its output flushed %.1f ms: "
                "ratio %.3f\n",
                ours, tool, ours / tool, Median(flushed), ours / Median(flushed));
    std::printf("WAV to MP3, 6 s, real loop: converted to \"finish\" %.2f ms (most %.2f ms): "
                "ratio to the 20 ms target %.3f (target <= 1.0)\n",
                heard, *std::max_element(finish.begin(), finish.end()), heard / 20.0);
    return ours <= 1.2 * tool && heard <= 20.0 ? 0 : 1;
}
