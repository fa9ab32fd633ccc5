// Braille output, against a brltty of its own with the virtual display driver:
// - a text handed to the display until BrlAPI has written it to the server, against the
//   1 ms budget (and what the handing over costs the caller);
// - the focus back to the program's window, a screen reader's text on the display
//   meanwhile: from the window's word until the display shows the program's text again,
//   against the 100 ms budget;
// - speech latency (Speak to the first synthesized sample waiting for the mix) when every
//   Speak is followed by the display's Write, as a key that changes the screen does,
//   against Speak alone, the two taking turns utterance by utterance in the same run.
#include "SpeechProbe.h"
#include "platform/brlapi/BrlapiBraille.h"
#include "platform/espeak/EspeakSpeech.h"
#include "tests/platform/BrlttyServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace bench::speech;

constexpr int Writes = 200;
constexpr int Refocuses = 50;
constexpr double RefocusBudgetMs = 100.0;
constexpr int Utterances = 400; // each way
constexpr double WriteBudgetMs = 1.0;
constexpr double SpeechRatioBudget = 1.05;

const char* const Texts[] = {"Halvicor for blinds",
                             "song.wav",
                             "up",
                             "converting 42%",
                             "English (Great Britain)",
                             "Do you really want to exit?",
                             "Track 07 - Moonlight Sonata.mp3",
                             "WYJŚCIE Z PROGRAMU? nie"};
constexpr int TextCount = int(sizeof Texts / sizeof Texts[0]);

// Waits until the display has taken `count` texts; false after five seconds.
bool WaitWritten(platform::BrlapiBraille& braille, uint64_t count) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (braille.Written() < count)
        if (Clock::now() > end) return false;
    return true;
}

} // namespace

int main() {
    if (!test_support::HaveBrltty()) {
        std::fprintf(stderr, "brltty is not installed: nothing to measure\n");
        return 1;
    }
    test_support::BrlttyServer server;
    test_support::VirtualDisplay display;
    if (!server.Start(display)) {
        std::fprintf(stderr, "brltty did not start:\n%s", server.Log().c_str());
        return 1;
    }
    platform::EventLog log;
    platform::BrlapiBraille braille(log, {.host = server.Host(), .auth = server.KeyFile()});
    braille.Write("ready"); // connects
    if (!WaitWritten(braille, 1)) {
        std::fprintf(stderr, "the display took no text\n");
        return 1;
    }

    std::vector<double> handOver, written;
    for (int i = 0; i < Writes; ++i) {
        const uint64_t before = braille.Written();
        const auto t0 = Clock::now();
        braille.Write(Texts[i % TextCount]);
        const auto t1 = Clock::now();
        if (!WaitWritten(braille, before + 1)) {
            std::fprintf(stderr, "text %d never reached the display\n", i);
            return 1;
        }
        handOver.push_back(Ms(t1 - t0));
        written.push_back(Ms(Clock::now() - t0));
        display.WaitFor("\x01", 1); // keeps the display's socket read
    }

    test_support::BrlapiClient reader; // the screen reader beside the program
    if (!reader.Open(server)) {
        std::fprintf(stderr, "the second client was refused\n");
        return 1;
    }
    std::vector<double> refocus;
    for (int i = 0; i < Refocuses; ++i) {
        braille.SetFocus(false, 0);
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (braille.Connected() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::string theirs = i % 2 ? "ORCA: Firefox window" : "ORCA: Terminal";
        const std::string ours = Texts[i % TextCount];
        reader.Write(theirs);
        braille.Write(ours); // kept while the reader has the display
        if (!display.WaitFor(theirs, 5000)) {
            std::fprintf(stderr, "the reader's text never reached the display\n");
            return 1;
        }
        const auto t0 = Clock::now();
        braille.SetFocus(true, 0);
        if (!display.WaitFor(ours, 5000)) {
            std::fprintf(stderr, "focus %d: our text never came back\n", i);
            return 1;
        }
        refocus.push_back(Ms(Clock::now() - t0));
    }

    IdleDevice device;
    platform::EspeakSpeech speech(device);
    if (speech.GetVoices().empty()) {
        std::fprintf(stderr, "no espeak-ng voices: nothing to measure\n");
        return 1;
    }
    std::vector<double> with, without;
    const std::function<void(const char*)> write = [&braille](const char* text) {
        braille.Write(text);
    };
    const std::function<void(const char*)> nothing;
    {
        MixWatcher watcher(speech);
        for (int i = 0; i < TextCount; ++i) // warms the engine up
            watcher.Measure(Texts[i], write);
        for (int i = 0; i < 2 * Utterances; ++i) {
            const bool shown = i % 2 == (i / 2) % 2; // ABBA, so that drift hits both alike
            const double ms = watcher.Measure(Texts[(i / 2) % TextCount], shown ? write : nothing);
            (shown ? with : without).push_back(ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            display.WaitFor("\x01", 1);
        }
    }

    const double writtenMs = Median(written), handMs = Median(handOver);
    const double refocusMs = Median(refocus);
    const double withMs = Median(with), withoutMs = Median(without);
    const double ratio = withMs / withoutMs;
    std::printf("Write to the server having the text, median of %d: %.3f ms\n", Writes, writtenMs);
    std::printf("  of which the caller's Write, median:           %.4f ms\n", handMs);
    std::printf("  written / 1 ms budget: %.2f (target <= 1.00)%s\n", writtenMs / WriteBudgetMs,
                writtenMs <= WriteBudgetMs ? "" : "  OVER");
    std::printf("Focus back to our text on the display, median of %d: %.3f ms\n", Refocuses,
                refocusMs);
    std::printf("  refocus / 100 ms budget: %.3f (target <= 1.00)%s\n", refocusMs / RefocusBudgetMs,
                refocusMs <= RefocusBudgetMs ? "" : "  OVER");
    std::printf("Speak to first sample, median of %d: %.3f ms with the display, %.3f ms without\n",
                Utterances, withMs, withoutMs);
    std::printf("  with / without: %.3f (target <= %.2f)%s\n", ratio, SpeechRatioBudget,
                ratio <= SpeechRatioBudget ? "" : "  OVER");
    return writtenMs <= WriteBudgetMs && refocusMs <= RefocusBudgetMs && ratio <= SpeechRatioBudget
               ? 0
               : 1;
}
