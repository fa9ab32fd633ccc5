// Which SSIP priority keeps a key's text from waiting on another client, as a screen reader
// beside the program is: a daemon started for the run, a second client saying a long text
// at "message" priority (what Orca sends) or at "text" priority, or none; our text at each
// priority tried, cut off by a cancel of our own where the priority does not cut itself
// off; and the back end itself. Key -> begin is the daemon's "begin" notification (its
// protocol log's clock) after the key, as a median over the rounds, and as a ratio to the
// same priority with no second client.
//
// Then the begin bound: how it compares with the daemon's begin times, so that a text
// the service has not begun within it means a service that stalled, not a slow one.
#include "Statistics.h"
#include "platform/fake/FakePlatform.h"
#include "platform/speechd/SpeechdSpeech.h"
#include "platform/speechd/SsipLink.h"
#include "tests/platform/SpeechDaemon.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Median;
using bench::Percentile95;

using test_support::SpeechDaemon;
using Event = SpeechDaemon::Event;
namespace ssip = platform::ssip;
using namespace std::chrono_literals;

constexpr int Rounds = 12;
constexpr double NeverMs = 10000; // not begun within this: counted as this

double Now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string LongText(const std::string& tag) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "This sentence keeps the synthesizer busy for a good while. ";
    return text + tag;
}

// A client of our own making on the daemon's socket, at one priority.
class Client {
  public:
    Client(const SpeechDaemon& daemon, const std::string& name, const std::string& priority) {
        ssip::Address address;
        address.socketPath = daemon.Socket();
        const auto deadline = ssip::Clock::now() + 5s;
        ok_ = link_.Open(address, -1, deadline) == ssip::Status::Ok;
        for (const std::string& c :
             {"SET SELF CLIENT_NAME bench:" + name + ":main", "SET SELF PRIORITY " + priority,
              std::string("SET SELF NOTIFICATION ALL ON")})
            ok_ = ok_ && Command(c);
    }
    bool Ok() const { return ok_; }
    bool Command(const std::string& command) {
        ssip::Reply reply;
        link_.Poll(); // the notifications that came meanwhile
        return link_.Command(command, reply, ssip::Clock::now() + 5s) == ssip::Status::Ok &&
               reply.Done();
    }
    size_t Say(const std::string& text) {
        ssip::Reply reply;
        const auto deadline = ssip::Clock::now() + 5s;
        if (!Command("SPEAK") ||
            link_.Message(text + "\r\n.\r\n", reply, deadline) != ssip::Status::Ok ||
            reply.lines.empty())
            return 0;
        return size_t(std::atol(reply.lines[0].c_str()));
    }

  private:
    ssip::Link link_;
    bool ok_ = false;
};

// When the daemon logged `kind` for message `id`, waiting up to NeverMs.
std::optional<double> Logged(const SpeechDaemon& daemon, Event::Kind kind, size_t id,
                             double limitMs = NeverMs) {
    const double end = Now() + limitMs / 1000;
    while (Now() < end) {
        for (const auto& e : daemon.Events())
            if (e.kind == kind && e.id == id) return e.when;
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

std::optional<size_t> IdOf(const SpeechDaemon& daemon, const std::string& text) {
    for (int i = 0; i < 2000; ++i) {
        for (const auto& e : daemon.Events())
            if (e.kind == Event::Say && e.text == text && e.id != 0) return e.id;
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

struct Row {
    std::string ours, other;
    double medianMs = 0;
};

} // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / "halvicor-priority-bench";
    std::filesystem::remove_all(dir);
    std::vector<Row> rows;
    std::vector<double> quietBegins; // the back end from quiet: its normal begin times
    std::chrono::milliseconds bound{0};
    int failures = 0;
    {
        SpeechDaemon daemon(dir);
        setenv("SPEECHD_ADDRESS", daemon.Address().c_str(), 1);
        platform::fake::FakePlatform fake;
        platform::SpeechdSpeech backEnd(fake.speech, fake.log);
        if (!backEnd.Connected()) {
            std::fprintf(stderr, "speechd_priority_bench: %s\n", backEnd.Problem().c_str());
            return 1;
        }
        int serial = 0;
        for (const std::string other : {"", "MESSAGE", "TEXT"}) {
            for (const std::string ours : {"TEXT", "MESSAGE", "IMPORTANT", "back end"}) {
                std::optional<Client> theirs;
                if (!other.empty()) theirs.emplace(daemon, "other", other);
                std::optional<Client> client;
                if (ours != "back end") client.emplace(daemon, "ours", ours);
                if ((theirs && !theirs->Ok()) || (client && !client->Ok())) return 1;
                std::vector<double> times;
                for (int round = 0; round < Rounds; ++round) {
                    const std::string tag = std::to_string(++serial);
                    if (theirs) {
                        const size_t id = theirs->Say(LongText(tag));
                        if (!id || !Logged(daemon, Event::Begin, id)) return 1;
                        std::this_thread::sleep_for(50ms); // well into it
                    }
                    const std::string text = "entry " + tag;
                    const double key = Now();
                    if (client) {
                        // Our own before it cut off where the priority does not do it.
                        if (ours != "TEXT") client->Command("CANCEL SELF");
                        client->Say(text);
                    } else {
                        backEnd.Speak(0, text);
                    }
                    const auto id = IdOf(daemon, text);
                    const auto begun = id ? Logged(daemon, Event::Begin, *id) : std::nullopt;
                    times.push_back(begun ? (*begun - key) * 1000 : NeverMs);
                    if (!begun) ++failures;
                    if (ours == "back end" && other.empty()) quietBegins.push_back(times.back());
                    // Quiet again before the next round.
                    if (theirs) theirs->Command("CANCEL SELF");
                    if (client)
                        client->Command("CANCEL SELF");
                    else
                        backEnd.Pause();
                    if (id) Logged(daemon, Event::End, *id, 200);
                    std::this_thread::sleep_for(30ms);
                }
                rows.push_back({ours, other.empty() ? "none" : other, Median(times)});
            }
        }
        bound = backEnd.BeginBound();
    }
    std::filesystem::remove_all(dir);

    std::printf("key -> begin beside a second client, medians of %d keys (ms):\n", Rounds);
    std::printf("  %-22s %10s %10s %10s\n", "ours \\ other client", "none", "MESSAGE", "TEXT");
    for (const std::string ours : {"TEXT", "MESSAGE", "IMPORTANT", "back end"}) {
        double none = 0;
        std::printf("  %-22s", (ours == "TEXT"       ? "TEXT"
                                : ours == "back end" ? "back end (IMPORTANT)"
                                                     : ours + " + CANCEL")
                                   .c_str());
        for (const std::string other : {"none", "MESSAGE", "TEXT"})
            for (const auto& r : rows)
                if (r.ours == ours && r.other == other) {
                    if (other == "none") none = r.medianMs;
                    std::printf(" %10.1f", r.medianMs);
                }
        std::printf("   ratios to none:");
        for (const std::string other : {"MESSAGE", "TEXT"})
            for (const auto& r : rows)
                if (r.ours == ours && r.other == other)
                    std::printf(" %.1f", none > 0 ? r.medianMs / none : -1);
        std::printf("\n");
    }
    double slowest = 0;
    for (double t : quietBegins)
        slowest = std::max(slowest, t);
    std::printf("begin bound %lld ms: ratio to the median begin %.0f, to the slowest %.0f\n",
                static_cast<long long>(bound.count()),
                double(bound.count()) / std::max(Median(quietBegins), 0.001),
                double(bound.count()) / std::max(slowest, 0.001));
    if (failures)
        std::printf("  (%d texts never begun within %.0f ms, counted as that)\n", failures,
                    NeverMs);
    return 0;
}
