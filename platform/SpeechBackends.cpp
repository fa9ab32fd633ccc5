#include "SpeechBackends.h"
#include "platform/speechd/SpeechdSpeech.h"

namespace platform {

namespace {

// Connects at once: a service that cannot be reached leaves the built-in voice speaking.
SpeechMade MakeSystemSpeech(const SpeechSetting& setting) {
    auto system = std::make_unique<SpeechdSpeech>(setting.builtin, setting.log);
    if (system->Connected()) return {std::move(system), "", ""};
    const std::string reason = system->Problem();
    return {nullptr,
            "The system speech service cannot be reached (" + reason +
                "); the built-in voice speaks instead.",
            reason};
}

} // namespace

// The makers of the back ends in platform/speech/ (a file each, which the build finds) are
// declared here, out of the anonymous namespace:
//   SpeechMade MakePrintSpeech(const SpeechSetting& setting);

// One line a back end; the first is the default. A new one is a file in platform/speech/
// with its maker (in namespace platform, declared above), and its line here. --help, the
// refusal of an unknown name, the manual page and README (`make docs`) list it from here,
// and the tests run every back end's contract on it.
constexpr SpeechBackend kBackends[] = {
    {"builtin", "the voice inside the program, espeak-ng", "", nullptr},
    {"system", "the system's speech service, speech-dispatcher", "Halvicor 2 with the system voice",
     MakeSystemSpeech},
};

std::span<const SpeechBackend> SpeechBackends() {
    return kBackends;
}

const SpeechBackend& DefaultSpeechBackend() {
    return kBackends[0];
}

const SpeechBackend* FindSpeechBackend(std::string_view name) {
    for (const SpeechBackend& backend : kBackends)
        if (backend.name == name) return &backend;
    return nullptr;
}

} // namespace platform
