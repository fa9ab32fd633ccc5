#pragma once
#include "platform/sdl/SdlAudio.h"
#include "uninstaller/TForm1.h"

#include <map>

struct Mix_Chunk;

namespace uninstaller {

// Which of Enter, Space and Esc the display holds down now (X11; elsewhere none). The first
// key event a window gets for a key held since before it took the keyboard looks like a
// fresh press: only the display knows better.
std::vector<uint16_t> HeldOnDisplay(SDL_Window* window);

// The real machine: a fixed 600 x 440 SDL window, sounds through the SDL_mixer device,
// folders from the environment.
class SdlSystem : public ISystem {
  public:
    SdlSystem() = default;
    ~SdlSystem() override;
    SdlSystem(const SdlSystem&) = delete;
    SdlSystem& operator=(const SdlSystem&) = delete;

    // False (with a reason) when there is no display. Without an audio device the program
    // goes on silently.
    bool Open(const std::string& caption, std::string& error);
    // Hands the window's events and the 50 ms timer to `form` until it ends the process.
    [[noreturn]] void Run(TForm1& form);

    void Show(SDL_Surface* frame) override;
    void PlaySound(std::span<const unsigned char> wav, bool wait) override;
    void Pause(int ms) override;
    std::string DesktopFolder() override;
    std::string ProgramsFolder() override;
    std::string ProgramFile() override;
    std::vector<uint16_t> KeysDown() override;

  private:
    SDL_Window* window_ = nullptr;
    bool videoStarted_ = false;
    platform::SdlAudio audio_;
    std::map<const unsigned char*, Mix_Chunk*> chunks_; // decoded once per sound
};

} // namespace uninstaller
