#pragma once
// The program as its user meets it, for the benchmarks that measure it from outside: started
// as a process of its own on the display, its keys sent through the X server by an XTest
// client of ours, its sound read from SDL's disk audio driver through a named pipe, and
// libespeak-ng alone on the same words as the peer. Linux only (/proc, mount namespaces).
#include "Statistics.h"
#include "platform/espeak/EspeakSpeech.h"
#include "tests/support/EndChild.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <espeak-ng/speak_lib.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench::outside {

using bench::Median;
using bench::Percentile95;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The program's device: 44.1 kHz signed 16-bit stereo in buffers of 256 frames, which the
// disk driver writes whole.
constexpr int kRate = 44100, kBufferFrames = 256;
// A sample is sound from this magnitude on (about -50 dBFS), for ours and the peer alike.
constexpr int kSoundFrom = 100;

// Reads what the disk driver writes into a named pipe, on a thread of its own, and notes when
// sound comes: a sample sounds when its device buffer arrives, plus its place in the buffer.
// The pipe is held open for writing too, so that the driver may close and open it again.
class DiskTap {
  public:
    explicit DiskTap(const fs::path& fifo) {
        if (::mkfifo(fifo.c_str(), 0600) != 0 || ::pipe2(quit_, O_CLOEXEC) != 0) return;
        fd_ = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ >= 0) thread_ = std::thread([this] { Run(); });
    }
    ~DiskTap() {
        if (thread_.joinable()) {
            const char c = 0;
            (void)!::write(quit_[1], &c, 1);
            thread_.join();
        }
        for (int fd : {fd_, quit_[0], quit_[1]})
            if (fd >= 0) ::close(fd);
    }
    DiskTap(const DiskTap&) = delete;
    DiskTap& operator=(const DiskTap&) = delete;

    bool Ok() const { return thread_.joinable(); }

    // From now on the first sound is noted.
    void Arm() {
        std::lock_guard lock(mutex_);
        heard_.reset();
        armed_ = true;
    }
    // When the first sound since Arm sounds, waited for at most `timeout`.
    std::optional<Clock::time_point> WaitHeard(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [this] { return heard_.has_value(); });
        armed_ = false;
        return heard_;
    }
    // Waits until nothing but silence (or nothing at all) has come for `quiet`, after sound
    // was heard at least once; false when that does not happen within `timeout`.
    bool WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        std::unique_lock lock(mutex_);
        for (;;) {
            const auto now = Clock::now();
            if (lastSound_ && now - *lastSound_ >= quiet) return true;
            if (now >= end) return false;
            changed_.wait_for(lock, std::min<Clock::duration>(quiet, end - now));
        }
    }
    // Frames the driver has written so far.
    uint64_t Frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }

  private:
    void Run() {
        std::vector<uint8_t> buffer(1 << 16);
        size_t kept = 0; // bytes of a frame split between two reads
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {quit_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            const ssize_t n = ::read(fd_, buffer.data() + kept, buffer.size() - kept);
            const auto at = Clock::now();
            if (n <= 0) continue;
            const size_t bytes = kept + size_t(n), frames = bytes / 4;
            std::lock_guard lock(mutex_);
            for (size_t i = 0; i < frames; ++i) {
                int16_t lr[2];
                std::memcpy(lr, buffer.data() + 4 * i, 4);
                if (std::abs(int(lr[0])) < kSoundFrom && std::abs(int(lr[1])) < kSoundFrom)
                    continue;
                lastSound_ = at;
                if (armed_ && !heard_) {
                    const uint64_t place = (frames_ + i) % kBufferFrames;
                    heard_ = at + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(double(place) / kRate));
                }
            }
            frames_ += frames;
            kept = bytes % 4;
            std::memmove(buffer.data(), buffer.data() + 4 * frames, kept);
            changed_.notify_all();
        }
    }

    int fd_ = -1;
    int quit_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    std::optional<Clock::time_point> heard_, lastSound_;
    uint64_t frames_ = 0;
    std::thread thread_;
};

// The CPU time and the times scheduled of a process, summed over its threads.
struct Usage {
    double cpuMs = 0;
    uint64_t wakeups = 0;
    int threads = 0;
};

inline Usage UsageOf(pid_t pid) {
    Usage u;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        uint64_t runNs = 0, waitNs = 0, slices = 0;
        if (!(in >> runNs >> waitNs >> slices)) continue;
        u.cpuMs += double(runNs) / 1e6;
        u.wakeups += slices;
        ++u.threads;
    }
    return u;
}

// A child process, ended with SIGTERM (SIGKILL when it does not go).
class Child {
  public:
    Child() = default;
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

    // Starts `argv` in `dir` with `env`, its output into `out`. With `entries` (folders end
    // in "/"), the child first mounts a drive of its own below /mnt, seen by itself alone (on
    // a file system of its own over /mnt, so that nothing is made outside), makes them there
    // and starts in it, so that the program, which lists its drive's root, lists them; where
    // it may not mount (not root), it starts in `dir`.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const fs::path& dir, const fs::path& out,
               const std::vector<std::string>& entries = {}) {
        // Everything the child needs is made before the fork: after it only system calls.
        std::vector<char*> args, envp;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const char* const drive = "/mnt/bench";
        std::vector<std::string> paths;
        for (const auto& e : entries)
            paths.push_back(std::string(drive) + "/" + e);
        const std::string dirName = dir.string(), outName = out.string();
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            // A benchmark that is stopped takes its programs with it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int o = ::open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (o >= 0) {
                ::dup2(o, 1);
                ::dup2(o, 2);
            }
            const char* start = dirName.c_str();
            if (!entries.empty() && ::unshare(CLONE_NEWNS) == 0 &&
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                ::mount("tmpfs", "/mnt", "tmpfs", 0, "size=64k") == 0 &&
                ::mkdir(drive, 0700) == 0 && ::mount("tmpfs", drive, "tmpfs", 0, "size=4m") == 0) {
                start = drive;
                for (const auto& p : paths) {
                    if (p.back() == '/') {
                        ::mkdir(p.c_str(), 0700);
                    } else {
                        const int f = ::open(p.c_str(), O_WRONLY | O_CREAT, 0600);
                        if (f >= 0) ::close(f);
                    }
                }
            }
            if (::chdir(start) != 0) _exit(126);
            ::execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        return true;
    }

    void Stop() {
        test_support::EndChild(pid_, std::chrono::seconds(3));
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

// This process's environment with `overrides` ("NAME=value") in place of the same names.
inline std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& o : overrides)
            replaced = replaced || o.substr(0, o.find('=')) == name;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

// Keys through the X server, as a keyboard's arrive: an XTest client of our own.
class XKeys {
  public:
    XKeys() : display_(XOpenDisplay(nullptr)) {
        int event = 0, error = 0, major = 0, minor = 0;
        if (display_ && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
            XCloseDisplay(display_);
            display_ = nullptr;
        }
    }
    ~XKeys() {
        if (display_) XCloseDisplay(display_);
    }
    XKeys(const XKeys&) = delete;
    XKeys& operator=(const XKeys&) = delete;

    bool Ok() const { return display_ != nullptr; }

    // Waits for the shown top-level window of process `pid`; with `focus`, gives it the
    // keyboard.
    bool WaitForWindowOf(pid_t pid, std::chrono::milliseconds timeout, bool focus) {
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            if (const Window w = WindowOf(pid, pidAtom)) {
                if (focus) XSetInputFocus(display_, w, RevertToPointerRoot, CurrentTime);
                XSync(display_, False);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Presses the key; the moment the press leaves for the server.
    Clock::time_point Press(KeySym key) { return Send(key, True); }
    void Release(KeySym key) { Send(key, False); }

  private:
    Clock::time_point Send(KeySym key, Bool down) {
        const KeyCode code = XKeysymToKeycode(display_, key);
        const auto at = Clock::now();
        XTestFakeKeyEvent(display_, code, down, CurrentTime);
        XFlush(display_);
        return at;
    }

    Window WindowOf(pid_t pid, Atom pidAtom) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* value = nullptr;
            if (XGetWindowProperty(display_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &value) == Success &&
                value && items == 1 && format == 32 &&
                pid_t(*reinterpret_cast<unsigned long*>(value)) == pid) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable)
                    found = children[i];
            }
            if (value) XFree(value);
        }
        if (children) XFree(children);
        return found;
    }

    Display* display_ = nullptr;
};

// libespeak-ng alone, with the engine set up as the program sets it up: the time from
// espeak_Synth to the callback that brings the first sound of a text.
class EnginePeer {
  public:
    EnginePeer() {
        struct Silent : platform::IAudio {
            bool IsOpen() const override { return true; }
            int SampleRate() const override { return kRate; }
            void SetPostMixSource(platform::IMixSource*) override {}
        } device;
        // Starts the engine as the program does; gone before the engine is used alone here.
        platform::EspeakSpeech speech(device);
        for (const auto& v : speech.GetVoices())
            voices_.push_back(v.id);
    }
    bool Ok() const { return !voices_.empty(); }

    // Milliseconds to the first sound of `text` with the program's voice `index`; negative
    // when the text makes no sound at all.
    double FirstSound(int index, const std::string& text) {
        if (voices_.empty()) return -1;
        const std::string& id = voices_[size_t(std::clamp(index, 0, int(voices_.size()) - 1))];
        if (id != loaded_ && espeak_SetVoiceByName(id.c_str()) == EE_OK) loaded_ = id;
        espeak_SetSynthCallback(&Callback);
        heard_ = false;
        start_ = Clock::now();
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                     nullptr);
        return heard_ ? Ms(at_ - start_) : -1;
    }

  private:
    static int Callback(short* wav, int count, espeak_EVENT*) {
        if (!wav) return 0;
        for (int i = 0; i < count && !heard_; ++i)
            if (std::abs(int(wav[i])) >= kSoundFrom) {
                at_ = Clock::now();
                heard_ = true;
            }
        return heard_ ? 1 : 0; // nothing after the first sound is needed
    }

    std::vector<std::string> voices_;
    std::string loaded_;
    static inline bool heard_ = false;
    static inline Clock::time_point start_, at_;
};

// The folder the program lists: folders and WAV and MP3 files with everyday names.
inline std::vector<std::string> ListEntries() {
    const char* const names[] = {
        "Album one/",     "Album two/",    "Recordings/",
        "song.wav",       "Interview.wav", "Track 07 - Moonlight Sonata.mp3",
        "news 2024.mp3",  "lecture.WAV",   "birthday party.mp3",
        "Podcast_12.mp3", "old tapes/",    "voice memo.wav"};
    std::vector<std::string> entries;
    for (int round = 0; round < 3; ++round)
        for (const char* name : names)
            entries.push_back((round ? std::to_string(round) + " " : "") + name);
    return entries;
}

// The program started on the display with the disk driver writing into a pipe we read, in a
// folder of its own, with an event log that tells what it said.
class Program {
  public:
    explicit Program(const std::string& name)
        : dir_(fs::temp_directory_path() /
               ("halvicor-" + name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "config");
        tap_.emplace(dir_ / "audio");
    }
    ~Program() {
        child_.Stop();
        tap_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Starts it, gives its window the keyboard and waits until its start-up speech is over.
    bool Start(XKeys& keys) {
        if (!tap_->Ok()) return Fail("the audio pipe cannot be read");
        const std::vector<std::string> env = Environment({
            "SDL_AUDIODRIVER=disk",
            "SDL_DISKAUDIOFILE=" + (dir_ / "audio").string(),
            "LD_PRELOAD=" HALVICOR_DISK_TAP,
            "HALVICOR_EVENT_LOG=" + (dir_ / "events.log").string(),
            "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
            "HALVICOR_SPEECH=builtin",
        });
        if (!child_.Start({HALVICOR_PROGRAM}, env, dir_, dir_ / "out.txt", ListEntries()))
            return Fail("cannot start " HALVICOR_PROGRAM);
        if (!keys.WaitForWindowOf(child_.Pid(), std::chrono::seconds(10), true))
            return Fail("its window did not show");
        // The voices' names and the title are said at the start.
        if (!tap_->WaitQuiet(std::chrono::milliseconds(500), std::chrono::seconds(20)))
            return Fail("its start-up speech did not end");
        return true;
    }

    pid_t Pid() const { return child_.Pid(); }
    bool Running() { return child_.Running(); }
    DiskTap& Tap() { return *tap_; }
    const fs::path& Dir() const { return dir_; }

    // The utterances of the event log: (voice index, text).
    std::vector<std::pair<int, std::string>> Spoken() const {
        std::ifstream in(dir_ / "events.log");
        std::vector<std::pair<int, std::string>> out;
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("speak\t", 0) != 0) continue;
            const size_t tab = line.find('\t', 6);
            if (tab == std::string::npos) continue;
            out.emplace_back(std::atoi(line.substr(6, tab - 6).c_str()), line.substr(tab + 1));
        }
        return out;
    }

  private:
    bool Fail(const std::string& why) {
        std::printf("the program from outside: %s, not measured\n", why.c_str());
        return false;
    }

    fs::path dir_;
    std::optional<DiskTap> tap_;
    Child child_;
};

// One key from the press to the first sound it brings.
struct KeyTiming {
    double ms = 0;     // the press to the first sound from the program
    double peerMs = 0; // libespeak-ng alone to the first sound of the same text
    std::string text;
};

// Presses `key` once the program has been quiet a while, and times it; nullopt when the key
// brought no sound (a text that makes none, such as "..").
inline std::optional<KeyTiming> TimeKey(Program& program, XKeys& keys, EnginePeer& peer,
                                        KeySym key) {
    DiskTap& tap = program.Tap();
    const size_t before = program.Spoken().size();
    tap.Arm();
    const auto pressed = keys.Press(key);
    const auto heard = tap.WaitHeard(std::chrono::seconds(2));
    keys.Release(key);
    std::vector<std::pair<int, std::string>> spoken;
    for (int i = 0; i < 200 && (spoken = program.Spoken()).size() <= before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!heard || spoken.size() <= before) return std::nullopt;
    KeyTiming t;
    t.ms = Ms(*heard - pressed);
    t.text = spoken.back().second;
    t.peerMs = peer.FirstSound(spoken.back().first, t.text);
    if (t.peerMs < 0) return std::nullopt;
    return t;
}

} // namespace bench::outside
