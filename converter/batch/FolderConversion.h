#pragma once
// F7 in the file list: every WAV file of the folder converted to MP3, or every MP3 file to
// WAV (the kind of the current entry), after a yes/no question, as many at once as there
// are cores, each exactly as Shift converts it.
#include "shell/ModeBlock.h"

namespace halvicor {
struct AppState;

// F7 in the file list: the question, or why there is nothing to convert.
void AskConvertFolder(AppState& s);

// Timer4 while the folder is converted: takes what the workers and the tools have done,
// starts the next files, shows the progress and says it once a second, and at the end
// says what became of the files.
void FolderConversionTick(AppState& s);
// True when a worker has a result or a tool has ended: the tick then comes at once.
bool FolderConversionNews(const AppState& s);

ModeBlock FolderConversionBlock();

} // namespace halvicor
