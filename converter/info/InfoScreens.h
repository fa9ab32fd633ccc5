#pragma once
#include "shell/ModeBlock.h"
#include <cstdint>
#include <string>

namespace halvicor {
struct AppState;

// F3 in the browser (after playback has stopped): the MP3 or WAV information screen of the
// current file, or the refusal on a folder. Other files: nothing.
void OpenFileInfo(AppState& s);

// Draw, show and speak the screens with `item` current. The MP3 screen reads the file
// anew each time; the WAV screen uses the header read on entry and reads only the size.
void ShowMp3Info(AppState& s, uint16_t item);
void ShowWavInfo(AppState& s, uint16_t item);

// The spoken size of a file: bytes below 1000, else rounded kilo or mega bytes (halves
// to even) with no space before the unit.
std::string SpokenFileSize(const AppState& s, uint64_t size);

ModeBlock Mp3InfoBlock();
ModeBlock WavInfoBlock();

} // namespace halvicor
