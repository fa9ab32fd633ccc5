#pragma once
#include "Audio.h"
#include "Braille.h"
#include "Clock.h"
#include "EventLog.h"
#include "FileSystem.h"
#include "MessageBox.h"
#include "Opener.h"
#include "Player.h"
#include "Process.h"
#include "Registry.h"
#include "Speech.h"
#include "Window.h"

namespace platform {

// The services the program uses, wired by a back end (real or fake).
struct Platform {
    IWindow& window;
    IAudio& audio;
    ISpeech& speech;
    IFileSystem& fs;
    IRegistry& registry;
    IClock& clock;
    IMessageBox& messageBox;
    EventLog& log;
    IPlayer& player;
    IEffectChannel& effects;
    IOpener& opener;
    IProcessLauncher& launcher;
    IBraille& braille;
};

} // namespace platform
