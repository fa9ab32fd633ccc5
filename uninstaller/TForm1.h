#pragma once
#include "platform/i18n/Translate.h"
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
    // The full path of the uninstaller's own program file; empty when it cannot be told.
    virtual std::string ProgramFile() = 0;
    // Which of Enter, Space and Esc are held down at this moment, as virtual-key codes;
    // empty where the display cannot tell.
    virtual std::vector<uint16_t> KeysDown() = 0;
};

enum class Sound { Opening, Cancel, NotFound };

// Shown when the folder to clean holds no installation (the log has it in the user's
// language; this is its English).
// TRANSLATORS: the uninstaller's title line when the folder holds no installation.
inline constexpr i18n::MarkedText kNotFound = i18n::N_("Halvicor 2 was not found here.");
inline constexpr const char* kNotFoundText = kNotFound.english;

// The uninstaller's window: its state, its event handlers and the removal.
class TForm1 {
  public:
    static constexpr int ClientWidth = 600, ClientHeight = 440;

    TForm1(ISystem& system, platform::PosixRegistry& registry, platform::EventLog& log);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Loads the resources, reads the installation folder, takes the language and its
    // texts from the installation, and starts the opening sound.
    // Throws std::runtime_error for a resource that is missing or cannot be decoded.
    void FormCreate();
    // A key does something only as a fresh press: not one of a held key's repeats, and not
    // a key that was already down when the window was shown or got the keyboard back.
    void FormKeyDown(uint16_t key, bool repeat = false);
    void FormKeyUp(uint16_t key);
    // The window got the keyboard focus.
    void FormActivate();
    void FormPaint();
    void Timer1Timer();
    void PaintBox1MouseMove(int x, int y);
    void PaintBox1MouseDown(int x, int y); // any button
    // The window's close button: ends the program in state 1, without the cancel sound.
    void FormClose();

    void DrawUninstaller();
    void PlayResourceSound(Sound sound, bool wait);
    [[noreturn]] void CancelAndExit();
    // The installation folder: the registry's Path, else the uninstaller's own folder;
    // with the trailing "/", or empty when neither can be told.
    std::string InstallationFolder();
    [[noreturn]] void RemoveInstallation(const std::string& folder);
    // The folder holds no installation: nothing is removed, the window says so, exit 1.
    [[noreturn]] void NotFoundAndExit(const std::string& folder);
    [[noreturn]] void ScheduleSelfDelete();

    static bool InUninstallButton(int x, int y);
    static bool InCancelButton(int x, int y);

    int32_t UninstallState = 0; // 1 asking, 2 removing, 3 no installation found
    int64_t Language = 0;       // the converter's interface language, from its config.ini
    bool HoverUninstall = false;
    bool HoverCancel = false;
    std::string InstallPath;
    int32_t ProgressValue = 0;
    std::string ProgressMessage;
    std::string LookedIn;           // state 3: the folder that held no installation
    std::vector<uint16_t> HeldKeys; // down since before the window had the keyboard
    bool GroupBox1Visible = false;
    bool ProgressBar1Visible = false;
    SDL_Surface* FrameBitmap = nullptr;

  private:
    void UseInstalledLanguage();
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
    std::vector<unsigned char> openingSound_, cancelSound_, notFoundSound_;
};

} // namespace uninstaller
