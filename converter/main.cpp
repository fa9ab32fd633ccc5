// Halvicor 2: the converter program.
#include "AppState.h"
#include "TForm1.h"
#include "platform/RealPlatform.h"
#include "platform/speechd/ScreenReader.h"
#include "questions/Questions.h"
#include "shell/Messages.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr const char* kSpeechOption = "--speech=";

std::optional<platform::SpeechService> SpeechServiceNamed(const std::string& name) {
    if (name == "builtin") return platform::SpeechService::Builtin;
    if (name == "system") return platform::SpeechService::System;
    return std::nullopt;
}

// --speech=builtin|system, else HALVICOR_SPEECH, else the built-in voice. Every other
// argument is left alone, as the program always did. False for a name it does not know.
bool ChooseSpeech(int argc, char** argv, platform::SpeechService& service) {
    std::optional<std::string> name;
    if (const char* e = std::getenv("HALVICOR_SPEECH"); e && *e) name = e;
    const std::string option = kSpeechOption;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(option, 0) == 0)
            name = arg.substr(option.size());
        else if (arg == "--speech")
            name = "";
    }
    if (!name) return true;
    auto chosen = SpeechServiceNamed(*name);
    if (!chosen) {
        std::fprintf(stderr,
                     "halvicor2: unknown speech \"%s\": use --speech=builtin (the voice inside "
                     "the program) or --speech=system (the system's speech service)\n",
                     name->c_str());
        return false;
    }
    service = *chosen;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    platform::SpeechService speech = platform::SpeechService::Builtin;
    if (!ChooseSpeech(argc, argv, speech)) return 2;
    platform::ScreenReaderProbe screenReader; // looks while the platform starts
    platform::RealPlatform real(platform::EventLog::PathFromEnvironment(), "", speech);
    if (!real.speechProblem.empty())
        std::fprintf(stderr, "halvicor2: %s\n", real.speechProblem.c_str());
    halvicor::AppState state(real.Get());
    state.ScreenReaderRunning = !screenReader.Found(std::chrono::milliseconds(500)).empty();
    halvicor::TForm1 form(state);
    std::string error;
    if (!form.Show(error)) {
        std::fprintf(stderr, "halvicor2: cannot open the window: %s\n", error.c_str());
        return 2;
    }
    form.FormCreate();
    // Said after the title and shown, in the user's language, when the window is activated.
    state.SpeechProblem = real.speechReason;
    try {
        return form.Run();
    } catch (const halvicor::ProgramEnd& end) {
        return end.Code; // everything above closes on the way out
    }
}
