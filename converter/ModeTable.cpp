#include "ModeTable.h"
#include "browser/BrowseBlock.h"
#include "browser/Drives.h"
#include "conversion/Conversion.h"
#include "help/Help.h"
#include "options/Options.h"
#include "questions/Questions.h"

namespace halvicor {

// One row per screen. A key passes the rows from top to bottom; a repaint takes the
// first active row. The rows of the information and tag editor screens come between the
// drive screen and the options, that of typing between help and the exit question.
ModeTableView ModeTable() {
    static const ModeBlock table[] = {
        ProgressBlock(), // repaints only, while an encoding runs
        BrowseBlock(),        DriveBlock(), OptionsBlock(),
        DeleteConfirmBlock(), HelpBlock(),  ExitConfirmBlock(),
    };
    return table;
}

} // namespace halvicor
