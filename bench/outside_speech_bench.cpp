// A key to the first sound, measured as the user meets it: the real program in a process of
// its own on the display (make bench starts Xvfb), keys sent through the X server by an XTest
// client of ours, the first sample above -50 dBFS read from SDL's disk audio driver. Against
// libespeak-ng's own time to the first sound of the same word with the same voice, measured
// in the same run: ours may be at most 8 ms above it at the median and 15 ms at p95.
#include "OutsideProgram.h"
#include <random>

namespace {

using namespace bench::outside;

constexpr int Keys = 60, WarmUp = 5;
constexpr double AboveMedianMs = 8.0, AboveP95Ms = 15.0;

} // namespace

int main(int argc, char** argv) {
    // --each: every key's text and times, to see where the time goes.
    const bool each = argc > 1 && std::string(argv[1]) == "--each";
    if (!std::getenv("DISPLAY")) {
        std::printf("key to sound from outside: no display, not measured\n");
        return 1;
    }
    EnginePeer peer;
    XKeys keys;
    if (!peer.Ok() || !keys.Ok()) {
        std::printf("key to sound from outside: no espeak-ng voices or no XTest, not measured\n");
        return 1;
    }
    Program program("outside-speech-bench");
    if (!program.Start(keys)) return 1;

    // The keys of the list: the next entry, the one before, and the entry again.
    const KeySym pattern[] = {XK_Down, XK_Down, XK_Control_L, XK_Down, XK_Up};
    std::mt19937 random(29);
    std::vector<double> ours, peers, above;
    for (int i = 0; i < Keys + WarmUp; ++i) {
        // Each word is heard to its end; the next key comes a moment later, anywhere in
        // the mix period.
        program.Tap().WaitQuiet(std::chrono::milliseconds(300), std::chrono::seconds(10));
        std::this_thread::sleep_for(std::chrono::microseconds(50000 + random() % 100000));
        const auto t = TimeKey(program, keys, peer, pattern[i % 5]);
        if (!program.Running()) break;
        if (!t || i < WarmUp) continue;
        if (each) std::printf("  %7.2f ms  peer %6.3f ms  %s\n", t->ms, t->peerMs, t->text.c_str());
        ours.push_back(t->ms);
        peers.push_back(t->peerMs);
        above.push_back(t->ms - t->peerMs);
    }
    if (ours.size() < size_t(Keys) * 9 / 10) {
        std::printf("key to sound from outside: only %zu of %d keys were heard\n", ours.size(),
                    Keys);
        return 1;
    }
    const double median = Median(ours), p95 = Percentile95(ours), peerMedian = Median(peers);
    const double aboveMedian = Median(above), aboveP95 = Percentile95(above);
    std::printf("Key through the X server to the first sound from the disk driver, %zu keys: "
                "median %.2f ms, p95 %.2f ms\n",
                ours.size(), median, p95);
    std::printf("libespeak-ng alone to the first sound of the same words: median %.3f ms\n",
                peerMedian);
    std::printf("  ours above it: median %.2f ms / 8 ms budget %.2f, p95 %.2f ms / 15 ms budget "
                "%.2f (targets <= 1.00)%s\n",
                aboveMedian, aboveMedian / AboveMedianMs, aboveP95, aboveP95 / AboveP95Ms,
                aboveMedian <= AboveMedianMs && aboveP95 <= AboveP95Ms ? "" : "  OVER");
    std::printf("  ours / libespeak-ng alone: %.1f\n", median / peerMedian);
    return aboveMedian <= AboveMedianMs && aboveP95 <= AboveP95Ms ? 0 : 1;
}
