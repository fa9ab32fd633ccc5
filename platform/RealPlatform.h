#pragma once
// The real back ends wired together: SDL window, box, audio, player and effects, espeak-ng
// speech, POSIX file system, registry store, clock, program launcher and web address
// opener, and the braille display through BrlAPI.
#include "platform/Platform.h"
#include "platform/brlapi/BrlapiBraille.h"
#include "platform/espeak/EspeakSpeech.h"
#include "platform/posix/PosixClock.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/PosixOpener.h"
#include "platform/posix/PosixProcessLauncher.h"
#include "platform/posix/PosixRegistry.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlMessageBox.h"
#include "platform/sdl/SdlPlayer.h"
#include "platform/sdl/SdlWindow.h"
#include <string>

namespace platform {

class RealPlatform {
  public:
    // An empty registry folder means the user's own (XDG_CONFIG_HOME).
    explicit RealPlatform(const std::string& eventLogPath, const std::string& registryDir = "")
        : log(eventLogPath), messageBox(&window),
          registry(registryDir.empty() ? PosixRegistry() : PosixRegistry(registryDir)),
          speech(OpenedAudio()), player(audio), effects(audio), opener(launcher),
          braille(log), sys{window, audio,  speech,  fs,     registry, clock,  messageBox,
                            log,    player, effects, opener, launcher, braille} {
        window.SetBraille(&braille);
    }

    Platform& Get() { return sys; }

    EventLog log;
    SdlWindow window;
    SdlMessageBox messageBox;
    PosixClock clock;
    PosixFileSystem fs;
    PosixRegistry registry;
    SdlAudio audio;
    EspeakSpeech speech;
    SdlPlayer player;
    SdlEffectChannel effects;
    PosixProcessLauncher launcher;
    PosixOpener opener; // through the launcher
    // After the window and the log: it stops writing to both before they go.
    BrlapiBraille braille;

  private:
    // Without a device the program runs on the screen alone.
    SdlAudio& OpenedAudio() {
        audio.Open();
        return audio;
    }

    Platform sys;
};

} // namespace platform
