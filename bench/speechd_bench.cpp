// Speech through the system's speech service, against a speech-dispatcher daemon started
// for the run (private socket, espeak-ng, sound to libao's null driver). A key is the
// shell's SpeakText, as a key handler calls it, with the real clock.
//
// - key handled: how long SpeakText keeps the key handler, against the 2 ms budget;
// - key -> the service has the text: when the daemon read the text (its protocol log's
//   clock), against the 2 ms budget, from quiet and while a long text is being said;
// - key -> first sound: the daemon's "begin" notification, sent when the synthesizer hands
//   out its first samples. Without a sound device no sample can be heard: the null output
//   takes them at once, so "begin" is the moment a device would get them. Against
//   `spd-say -w` of the same word from a shell, same daemon, same voice, same run.
#include "AppState.h"
#include "Statistics.h"
#include "platform/fake/FakePlatform.h"
#include "platform/posix/PosixClock.h"
#include "platform/speechd/SpeechdSpeech.h"
#include "shell/Voice.h"
#include "tests/platform/SpeechDaemon.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Median;
using bench::Percentile95;

using test_support::SpeechDaemon;
using Event = SpeechDaemon::Event;

constexpr int Rounds = 40;
constexpr double BudgetMs = 2.0;

double Now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The last time the daemon was asked to say `text`, once it has begun (and, when `end`,
// ended or been cut off) saying it.
bool WaitFor(const SpeechDaemon& daemon, const std::string& text, bool end, Event& said,
             Event& begun) {
    for (int i = 0; i < 2000; ++i) {
        const auto events = daemon.Events();
        const Event* s = nullptr;
        for (const auto& e : events)
            if (e.kind == Event::Say && e.text == text) s = &e;
        const Event *b = nullptr, *f = nullptr;
        for (const auto& e : events)
            if (s && e.id == s->id) {
                if (e.kind == Event::Begin) b = &e;
                if (e.kind == Event::End || e.kind == Event::Canceled) f = &e;
            }
        if (s && b && (!end || f)) {
            said = *s;
            begun = *b;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "speechd_bench: the daemon never began or ended \"%s\"\n",
                 what.substr(0, 40).c_str());
    return 1;
}

std::string LongText() {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "This sentence keeps the synthesizer busy for a good while.";
    return text;
}

} // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / "halvicor-speechd-bench";
    std::filesystem::remove_all(dir);
    std::vector<double> handled, toTextQuiet, toTextCutting, toBegin, toBeginCutting, peerToBegin;
    {
        SpeechDaemon daemon(dir);
        setenv("SPEECHD_ADDRESS", daemon.Address().c_str(), 1);

        platform::fake::FakePlatform fake;
        platform::PosixClock clock;
        platform::SpeechdSpeech speech(fake.speech, fake.log);
        if (!speech.Connected()) {
            std::fprintf(stderr, "speechd_bench: %s\n", speech.Problem().c_str());
            return 1;
        }
        platform::Platform sys{fake.window,   fake.audio,   speech,          fake.fs,
                               fake.registry, clock,        fake.messageBox, fake.log,
                               fake.player,   fake.effects, fake.opener,     fake.launcher,
                               fake.braille};
        halvicor::AppState state(sys);
        const std::string voice = speech.GetVoices()[0].id;
        halvicor::SpeakText(state, 0, "ready"); // the voice is set, as after start-up
        Event said{}, begun{};
        WaitFor(daemon, "ready", true, said, begun);

        for (int round = 0; round < Rounds; ++round) {
            const std::string word = "entry " + std::to_string(round);
            // Ours, from quiet.
            double key = Now();
            halvicor::SpeakText(state, 0, word);
            handled.push_back((Now() - key) * 1000);
            if (!WaitFor(daemon, word, true, said, begun)) return Fail(word);
            toTextQuiet.push_back((said.when - key) * 1000);
            toBegin.push_back((begun.when - key) * 1000);

            // The peer: the same word from a shell.
            const std::string again = word + " again";
            key = Now();
            // Voice 0 is the service's own: the peer names none either.
            const std::string command =
                "spd-say -w " + (voice.empty() ? "" : "-y '" + voice + "' ") + "'" + again + "'";
            if (std::system(command.c_str()) != 0) return Fail(command);
            if (!WaitFor(daemon, again, false, said, begun)) return Fail(again);
            peerToBegin.push_back((begun.when - key) * 1000);

            // Ours, cutting off a long text the synthesizer is busy with.
            const std::string busy = LongText() + std::to_string(round);
            halvicor::SpeakText(state, 0, busy);
            if (!WaitFor(daemon, busy, false, said, begun)) return Fail("the long text");
            const std::string next = word + " next";
            key = Now();
            halvicor::SpeakText(state, 0, next);
            if (!WaitFor(daemon, next, true, said, begun)) return Fail(next);
            toTextCutting.push_back((said.when - key) * 1000);
            toBeginCutting.push_back((begun.when - key) * 1000);
        }
    }
    std::filesystem::remove_all(dir);

    const double peer = Median(peerToBegin);
    std::printf("speech through the system's service, medians of %d keys:\n", Rounds);
    std::printf("  key handled (SpeakText returns)   %7.3f ms  ratio to the %.0f ms budget %.2f\n",
                Median(handled), BudgetMs, Median(handled) / BudgetMs);
    std::printf("  key -> service has the text       %7.3f ms  ratio to the %.0f ms budget %.2f\n",
                Median(toTextQuiet), BudgetMs, Median(toTextQuiet) / BudgetMs);
    std::printf("    while cutting off a long text   %7.3f ms  ratio to the %.0f ms budget %.2f\n",
                Median(toTextCutting), BudgetMs, Median(toTextCutting) / BudgetMs);
    std::printf("  key -> first sound (begin)        %7.3f ms\n", Median(toBegin));
    // Our texts do not cut each other off at their priority: the service has the text once
    // our cut-off has stopped the synthesizer, which the first sound waits for anyway.
    std::printf("    while cutting off a long text   %7.3f ms\n", Median(toBeginCutting));
    std::printf("  spd-say -w from a shell -> begin  %7.3f ms\n", peer);
    std::printf("  ratio ours / spd-say              %7.3f     (target <= 1.1)\n",
                Median(toBegin) / peer);
    return 0;
}
