/*
 * Runs the form on a real SDL window and mixer. Open must succeed before Run, which turns SDL
 * events and a 50 ms timer into calls on the form; the form calls back through ISystem to show
 * frames, play sounds and pause. All of this happens on one thread, so a pause or an awaited sound
 * holds up the events too. Run ends only by an exception out of a handler, and the destructor then
 * releases everything.
 */
#include "uninstaller/SdlSystem.h"

#include "platform/sdl/SdlKeys.h"
#include "uninstaller/Removal.h"

#include <SDL2/SDL_mixer.h>

namespace uninstaller {

namespace {
constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER;
constexpr int kTimerMs = 50;
} // namespace

// Chunks are freed while the mixer is still open, and the window goes before the video subsystem.
// The null and flag tests make this work after an Open that failed halfway.
SdlSystem::~SdlSystem() {
    for (auto& [data, chunk] : chunks_)
        Mix_FreeChunk(chunk);
    audio_.Close();
    if (window_) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(kSubsystems);
}

bool SdlSystem::Open(const std::string& caption, std::string& error) {
    // Set before the window exists, so that its surface is plain memory without 3D acceleration.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(kSubsystems) != 0) {
        error = SDL_GetError();
        return false;
    }
    videoStarted_ = true;
    window_ = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               TForm1::ClientWidth, TForm1::ClientHeight, SDL_WINDOW_SHOWN);
    if (!window_) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, TForm1::ClientWidth, TForm1::ClientHeight);
    SDL_SetWindowMaximumSize(window_, TForm1::ClientWidth, TForm1::ClientHeight);
    SDL_StopTextInput();
    // The result is not needed here: PlaySound asks IsOpen each time and stays silent without a
    // device.
    audio_.Open();
    return true;
}

void SdlSystem::Run(TForm1& form) {
    Uint64 nextTick = SDL_GetTicks64() + kTimerMs;
    for (;;) {
        const Uint64 now = SDL_GetTicks64();
        if (now >= nextTick) {
            form.Timer1Timer();
            // Keeps the 50 ms rhythm after a small delay but drops missed ticks after a long one.
            // With nextTick 1000, a tick at 1010 is followed by 1050, while one at 1300 is
            // followed by 1301 instead of five late ones in a row.
            nextTick = std::max(nextTick + kTimerMs, now + 1);
            continue;
        }
        SDL_Event e;
        // nextTick is later than now here, so the timeout is at least 1 ms. A timeout goes back to
        // the top, where the tick is due.
        if (!SDL_WaitEventTimeout(&e, int(nextTick - now))) continue;
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const uint16_t key =
                platform::MapSdlKey(e.key.keysym.sym, e.key.keysym.mod, e.key.keysym.scancode).key;
            if (e.type == SDL_KEYUP)
                form.FormKeyUp(key);
            else
                form.FormKeyDown(key, e.key.repeat != 0);
            break;
        }
        case SDL_MOUSEMOTION:
            form.PaintBox1MouseMove(e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
            form.PaintBox1MouseDown(e.button.x, e.button.y);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) form.FormPaint();
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) form.FormActivate();
            break;
        case SDL_QUIT:
            form.FormClose();
            break;
        default:
            break;
        }
    }
}

void SdlSystem::Show(SDL_Surface* frame) {
    if (!window_) return;
    // Asked for on every frame, since SDL may replace the window's surface when the window
    // changes.
    if (SDL_Surface* s = SDL_GetWindowSurface(window_)) {
        SDL_BlitSurface(frame, nullptr, s, nullptr);
        SDL_UpdateWindowSurface(window_);
    }
}

void SdlSystem::PlaySound(std::span<const unsigned char> wav, bool wait) {
    if (!audio_.IsOpen() || wav.empty()) return;
    // The cache goes by the address of the WAV bytes, not their content. The reference lets the
    // next line store the decoded chunk; after a failed load it stays null and the next call tries
    // again.
    Mix_Chunk*& chunk = chunks_[wav.data()];
    if (!chunk) chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), int(wav.size())), 1);
    if (!chunk) return;
    // One channel, as the system's single sound: a new sound cuts off the one before.
    if (Mix_PlayChannel(0, chunk, 0) < 0 || !wait) return;
    while (Mix_Playing(0))
        SDL_Delay(2);
    // What the mixer handed over last is still in the device's buffer.
    SDL_Delay(2 * 1000 * platform::SdlAudio::kBufferFrames / platform::SdlAudio::kRate + 1);
}

void SdlSystem::Pause(int ms) {
    SDL_Delay(Uint32(ms));
}

std::string SdlSystem::DesktopFolder() {
    // The qualified name reaches the free function; without it the method would call itself.
    return uninstaller::DesktopFolder();
}

std::string SdlSystem::ProgramsFolder() {
    return uninstaller::ProgramsFolder();
}

std::string SdlSystem::ProgramFile() {
    return uninstaller::ProgramFile();
}

std::vector<uint16_t> SdlSystem::KeysDown() {
    return window_ ? HeldOnDisplay(window_) : std::vector<uint16_t>{};
}

} // namespace uninstaller
