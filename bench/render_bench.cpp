// Drawing cost of one browser frame: the stretch of both pictures to a 1920 x 1080
// framebuffer and the text of a full list, against a plain fill of that framebuffer
// (the peer) and the 16 ms frame budget.
#include "platform/sdl/SdlCanvas.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr int kRuns = 200;
constexpr double kBudgetMs = 16.0;

// Times kRuns calls one by one and returns the middle value, so a few runs held up by the
// scheduler don't shift the figure.
double MedianMs(const std::function<void()>& work) {
    work(); // warm-up: fonts and glyph caches
    std::vector<double> times;
    times.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    // Only the middle element has to be in its sorted place, so a full sort is not needed. With
    // 200 runs, index 100 is the upper of the two middle values.
    std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
    return times[kRuns / 2];
}

// Both ratios are better when smaller: 4 ms prints as 0.250x budget. peerMs is a divisor, so the
// fill has to be measured first.
void Report(const char* what, double ms, double peerMs) {
    std::printf("%-44s %8.3f ms  %7.2fx fill  %6.3fx budget\n", what, ms, ms / peerMs,
                ms / kBudgetMs);
}

} // namespace

int main() {
    SdlCanvas list(900, 450), line(900, 150), frame(1920, 1080);
    std::vector<std::string> names;
    for (int i = 0; i < 23; ++i)
        names.push_back(i % 3 == 0 ? "Folder number " + std::to_string(i)
                                   : "Artist name - a rather long song title " + std::to_string(i) +
                                         ".mp3");

    SDL_Surface* fb = frame.Surface();
    const double peer =
        MedianMs([&] { SDL_FillRect(fb, nullptr, SDL_MapRGB(fb->format, 0, 0, 0)); });

    auto drawText = [&] {
        list.Fill(colors::Black);
        // Rows are 20 pixels apart, so the last one starts at 440, just above the canvas's lower
        // edge at 450.
        for (int i = 0; i < 23; ++i)
            list.TextOut(10, 20 * i, i % 3 == 0 ? 20 : 18, colors::White, colors::Black, names[i]);
        line.Fill(colors::Black);
        line.TextOut(20, 15, 90, colors::White, std::nullopt, names[1].substr(0, 30));
    };
    drawText();
    auto stretch = [&] {
        // The list grows from 900x450 to 1920x880, while the line below keeps its 150 rows and is
        // only widened.
        frame.StretchFrom(list, {0, 0, 1920, 880});
        frame.StretchFrom(line, {0, 930, 1920, 1080});
    };

    const double text = MedianMs(drawText);
    const double scaled = MedianMs(stretch);
    // Timed as one piece, because medians of separate parts need not add up to the median of the
    // whole.
    const double both = MedianMs([&] {
        drawText();
        stretch();
    });

    std::printf("render (median of %d runs; peer: SDL_FillRect 1920x1080 = %.3f ms)\n", kRuns,
                peer);
    Report("stretch 900x450 + 900x150 to 1920x1080", scaled, peer);
    Report("text: 23 rows at 18/20 + one line at 90", text, peer);
    Report("frame: text + stretch", both, peer);
    return 0;
}
