#pragma once
#include "shell/ModeBlock.h"

namespace halvicor {

// The file list's row of the mode table: its keys while no encoding runs, and its
// repaint, which reads the folder again.
ModeBlock BrowseBlock();

} // namespace halvicor
