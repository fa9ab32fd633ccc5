// Start-up to the first drawn frame with the real back ends (SDL window on the display,
// SDL audio, espeak-ng), against the 300 ms budget and against a peer measured in the
// same run: a bare SDL program that opens a window and shows one black frame.
// Needs a display (make bench starts Xvfb when there is none).
#include "AppState.h"
#include "TForm1.h"
#include "platform/RealPlatform.h"
#include <SDL2/SDL.h>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double BareSdlFirstFrame() {
    auto t0 = Clock::now();
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Window* w = SDL_CreateWindow("peer", 0, 0, 1280, 1024, SDL_WINDOW_SHOWN);
    SDL_Surface* surface = w ? SDL_GetWindowSurface(w) : nullptr;
    if (surface) {
        SDL_FillRect(surface, nullptr, 0);
        SDL_UpdateWindowSurface(w);
    }
    double ms = Ms(t0, Clock::now());
    if (w) SDL_DestroyWindow(w);
    SDL_Quit();
    return surface ? ms : -1;
}

double ConverterFirstFrame() {
    // The working directory of `make run`; the data files lie beside the benchmark.
    std::filesystem::current_path(HALVICOR_DATA_DIR);
    auto t0 = Clock::now();
    auto config = std::filesystem::temp_directory_path() / "halvicor-startup-bench";
    platform::RealPlatform real("", config.string());
    halvicor::AppState state(real.Get());
    halvicor::TForm1 form(state);
    std::string error;
    if (!form.Show(error)) {
        std::fprintf(stderr, "startup_bench: %s\n", error.c_str());
        return -1;
    }
    form.FormCreate();
    // The loop's first events are the activation and the first paint.
    while (auto e = real.window.WaitEvent(1000)) {
        form.Dispatch(*e);
        if (e->type == platform::EventType::Paint) break;
    }
    double ms = Ms(t0, Clock::now());
    std::filesystem::remove_all(config);
    return ms;
}

} // namespace

int main() {
    // The peer runs before and after, so that neither side alone pays the one-time costs
    // of the display connection; its faster run counts.
    double peer = BareSdlFirstFrame();
    double ours = ConverterFirstFrame();
    double again = BareSdlFirstFrame();
    if (again >= 0 && again < peer) peer = again;
    if (peer < 0 || ours < 0) {
        std::printf("start-up: no display, not measured\n");
        return 1;
    }
    std::printf("Start-up to the first drawn frame: %.1f ms, ratio to the 300 ms budget %.2f, "
                "to a bare SDL window's first frame (%.1f ms) %.2f\n",
                ours, ours / 300.0, peer, ours / peer);
    return ours <= 300.0 ? 0 : 1;
}
