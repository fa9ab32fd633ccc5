#include "ModeTable.h"
#include "browser/BrowseBlock.h"
#include "browser/Drives.h"
#include "info/InfoScreens.h"
#include "tags/TagEditor.h"

namespace halvicor {

// One row per screen. A key passes the rows from top to bottom; a repaint takes the
// first active row. The rows of the information, tag editor, options, delete, help,
// typing and exit screens follow the drive screen in that order.
ModeTableView ModeTable() {
    static const ModeBlock table[] = {
        BrowseBlock(),
        DriveBlock(),
        Mp3InfoBlock(),
        WavInfoBlock(),
        TagEditorBlock(),
        // options, delete confirm and help come here
        TagEntryBlock(),
    };
    return table;
}

} // namespace halvicor
