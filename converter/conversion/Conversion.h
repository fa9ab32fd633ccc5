// The two conversions started by Shift in the browser, and the progress screen both show.
#pragma once
#include "shell/ModeBlock.h"

#include <cstdint>
#include <string>

namespace platform {
class ICanvas;
}

namespace halvicor {
struct AppState;
struct FileEntry;

// The file `entry` of the folder `dir` (Shift: the current entry): a WAV file is encoded
// to MP3, an MP3 file decoded to WAV, anything else is left alone. The new file is made
// beside it; once it is there, the conversion says "finish" and tells every row that the
// folder has changed (FolderChanged), and the decoding goes back to the list.
void ConvertEntry(AppState& s, const std::string& dir, const FileEntry& entry);

// WAV to MP3, inside the key event; Timer2 reports the progress.
void ConvertWav(AppState& s, const std::string& dir, const FileEntry& entry);
// True when no encoding runs (EncodeProgress 100): Timer2's tick then says "finish" at once.
bool EncodingEnded(const AppState& s);
// EncoderInput := a 46-byte WAV header and the samples, which move there from PcmStream.
void BuildEncoderInput(AppState& s);
void Timer2Timer(AppState& s);
// The MP3 beside a WAV file: the path without its last four characters, the file name's
// letters a-z raised, and ".mp3".
std::string Mp3TargetName(const std::string& wavPath);

// MP3 to WAV through the lame tool; the program waits in ModeBusy, Timer1 watches.
void ConvertMp3(AppState& s, const std::string& dir, const FileEntry& entry);
void Timer1Timer(AppState& s);
// True once the running tool has ended, before anyone has collected it: Timer1's tick
// then finishes the decoding at once.
bool DecodeToolEnded(const AppState& s);
// True once the tool has ended well and its output holds something; throws
// std::runtime_error with the reason when the decoding failed, or when the tool is still
// running but its output has not grown for 60 s on the platform clock (the caller then
// ends it).
bool DecodeFinished(AppState& s);
// Copies source to target through a new file that takes target's place when complete;
// throws std::runtime_error.
void CopyFileBlocks(const std::string& source, const std::string& target);
// The private folder of the tool's two files, made on first use (mode 0700, named with
// the pid and holding a lock file kept locked) and removed when the program ends.
const std::string& DecodeFolder(AppState& s);
// Removes the private folders that runs which have ended left behind (killed, or lost
// with the machine): only ours by name and owner, whose pid is gone and lock free.
void RemoveStaleDecodeFolders();

// The progress screen for percent: the meter, the number and "Converting...".
void ShowProgress(AppState& s, uint8_t percent);
void DrawProgressScreen(AppState& s, uint8_t percent);
// Segment k (0 to 9) of the meter: 64 shaded one-pixel lines, each slanted by a pixel.
void DrawMeterSegment(platform::ICanvas& canvas, int k);

// The rows of the mode table that take no keys: the wait while the lame tool decodes, with
// Timer1 watching it; the progress screen's repaint while an encoding runs, with Timer2
// reporting it.
ModeBlock DecodeWaitBlock();
ModeBlock ProgressBlock();

} // namespace halvicor
