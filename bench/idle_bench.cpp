// The program at rest on the file list, side by side with `mpv --idle` and its window on the
// same display in the same run: the CPU time and the wakeups (times each thread was put on a
// processor, from /proc) over the same window, against 0.05 % of a core and 5 a second. Then
// the first speech after 10 s of rest, from outside as a user hears it (keys through the X
// server, the first sound from the disk audio driver), against the key to sound targets:
// median 8 ms and p95 12 ms. The quick run rests 20 s and asks after 6 rests; `--long` rests
// 60 s and asks after 20.
#include "OutsideProgram.h"
#include <string>

namespace {

using namespace bench::outside;

constexpr double CpuBudgetPercent = 0.05, WakeupBudget = 5.0;
constexpr double KeyMedianBudgetMs = 8.0, KeyP95BudgetMs = 12.0;
// The program's sound of the start and its device's rest after it are over by then.
constexpr auto Settle = std::chrono::seconds(10);
constexpr auto RestBeforeKey = std::chrono::seconds(10);

struct Rate {
    double cpuPercent = 0, wakeups = 0;
};

Rate Between(const Usage& a, const Usage& b, double seconds) {
    return {(b.cpuMs - a.cpuMs) / (seconds * 10.0), double(b.wakeups - a.wakeups) / seconds};
}

} // namespace

int main(int argc, char** argv) {
    const bool longRun = argc > 1 && std::string(argv[1]) == "--long";
    const int windowSeconds = longRun ? 60 : 20, rests = longRun ? 20 : 6;
    if (!std::getenv("DISPLAY")) {
        std::printf("idle: no display, not measured\n");
        return 1;
    }
    EnginePeer peer;
    XKeys keys;
    if (!peer.Ok() || !keys.Ok()) {
        std::printf("idle: no espeak-ng voices or no XTest, not measured\n");
        return 1;
    }
    Program program("idle-bench");
    Child mpv;
    const std::vector<std::string> mpvArgs = {"/usr/bin/mpv", "--idle=yes", "--force-window=yes",
                                              "--no-config", "--really-quiet"};
    if (!mpv.Start(mpvArgs, Environment({}), program.Dir(), program.Dir() / "mpv.txt")) {
        std::printf("idle: mpv cannot be started, not measured\n");
        return 1;
    }
    // Its window first, so that ours has the keyboard from then on.
    if (!keys.WaitForWindowOf(mpv.Pid(), std::chrono::seconds(20), false)) {
        std::printf("idle: mpv shows no window, not measured\n");
        return 1;
    }
    if (!program.Start(keys)) return 1;
    std::this_thread::sleep_for(Settle);
    if (!mpv.Running()) {
        std::printf("idle: mpv ended (is it installed?), not measured\n");
        return 1;
    }

    // Both at rest over the same window.
    const uint64_t framesBefore = program.Tap().Frames();
    const Usage ours0 = UsageOf(program.Pid()), mpv0 = UsageOf(mpv.Pid());
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(windowSeconds));
    const Usage ours1 = UsageOf(program.Pid()), mpv1 = UsageOf(mpv.Pid());
    const double seconds = Ms(Clock::now() - t0) / 1000.0;
    const uint64_t frames = program.Tap().Frames() - framesBefore;
    const Rate ours = Between(ours0, ours1, seconds), peerRate = Between(mpv0, mpv1, seconds);
    mpv.Stop();

    // The first speech after each rest.
    std::vector<double> heard, above;
    for (int i = 0; i < rests; ++i) {
        program.Tap().WaitQuiet(std::chrono::milliseconds(300), std::chrono::seconds(10));
        std::this_thread::sleep_for(RestBeforeKey);
        const auto t = TimeKey(program, keys, peer, i % 2 ? XK_Up : XK_Down);
        if (!program.Running()) break;
        if (!t) continue;
        heard.push_back(t->ms);
        above.push_back(t->ms - t->peerMs);
    }

    std::printf("At rest on the file list for %.0f s (%d threads; mpv --idle with its window, "
                "%d threads, side by side):\n",
                seconds, ours1.threads, mpv1.threads);
    std::printf("  CPU: ours %.4f %% of a core, mpv %.4f %%; ours / 0.05 %% budget %.2f (target "
                "<= 1.00)%s\n",
                ours.cpuPercent, peerRate.cpuPercent, ours.cpuPercent / CpuBudgetPercent,
                ours.cpuPercent <= CpuBudgetPercent ? "" : "  OVER");
    std::printf("  wakeups: ours %.2f a second, mpv %.2f; ours / 5 budget %.2f (target <= "
                "1.00)%s, ours / mpv %.2f\n",
                ours.wakeups, peerRate.wakeups, ours.wakeups / WakeupBudget,
                ours.wakeups <= WakeupBudget ? "" : "  OVER",
                peerRate.wakeups > 0 ? ours.wakeups / peerRate.wakeups : 0.0);
    std::printf("  audio device buffers written at rest: %.1f a second\n",
                double(frames) / kBufferFrames / seconds);
    if (heard.size() < size_t(rests) * 2 / 3) {
        std::printf("First speech after 10 s at rest: only %zu of %d keys were heard\n",
                    heard.size(), rests);
        return 1;
    }
    const double median = Median(heard), p95 = Percentile95(heard);
    std::printf("First speech after 10 s at rest, %zu keys: median %.2f ms, p95 %.2f ms "
                "(libespeak-ng alone's first sound of the same words subtracted: median %.2f "
                "ms)\n",
                heard.size(), median, p95, Median(above));
    std::printf("  median / 8 ms budget %.2f, p95 / 12 ms budget %.2f (targets <= 1.00)%s\n",
                median / KeyMedianBudgetMs, p95 / KeyP95BudgetMs,
                median <= KeyMedianBudgetMs && p95 <= KeyP95BudgetMs ? "" : "  OVER");
    const bool rest = ours.cpuPercent <= CpuBudgetPercent && ours.wakeups <= WakeupBudget;
    return rest && median <= KeyMedianBudgetMs && p95 <= KeyP95BudgetMs ? 0 : 1;
}
