#pragma once
#include "uninstaller/Painter.h"

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {
class EventLog;
class PosixRegistry;
} // namespace platform

namespace uninstaller {

// Thrown to end the process with `code` once everything has been said and logged; main
// catches it, so that the window and the audio device close on the way out.
struct ProcessExit {
    int code;
};

// What the uninstaller needs from the machine besides files and the registry.
class ISystem {
  public:
    virtual ~ISystem() = default;
    // Copies the finished frame to the window.
    virtual void Show(SDL_Surface* frame) = 0;
    // Plays a complete WAV image; a new sound replaces the one playing. With `wait` it
    // returns when the sound has ended. Without an audio device nothing is heard.
    virtual void PlaySound(std::span<const unsigned char> wav, bool wait) = 0;
    virtual void Pause(int ms) = 0;
    virtual std::string DesktopFolder() = 0;
    virtual std::string ProgramsFolder() = 0;
    virtual std::string CurrentFolder() = 0;
};

enum class Sound { Opening, Cancel };

// The uninstaller's window: its state, its event handlers and the removal.
class TForm1 {
  public:
    static constexpr int ClientWidth = 600, ClientHeight = 440;

    TForm1(ISystem& system, platform::PosixRegistry& registry, platform::EventLog& log);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Loads the resources, reads the installation folder and starts the opening sound.
    // Throws std::runtime_error for a resource that is missing or cannot be decoded.
    void FormCreate();
    void FormKeyDown(uint16_t key);
    void FormPaint();
    void Timer1Timer();
    void PaintBox1MouseMove(int x, int y);
    void PaintBox1MouseDown(int x, int y); // any button
    // The window's close button: ends the program in state 1, without the cancel sound.
    void FormClose();

    void DrawUninstaller();
    void PlayResourceSound(Sound sound, bool wait);
    [[noreturn]] void CancelAndExit();
    [[noreturn]] void RemoveInstallation();
    [[noreturn]] void ScheduleSelfDelete();

    static bool InUninstallButton(int x, int y);
    static bool InCancelButton(int x, int y);

    int32_t UninstallState = 0; // 1 asking, 2 removing
    bool HoverUninstall = false;
    bool HoverCancel = false;
    std::string InstallPath;
    int32_t ProgressValue = 0;
    std::string ProgressMessage;
    bool GroupBox1Visible = false;
    bool ProgressBar1Visible = false;
    SDL_Surface* FrameBitmap = nullptr;

  private:
    void StartUninstallation();
    void Step(const std::string& message, int progress, int pauseMs);
    void FreePictures();

    ISystem& system_;
    platform::PosixRegistry& registry_;
    platform::EventLog& log_;
    std::unique_ptr<Painter> painter_;
    SDL_Surface* un1_ = nullptr;
    SDL_Surface* un2_ = nullptr;
    SDL_Surface* cl1_ = nullptr;
    SDL_Surface* cl2_ = nullptr;
    SDL_Surface* sidePicture_ = nullptr;
    std::vector<unsigned char> openingSound_, cancelSound_;
};

} // namespace uninstaller
