// Speech latency, each figure against a peer measured in the same run:
// 1. Speak to the first synthesized sample waiting for the mix, against the 2 ms budget and
//    against libespeak-ng itself (espeak_Synth called directly, time to its first callback
//    with samples), same texts, same voice, same buffer length.
// 2. A key to the first audible sample in the real program: its SDL window (needs a display;
//    make bench starts Xvfb), SDL's disk audio driver at the program's mix period, keys put
//    into SDL's event queue while the program waits in its event loop. The key's time is the
//    moment SDL stamps its event; the sample's is the moment the mix hands over the device
//    buffer that begins with it. Against the 8 ms median and 12 ms p95 budgets and against
//    libespeak-ng's own time to the first sample of the same word with the same voice.
#include "AppState.h"
#include "SpeechProbe.h"
#include "TForm1.h"
#include "platform/RealPlatform.h"
#include "platform/espeak/EspeakSpeech.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <espeak-ng/speak_lib.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bench::speech;

constexpr int Utterances = 100;
constexpr int Rounds = 4; // ours and the peer take turns, so that drift hits both alike
constexpr double BudgetMs = 2.0;
constexpr int Keys = 120;
constexpr double KeyMedianBudgetMs = 8.0, KeyP95BudgetMs = 12.0;

const char* const Texts[] = {"Halvicor for blinds",
                             "song.wav",
                             "up",
                             "converting 42%",
                             "English (Great Britain)",
                             "Do you really want to exit?",
                             "Track 07 - Moonlight Sonata.mp3"};
constexpr int TextCount = int(sizeof Texts / sizeof Texts[0]);

// Lets the previous utterance's abort settle, for both sides alike.
void Gap() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

Clock::time_point peerFirst;
bool peerGot = false;

int PeerCallback(short* wav, int count, espeak_EVENT*) {
    if (wav && count > 0 && !peerGot) {
        peerFirst = Clock::now();
        peerGot = true;
    }
    return peerGot ? 1 : 0; // stop after the first samples, as ours is paused there
}

// libespeak-ng alone, with whatever voice is loaded; nobody else may use the engine now.
double Peer(const std::string& text) {
    espeak_SetSynthCallback(&PeerCallback);
    peerGot = false;
    const auto t0 = Clock::now();
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                 nullptr);
    return peerGot ? Ms(peerFirst - t0) : -1;
}

// 1. Speak to the first sample in the queue.
bool SpeakToQueue() {
    IdleDevice device;
    std::vector<double> ours, peer;
    for (int round = -1; round < Rounds; ++round) { // round -1 warms both up
        const int n = round < 0 ? TextCount : Utterances / Rounds;
        {
            platform::EspeakSpeech speech(device); // the engine starts with the first one
            if (speech.GetVoices().empty()) {
                std::fprintf(stderr, "no espeak-ng voices: nothing to measure\n");
                return false;
            }
            MixWatcher watcher(speech);
            for (int i = 0; i < n; ++i) {
                const double ms = watcher.Measure(Texts[i % TextCount]);
                if (round >= 0) ours.push_back(ms);
                Gap();
            }
        } // the worker is gone: the engine is the peer's alone, with voice 0 still loaded
        for (int i = 0; i < n; ++i) {
            const double ms = Peer(Texts[i % TextCount]);
            if (ms < 0) {
                std::fprintf(stderr, "espeak_Synth gave no samples\n");
                return false;
            }
            if (round >= 0) peer.push_back(ms);
            Gap();
        }
    }
    const double oursMs = Median(ours), peerMs = Median(peer);
    std::printf("Speak to first sample in the mix queue, median of %d: %.3f ms\n", Utterances,
                oursMs);
    std::printf("espeak_Synth to first callback, median of %d:         %.3f ms\n", Utterances,
                peerMs);
    std::printf("  ours / 2 ms budget:     %.2f (target <= 1.00)%s\n", oursMs / BudgetMs,
                oursMs <= BudgetMs ? "" : "  OVER");
    std::printf("  ours / espeak-ng alone: %.2f (our thread and queue)\n", oursMs / peerMs);
    return oursMs <= BudgetMs;
}

// 2. Key to the first audible sample.

// Sits between the device and the speech: notes the first buffer that carries samples of a
// new utterance. They are in the queue when the mix begins, and the queue is not what the
// last mix left (the word before had been made whole, so only a new one changes it).
class AudibleProbe : public platform::IMixSource {
  public:
    explicit AudibleProbe(platform::EspeakSpeech& speech) : speech_(speech) {}
    void Arm() { armed_ = true; }
    bool Heard(Clock::time_point& at) const {
        if (armed_) return false;
        at = heard_;
        return true;
    }
    void MixInto(int16_t* out, int frames, int rate) override {
        const int before = speech_.QueuedSamples();
        speech_.MixInto(out, frames, rate);
        if (armed_ && before > 0 && before != left_) {
            heard_ = Clock::now();
            armed_ = false;
        }
        left_ = speech_.QueuedSamples();
    }

  private:
    platform::EspeakSpeech& speech_;
    std::atomic<bool> armed_ = false;
    Clock::time_point heard_; // written before armed_ clears, read after
    int left_ = 0;            // audio thread only
};

struct KeySample {
    const char* key;
    double audible; // key to the first sample handed to the device
    double peer;    // libespeak-ng alone, the same word
};

// The text of the last utterance in the event log.
std::string LastSpoken(const fs::path& log) {
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line))
        if (line.rfind("speak\t", 0) == 0) last = line.substr(line.find('\t', 6) + 1);
    return last;
}

// Polls in short sleeps, so that the program's threads have the processors to themselves.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return true;
}

// Runs on a thread of its own while the program's loop runs on the main thread.
std::vector<KeySample> PressKeys(platform::EspeakSpeech& speech, AudibleProbe& probe,
                                 const fs::path& log) {
    prctl(PR_SET_TIMERSLACK, 1000UL); // 1 us: the sleeps above end when they should
    struct Key {
        const char* name;
        SDL_Keycode sym;
        SDL_Scancode scancode;
        Uint16 mod;
    };
    const Key down{"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, 0}, up{"Up", SDLK_UP, SDL_SCANCODE_UP, 0},
        ctrl{"Ctrl", SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL};
    const Key* const pattern[] = {&down, &down, &ctrl, &down, &up};
    std::mt19937 random(21);
    std::vector<KeySample> samples;
    WaitUntil([&] { return !speech.IsSpeaking(); }, 5000); // the start-up speech
    for (int i = 0; i < Keys + 5; ++i) {                   // the first five warm up
        const Key& key = *pattern[i % 5];
        // At a random point of the mix period; the key cuts the word before, as a user's does.
        std::this_thread::sleep_for(std::chrono::microseconds(20000 + random() % 20000));
        probe.Arm();
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key.sym;
        e.key.keysym.scancode = key.scancode;
        e.key.keysym.mod = key.mod;
        const auto pressed = Clock::now(); // SDL stamps the event in the call
        SDL_PushEvent(&e);
        Clock::time_point heard;
        if (!WaitUntil([&] { return probe.Heard(heard); }, 2000)) break;
        // The engine is free once it has made the whole word.
        if (!WaitUntil([&] { return !speech.SynthesisRunning(); }, 5000)) break;
        const double peer = Peer(LastSpoken(log));
        if (i >= 5) samples.push_back({key.name, Ms(heard - pressed), peer});
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return samples;
}

void MakeFolder(const fs::path& dir) {
    fs::create_directories(dir);
    const char* const names[] = {
        "Album one",      "Album two",     "Recordings",
        "song.wav",       "Interview.wav", "Track 07 - Moonlight Sonata.mp3",
        "news 2024.mp3",  "lecture.WAV",   "birthday party.mp3",
        "Podcast_12.mp3", "old tapes",     "voice memo.wav"};
    for (int round = 0; round < 3; ++round)
        for (const char* name : names) {
            const std::string n = (round ? std::to_string(round) + " " : "") + name;
            if (std::string(name).find('.') == std::string::npos)
                fs::create_directories(dir / n);
            else
                std::ofstream(dir / n) << "x";
        }
}

bool KeyToAudible() {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::printf("key to first audible sample: no display, not measured\n");
        return false;
    }
    const fs::path dir = fs::temp_directory_path() / "halvicor-speech-bench";
    fs::remove_all(dir);
    MakeFolder(dir / "list");
    // The disk driver hands each buffer over at the device's pace.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1); // a file would wait for the disk
    fs::current_path(HALVICOR_DATA_DIR);         // the data files lie beside the program
    std::vector<KeySample> samples;
    {
        platform::RealPlatform real((dir / "events.log").string(), (dir / "config").string());
        halvicor::AppState s(real.Get());
        halvicor::TForm1 form(s);
        std::string error;
        if (!form.Show(error) || !real.audio.IsOpen()) {
            std::printf("key to first audible sample: no window or no audio device, not "
                        "measured\n");
            return false;
        }
        form.FormCreate();
        s.CurrentDir = (dir / "list").string() + "/"; // the first paint lists it
        AudibleProbe probe(real.builtinSpeech);
        real.audio.SetPostMixSource(&probe);
        std::thread keys(
            [&] { samples = PressKeys(real.builtinSpeech, probe, dir / "events.log"); });
        form.Run();
        keys.join();
        real.audio.SetPostMixSource(nullptr);
    }
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    if (samples.size() < size_t(Keys)) {
        std::printf("key to first audible sample: the program did not speak every key\n");
        return false;
    }
    std::vector<double> audible, peer;
    for (const KeySample& k : samples) {
        audible.push_back(k.audible);
        peer.push_back(k.peer);
    }
    auto medianOf = [&](const char* key) {
        std::vector<double> v;
        for (const KeySample& k : samples)
            if (std::string(k.key) == key) v.push_back(k.audible);
        return Median(v);
    };
    const double median = Median(audible), p95 = Percentile95(audible), peerMs = Median(peer);
    std::printf("Key to first audible sample (%d-frame mix), median of %zu: %.2f ms (Down %.2f, "
                "Up %.2f, Ctrl %.2f), p95 %.2f ms\n",
                platform::SdlAudio::kBufferFrames, samples.size(), median, medianOf("Down"),
                medianOf("Up"), medianOf("Ctrl"), p95);
    std::printf("  median / 8 ms budget: %.2f, p95 / 12 ms budget: %.2f (targets <= 1.00)%s\n",
                median / KeyMedianBudgetMs, p95 / KeyP95BudgetMs,
                median <= KeyMedianBudgetMs && p95 <= KeyP95BudgetMs ? "" : "  OVER");
    std::printf("  ours / libespeak-ng's first sample of the same word (median %.3f ms): %.1f\n",
                peerMs, median / peerMs);
    return median <= KeyMedianBudgetMs && p95 <= KeyP95BudgetMs;
}

} // namespace

int main() {
    const bool queue = SpeakToQueue();
    const bool key = KeyToAudible();
    return queue && key ? 0 : 1;
}
