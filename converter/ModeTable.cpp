#include "ModeTable.h"
#include "browser/BrowseBlock.h"
#include "browser/Drives.h"

namespace halvicor {

// One row per screen. A key passes the rows from top to bottom; a repaint takes the
// first active row. The rows of the information, tag editor, options, delete, help,
// typing and exit screens follow the drive screen in that order.
ModeTableView ModeTable() {
    static const ModeBlock table[] = {
        BrowseBlock(),
        DriveBlock(),
    };
    return table;
}

} // namespace halvicor
