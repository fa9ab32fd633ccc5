#pragma once
// The real back ends wired together: SDL window, box, audio, player and effects, speech
// (espeak-ng inside the program, or another back end of SpeechBackends), POSIX file system,
// registry store, clock, program launcher and web address opener, and the braille display
// through BrlAPI.
#include "platform/Platform.h"
#include "platform/SpeechBackends.h"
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
#include <cstdlib>
#include <memory>
#include <string>

namespace platform {

class RealPlatform {
  public:
    // An empty registry folder means the user's own (XDG_CONFIG_HOME).
    explicit RealPlatform(const std::string& eventLogPath, const std::string& registryDir = "",
                          const SpeechBackend& speechBackend = DefaultSpeechBackend())
        : log(eventLogPath), messageBox(&window),
          registry(registryDir.empty() ? PosixRegistry() : PosixRegistry(registryDir)),
          builtinSpeech(OpenedAudio()), chosenSpeech(Made(speechBackend)),
          speech(chosenSpeech ? *chosenSpeech : builtinSpeech), player(audio), effects(audio),
          opener(launcher),
          braille(log, BrailleFromEnvironment()), sys{window, audio,      speech, fs,     registry,
                                                      clock,  messageBox, log,    player, effects,
                                                      opener, launcher,   braille} {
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
    // Why the back end asked for cannot speak (empty when it can), in full for the error
    // output, and in the back end's own words.
    std::string speechProblem, speechReason;
    // Speaks by default, and when another back end cannot be made or goes away.
    EspeakSpeech builtinSpeech;
    std::unique_ptr<ISpeech> chosenSpeech; // another back end, when asked for and made
    ISpeech& speech;                       // the one of the two that speaks
    SdlPlayer player;
    SdlEffectChannel effects;
    PosixProcessLauncher launcher;
    PosixOpener opener; // through the launcher
    // After the window and the log: it stops writing to both before they go.
    BrlapiBraille braille;

  private:
    // The server is BrlAPI's choice (BRLAPI_HOST, BRLAPI_AUTH); HALVICOR_BRAILLE_TABLE
    // names a liblouis table for contracted braille.
    static BrailleServer BrailleFromEnvironment() {
        BrailleServer server;
        if (const char* table = std::getenv("HALVICOR_BRAILLE_TABLE")) server.table = table;
        return server;
    }

    // Without a device the program runs on the screen alone.
    SdlAudio& OpenedAudio() {
        audio.Open();
        return audio;
    }

    std::unique_ptr<ISpeech> Made(const SpeechBackend& backend) {
        if (!backend.make) return nullptr;
        SpeechMade made = backend.make({audio, log, builtinSpeech});
        speechProblem = std::move(made.problem);
        speechReason = std::move(made.reason);
        return std::move(made.speech);
    }

    Platform sys;
};

} // namespace platform
