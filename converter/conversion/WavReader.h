// The WAV readers over the program state: header only (the information screen) and
// header with samples (the conversion), plus the widening of 8-bit samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace halvicor {
struct AppState;
struct WavHeaderInfo;

// Sets WavFormat, RiffSize and DataSize from the file's "fmt " and "data" chunks, wherever
// they are (all zero when it is no RIFF/WAVE file with a "fmt " chunk); an extensible file's
// wFormatTag is the format its sub-format names. A missing file says so ("Plik nie istnieje...")
// and clears them; a file that cannot be opened or read throws std::runtime_error and
// leaves them as they were.
void ReadWavHeader(AppState& s, const std::string& path);
// As ReadWavHeader, and loads the DataSize sample bytes into PcmStream, leaving room for
// `spare` more bytes without a new allocation.
void LoadWavFile(AppState& s, const std::string& path, size_t spare = 0);
// Turns loaded 8-bit unsigned samples into 16-bit signed ones and updates the format;
// false (and nothing changed) when the samples are not 8-bit.
bool WidenTo16Bit(AppState& s);
// What a read of a valid header leaves: WavFormat (its wFormatTag the format of the
// samples), WavCbSize when the "fmt " has it, RiffSize, and DataSize (0 without "data").
void SetWavState(AppState& s, const WavHeaderInfo& h);
// The invalid state: RiffSize, DataSize and the 16 bytes of WavFormat zero.
void ClearWavState(AppState& s);
// The file's size in bytes; throws std::runtime_error when it cannot be opened or read.
uint64_t FileSizeOf(const std::string& path);

} // namespace halvicor
