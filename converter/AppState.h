#pragma once
#include "FileListing.h"
#include "MemoryStream.h"
#include "batch/State.h"
#include "browser/State.h"
#include "conversion/State.h"
#include "formats/WavHeader.h"
#include "help/State.h"
#include "info/State.h"
#include "options/State.h"
#include "platform/Canvas.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "platform/Speech.h"
#include "playback/State.h"
#include "questions/State.h"
#include "shell/ModeBlock.h"
#include "shell/State.h"
#include "tags/State.h"
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TLameKSM;

namespace halvicor {

class IMessagePump;

// What the keyboard controls (AppState::ScreenMode). The numbers are the ones the program
// has always had; nothing stores them, so a new screen takes any number not listed here
// (2, 6, 9, 10, 12, 13, 15 to 30, 32 to 98, 101 to 199, 201 and above).
enum ScreenModeValue : int32_t {
    ModeBrowse = 0,
    ModeDrive = 1,
    ModeMp3Info = 3,
    ModeTagEditor = 4,
    ModeOptions = 5,
    ModeFolderConvert = 7, // F7: the folder's files converted, its questions and progress
    ModeDeleteConfirm = 8,
    ModeHelp = 11,
    ModeTagEntry = 14,
    ModeWavInfo = 31,
    ModeBusy = 99, // the MP3 to WAV decoding: no keys
    ModeExitConfirm = 100,
    ModeExiting = 200,
};

// A window timer; the main loop calls its row's handler every interval while Enabled
// (the interval and the handler are the row's, in the mode table).
struct WindowTimer {
    bool Enabled = false;
    uint64_t NextDueMs = 0;
};

// The converter's process-wide state: one instance, owned by the program. The fields here
// are those several rooms share; a screen's own state is a struct of its room's
// (ROOM/State.h), held below under the screen's name.
struct AppState {
    explicit AppState(platform::Platform& p);
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    platform::Platform& Sys;
    ModeTableView Modes;          // the screens' rows, in the dispatcher's order
    IMessagePump* Pump = nullptr; // the window's message loop, for long work

    // Objects, made at start-up and freed by the exit question's exit
    std::unique_ptr<TLameKSM> Mp3Encoder;
    bool VoiceActive = false; // the current voice object exists
    uint8_t LastVoiceIndex = 0;
    std::vector<platform::VoiceInfo> VoiceTokens;
    std::unique_ptr<platform::ICanvas> ListBitmap;
    std::unique_ptr<platform::ICanvas> LineBitmap;
    std::unique_ptr<platform::ICanvas> PictureBitmap;
    std::unique_ptr<MemoryStream> PcmStream;
    std::unique_ptr<MemoryStream> EncoderInput;
    std::vector<MemoryStream> SoundStreams;
    std::vector<uint8_t> CueSource;     // the cue tone's samples
    std::vector<MemoryStream> CueTones; // rows 1 to 9 at 0 to 8

    // Settings
    int32_t BitrateIndex = 0;
    int32_t MaxBitrateIndex = 0;
    int32_t FilesVoiceIndex = 0;
    int32_t DirsVoiceIndex = 0;
    int32_t OptionsVoiceIndex = 0;
    int32_t UiLanguage = 0;
    std::array<uint16_t, 10> BitrateTable{};

    // The file list
    std::string CurrentDir; // always ends in "/"
    // A blank entry until listed.
    FileListing FileList = {FileEntry{}};
    int32_t LastIndex = 0;
    int32_t ListTop = 0;
    int32_t ListRow = 0;

    int32_t ScreenMode = ModeBrowse;

    // The WAV file read last (by the conversion and the information screen); its sizes
    // are the conversion's (s.Convert)
    WaveFormat WavFormat;          // wFormatTag says what its samples are
    uint16_t EncodeProgress = 100; // 100: no encoding runs, and the keys work

    // Window timers
    WindowTimer Timer1, Timer2, Timer3;
    WindowTimer Timer4; // the folder's conversion (F7)

    // Each screen's own
    BrowserState Browser;
    DriveState Drive;
    PlaybackState Playback;
    ConvertState Convert;
    DecodeState Decode{Sys.launcher};
    InfoState Info;
    TagState Tag;
    OptionsState Options;
    HelpState Help;
    DeleteState Delete;
    ExitState Exit;
    BatchState Batch;
    BrailleState Braille;

    // Messages
    std::string StartupError;  // said after the title at the first activation
    std::string SpeechProblem; // why the system speech service is not used: said likewise
    // A screen reader runs beside us: how to keep the two voices apart is said once, after
    // the title.
    bool ScreenReaderRunning = false;
    // Shown on the window until a key, where no box could be; with IsNotice the key that
    // takes it away goes on to the screen.
    std::string ScreenMessage;
    bool ScreenMessageIsNotice = false;
    bool NoSoundShown = false; // the window has said once that nothing can be heard
};

} // namespace halvicor
