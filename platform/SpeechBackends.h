#pragma once
// Every voice the program can speak with, one line each in SpeechBackends.cpp: the command
// line takes their names, its help, its refusal, the manual page and the menu entry's
// actions list them, and RealPlatform makes the one asked for.
#include "platform/Audio.h"
#include "platform/EventLog.h"
#include "platform/Speech.h"
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// What a back end is made with.
struct SpeechSetting {
    IAudio& audio; // the program's sound device, open or not
    EventLog& log;
    ISpeech& builtin; // the built-in voice, to hand over to when the back end goes away
};

struct SpeechMade {
    std::unique_ptr<ISpeech> speech; // nullptr: it cannot speak, the built-in voice does
    std::string problem;             // then why, a sentence for the error output
    std::string reason;              // and why in the back end's own words, to be spoken
};

struct SpeechBackend {
    std::string_view name;        // as --speech=NAME and HALVICOR_SPEECH take it
    std::string_view description; // a few words for the help, the refusal and the manual
    // The name of the menu entry's action that starts the program with this back end;
    // empty for none.
    std::string_view menuAction;
    // Makes the back end; nullptr for the built-in voice, which RealPlatform always holds
    // (it speaks by default, and takes over from any other back end that fails).
    SpeechMade (*make)(const SpeechSetting& setting);
};

// Every back end; the first is the default.
std::span<const SpeechBackend> SpeechBackends();
const SpeechBackend& DefaultSpeechBackend();
// nullptr for a name no back end has.
const SpeechBackend* FindSpeechBackend(std::string_view name);

} // namespace platform
