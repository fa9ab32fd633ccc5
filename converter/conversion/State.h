// The conversions' own state, held in AppState (s.Convert, s.Decode). The encoding's
// progress (EncodeProgress), the WAV file's format and the timers stay in AppState:
// other screens read them.
#pragma once
#include "PrivateTool.h"
#include "formats/WavHeader.h"
#include <cstdint>
#include <string>

namespace halvicor {

// What both directions share.
struct ConvertState {
    std::string Source;             // the file being converted; the MP3 made while encoding
    uint8_t TimerTicks = 0;         // Timer1's and Timer2's ticks, for what is said when
    WaveFormat EncoderWaveFormat{}; // the format in front of the encoder's input
    // The WAV file read last, beside AppState::WavFormat
    uint16_t WavCbSize = 0; // the 2 bytes after WavFormat, filled by an 18-byte "fmt "
    uint32_t RiffSize = 0;
    uint32_t DataSize = 0;
};

// MP3 to WAV through the lame tool.
struct DecodeState {
    explicit DecodeState(platform::IProcessLauncher& launcher) : Tool(launcher) {}
    std::string Target; // the WAV file made beside the MP3 file
    std::string Params;
    PrivateFolder Folder; // where the lame tool reads and writes
    ToolProcess Tool;     // after Folder: it ends before its folder
    int64_t SizeNow = 0;
    int64_t SizeBefore = 0;
    uint64_t GrewAtMs = 0; // clock time at which the tool's output last grew
};

} // namespace halvicor
