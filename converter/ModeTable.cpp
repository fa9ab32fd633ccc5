#include "ModeTable.h"
#include "browser/BrowseBlock.h"
#include "browser/Drives.h"
#include "help/Help.h"
#include "options/Options.h"

namespace halvicor {

// One row per screen. A key passes the rows from top to bottom; a repaint takes the
// first active row. The rows of the information, tag editor, options, delete, help,
// typing and exit screens follow the drive screen in that order.
ModeTableView ModeTable() {
    static const ModeBlock table[] = {
        BrowseBlock(),
        DriveBlock(),
        OptionsBlock(),
        HelpBlock(),
    };
    return table;
}

} // namespace halvicor
