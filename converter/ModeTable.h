#pragma once
#include "shell/ModeBlock.h"

namespace halvicor {

// Every screen's row, in the order the dispatcher offers a key to them.
ModeTableView ModeTable();

} // namespace halvicor
