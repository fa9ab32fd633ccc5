#pragma once
// What the speech benchmarks share: a device that never pulls, so that the samples stay
// queued where the mix would find them, and a watcher that sees an utterance's first
// queued sample from a thread of its own, as the audio thread would.
#include "Statistics.h"
#include "platform/Audio.h"
#include "platform/espeak/EspeakSpeech.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace bench::speech {

using bench::Median;
using bench::Percentile95;

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct IdleDevice : platform::IAudio {
    bool IsOpen() const override { return true; }
    int SampleRate() const override { return 44100; }
    void SetPostMixSource(platform::IMixSource*) override {}
};

// The caller sleeps while it waits, as the program's loop does.
class MixWatcher {
  public:
    explicit MixWatcher(platform::EspeakSpeech& speech)
        : speech_(speech), thread_([this] { Run(); }) {}
    ~MixWatcher() {
        quit_ = true;
        thread_.join();
    }
    // Speak to the first queued sample; `alongside` gets the text right after Speak.
    double Measure(const char* text, const std::function<void(const char*)>& alongside = {}) {
        done_ = false;
        armed_ = true;
        const auto t0 = Clock::now();
        speech_.Speak(0, text);
        if (alongside) alongside(text);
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

} // namespace bench::speech
