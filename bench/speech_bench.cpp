// Speech latency: from Speak to the first synthesized sample waiting for the mix, against
// the 2 ms budget and against libespeak-ng itself (espeak_Synth called directly, time to its
// first callback with samples), same texts, same voice, same buffer length, same run.
#include "platform/espeak/EspeakSpeech.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <espeak-ng/speak_lib.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Utterances = 100;
constexpr int Rounds = 4; // ours and the peer take turns, so that drift hits both alike
constexpr double BudgetMs = 2.0;

const char* const Texts[] = {"Halvicor for blinds",
                             "song.wav",
                             "up",
                             "converting 42%",
                             "English (Great Britain)",
                             "Do you really want to exit?",
                             "Track 07 - Moonlight Sonata.mp3"};
constexpr int TextCount = int(sizeof Texts / sizeof Texts[0]);

// A device that is open and never pulls: the samples stay queued where MixInto finds them.
struct IdleDevice : platform::IAudio {
    bool IsOpen() const override { return true; }
    int SampleRate() const override { return 44100; }
    void SetPostMixSource(platform::IMixSource*) override {}
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Lets the previous utterance's abort settle, for both sides alike.
void Gap() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Stands in for the audio thread: watches the queue from a core of its own, as MixInto
// would find it, while the thread that called Speak goes back to sleep as the program's
// main loop does (a caller that spun on the queue itself would keep the worker off its core).
class MixWatcher {
  public:
    explicit MixWatcher(platform::EspeakSpeech& speech)
        : speech_(speech), thread_([this] { Run(); }) {}
    ~MixWatcher() {
        quit_ = true;
        thread_.join();
    }
    double Measure(const char* text) {
        done_ = false;
        armed_ = true;
        const auto t0 = Clock::now();
        speech_.Speak(0, text);
        while (!done_)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        speech_.Pause();
        return Ms(seen_ - t0);
    }

  private:
    void Run() {
        while (!quit_) {
            if (armed_ && speech_.QueuedSamples() > 0) {
                seen_ = Clock::now();
                armed_ = false;
                done_ = true;
            }
            std::this_thread::yield();
        }
    }
    platform::EspeakSpeech& speech_;
    std::atomic<bool> armed_ = false, done_ = false, quit_ = false;
    Clock::time_point seen_; // written before done_, read after it
    std::thread thread_;
};

Clock::time_point peerFirst;
bool peerGot = false;

int PeerCallback(short* wav, int count, espeak_EVENT*) {
    if (wav && count > 0 && !peerGot) {
        peerFirst = Clock::now();
        peerGot = true;
    }
    return peerGot ? 1 : 0; // stop after the first samples, as ours is paused there
}

double Peer(const char* text) {
    peerGot = false;
    const auto t0 = Clock::now();
    espeak_Synth(text, std::char_traits<char>::length(text) + 1, 0, POS_CHARACTER, 0,
                 espeakCHARS_UTF8, nullptr, nullptr);
    return peerGot ? Ms(peerFirst - t0) : -1;
}

} // namespace

int main() {
    IdleDevice device;
    std::vector<double> ours, peer;
    for (int round = -1; round < Rounds; ++round) { // round -1 warms both up
        const int n = round < 0 ? TextCount : Utterances / Rounds;
        {
            platform::EspeakSpeech speech(device); // the engine starts with the first one
            if (speech.GetVoices().empty()) {
                std::fprintf(stderr, "no espeak-ng voices: nothing to measure\n");
                return 1;
            }
            MixWatcher watcher(speech);
            for (int i = 0; i < n; ++i) {
                const double ms = watcher.Measure(Texts[i % TextCount]);
                if (round >= 0) ours.push_back(ms);
                Gap();
            }
        } // the worker is gone: the engine is the peer's alone, with voice 0 still loaded
        espeak_SetSynthCallback(&PeerCallback);
        for (int i = 0; i < n; ++i) {
            const double ms = Peer(Texts[i % TextCount]);
            if (ms < 0) {
                std::fprintf(stderr, "espeak_Synth gave no samples\n");
                return 1;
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
    return oursMs <= BudgetMs ? 0 : 1;
}
