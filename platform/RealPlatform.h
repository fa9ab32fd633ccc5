#pragma once
// The real back ends wired together: SDL window, box, audio, player and effects, speech
// (espeak-ng inside the program, or the system's speech service), POSIX file system,
// registry store, clock, program launcher and web address opener, and the braille display
// through BrlAPI.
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
#include "platform/speechd/SpeechdSpeech.h"
#include <cstdlib>
#include <memory>
#include <string>

namespace platform {

// Who speaks: espeak-ng inside the program, or the system's speech service.
enum class SpeechService { Builtin, System };

class RealPlatform {
  public:
    // An empty registry folder means the user's own (XDG_CONFIG_HOME).
    explicit RealPlatform(const std::string& eventLogPath, const std::string& registryDir = "",
                          SpeechService speechService = SpeechService::Builtin)
        : log(eventLogPath), messageBox(&window),
          registry(registryDir.empty() ? PosixRegistry() : PosixRegistry(registryDir)),
          builtinSpeech(OpenedAudio()), systemSpeech(SystemSpeech(speechService)),
          speech(systemSpeech ? static_cast<ISpeech&>(*systemSpeech) : builtinSpeech),
          player(audio), effects(audio), opener(launcher),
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
    // Why the system's service was asked for and is not used (empty otherwise), in full
    // for the error output, and in the service's own words.
    std::string speechProblem, speechReason;
    // Speaks by default, and when the system's service cannot be reached or goes away.
    EspeakSpeech builtinSpeech;
    std::unique_ptr<SpeechdSpeech> systemSpeech; // when asked for and reached at start
    ISpeech& speech;                             // the one of the two that speaks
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

    std::unique_ptr<SpeechdSpeech> SystemSpeech(SpeechService service) {
        if (service != SpeechService::System) return nullptr;
        auto system = std::make_unique<SpeechdSpeech>(builtinSpeech, log);
        if (system->Connected()) return system;
        speechReason = system->Problem();
        speechProblem = "The system speech service cannot be reached (" + speechReason +
                        "); the built-in voice speaks instead.";
        return nullptr;
    }

    Platform sys;
};

} // namespace platform
