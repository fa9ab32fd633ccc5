// Halvicor 2: the converter program.
#include "AppState.h"
#include "TForm1.h"
#include "platform/espeak/EspeakSpeech.h"
#include "platform/posix/PosixClock.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/PosixRegistry.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlMessageBox.h"
#include "platform/sdl/SdlWindow.h"
#include <cstdio>

int main() {
    platform::EventLog log(platform::EventLog::PathFromEnvironment());
    platform::SdlWindow window;
    platform::SdlMessageBox messageBox(&window);
    platform::PosixClock clock;
    platform::PosixFileSystem fs;
    platform::PosixRegistry registry;

    platform::SdlAudio audio;
    audio.Open(); // without a device the program runs on the screen alone
    platform::EspeakSpeech speech(audio);
    platform::Platform sys{window, audio, speech, fs, registry, clock, messageBox, log};
    halvicor::AppState state(sys);
    halvicor::TForm1 form(state);
    std::string error;
    if (!form.Show(error)) {
        std::fprintf(stderr, "halvicor2: cannot open the window: %s\n", error.c_str());
        return 2;
    }
    form.FormCreate();
    return form.Run();
}
