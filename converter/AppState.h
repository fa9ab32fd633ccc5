#pragma once
#include "FileListing.h"
#include "MemoryStream.h"
#include "formats/WavHeader.h"
#include "platform/Canvas.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "platform/Speech.h"
#include "shell/ModeBlock.h"
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TLameKSM;
class TID3v2;
class TMPEGaudio;

namespace halvicor {

class IMessagePump;

enum ScreenModeValue : int32_t {
    ModeBrowse = 0,
    ModeDrive = 1,
    ModeMp3Info = 3,
    ModeWavInfo = 31,
    ModeTagEditor = 4,
    ModeTagEntry = 14,
    ModeOptions = 5,
    ModeDeleteConfirm = 8,
    ModeHelp = 11,
    ModeBusy = 99,
    ModeExitConfirm = 100,
    ModeExiting = 200,
};

// One directory entry on its own: a copy of the current entry, the file a question or the
// tag editor is about.
struct FileEntry {
    uint32_t Attributes = 0; // only the directory bit is used
    std::string Name;        // UTF-8 for speech and screen
    std::string RawName;     // the file system's bytes, for opening
    uint64_t Size = 0;
    int64_t Time = 0;
    bool IsDir() const { return (Attributes & platform::AttrDirectory) != 0; }
};

// A private folder made on first use, removed with what it holds when the state goes.
// Its lock file stays locked meanwhile, so that a later run can tell it is in use.
struct PrivateFolder {
    PrivateFolder() = default;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();
    std::string path;
    int lockFd = -1;
};

// A program started through the launcher; ended with the state.
struct ToolProcess {
    explicit ToolProcess(platform::IProcessLauncher& launcher) : Launcher(launcher) {}
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;
    ~ToolProcess();
    platform::IProcessLauncher& Launcher;
    platform::ProcessId Id = 0; // 0 when none runs
};

// A window timer; the main loop calls its row's handler every interval while Enabled
// (the interval and the handler are the row's, in the mode table).
struct WindowTimer {
    bool Enabled = false;
    uint64_t NextDueMs = 0;
};

// The converter's process-wide state: one instance, owned by the program.
struct AppState {
    explicit AppState(platform::Platform& p);
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    platform::Platform& Sys;
    ModeTableView Modes;          // the screens' rows, in the dispatcher's order
    IMessagePump* Pump = nullptr; // the window's message loop, for long work

    // Objects
    std::unique_ptr<TLameKSM> Mp3Encoder;
    std::unique_ptr<TID3v2> TagEditor;
    std::unique_ptr<TMPEGaudio> Mp3Header;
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
    std::string FilesVoiceName, DirsVoiceName, OptionsVoiceName;
    std::array<uint16_t, 10> BitrateTable{};

    // Browser
    std::string CurrentDir; // always ends in "/"
    std::string ListedDir;  // the folder FileList was read from
    // A blank entry until listed.
    FileListing FileList = {FileEntry{}};
    ListingBuffers SortBuffer;
    int32_t LastIndex = 0;
    int32_t ListTop = 0;
    int32_t ListRow = 0;
    int32_t SavedListTop = 0;
    int32_t SavedListRow = 0;
    std::vector<std::string> DriveList; // roots of the usable drives, ending in "/"
    int32_t DriveCursor = 1;
    int32_t PrevDriveCursor = 0;

    // Modes and menu cursors
    int32_t ScreenMode = ModeBrowse;
    int32_t OptionsItem = 1;
    int32_t HelpItem = 1;
    uint16_t TagItem = 1;
    uint16_t Mp3InfoItem = 0;
    uint16_t WavInfoItem = 1;
    bool DeleteChoice = false;
    std::string DeleteDir; // the delete question's file, as it was announced
    FileEntry DeleteEntry;
    std::string TagDir; // the tag editor's file, as it was opened
    FileEntry TagEntry;
    std::string InfoPath;      // the information screen's file: a re-read may move the cursor
    std::string InfoLineShown; // its current line as last drawn, for the braille display
    bool ExitChoice = false;
    std::string TagEntryText;
    int32_t TagEntryCue = 0;

    // Playback and conversion
    bool Playing = false;
    uint16_t EncodeProgress = 100;
    std::string ConvertSource;
    std::string DecodeTarget;
    std::string DecodeParams;
    PrivateFolder DecodeFolder;           // where the lame tool reads and writes
    ToolProcess DecodeTool{Sys.launcher}; // after DecodeFolder: it ends before its folder
    uint8_t TimerTicks = 0;
    int64_t DecodeSizeNow = 0;
    int64_t DecodeSizeBefore = 0;
    uint64_t DecodeGrewAtMs = 0;  // clock time at which the tool's output last grew
    WaveFormat EncoderWaveFormat; // the format in front of the encoder's input
    WaveFormat WavFormat;         // the file read last; wFormatTag says what its samples are
    uint16_t WavCbSize = 0;       // the 2 bytes after WavFormat, filled by an 18-byte "fmt "
    uint32_t RiffSize = 0;
    uint32_t DataSize = 0;

    // Window timers
    WindowTimer Timer1, Timer2, Timer3;

    std::string MakerWebAddress;

    // Messages
    std::string StartupError;  // said after the title at the first activation
    std::string SpeechProblem; // why the system speech service is not used: said likewise
    // A screen reader runs beside us: how to keep the two voices apart is said once, after
    // the title.
    bool ScreenReaderRunning = false;
    std::string ScreenMessage; // shown on the window until a key, where no box could be
    bool ScreenMessageIsNotice = false; // the key that takes it away goes on to the screen
    bool NoSoundShown = false; // the window has said once that nothing can be heard

    // Braille display
    std::string BrailleMessage; // a message with no screen of its own, until the next key
    std::string BrailleGiven;   // what the display was given last
};

} // namespace halvicor
