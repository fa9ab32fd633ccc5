#include "ModeTable.h"
#include "browser/BrowseBlock.h"
#include "browser/Drives.h"
#include "conversion/Conversion.h"
#include "info/InfoScreens.h"
#include "questions/Questions.h"
#include "tags/TagEditor.h"

namespace halvicor {

// One row per screen. A key passes the rows from top to bottom; a repaint takes the
// first active row. The rows of the information, tag editor and options screens come
// between the drive screen and the delete question, those of help and typing between the
// two questions.
ModeTableView ModeTable() {
    static const ModeBlock table[] = {
        ProgressBlock(), // repaints only, while an encoding runs
        BrowseBlock(),
        DriveBlock(),
        Mp3InfoBlock(),
        WavInfoBlock(),
        TagEditorBlock(),
        // options come here
        DeleteConfirmBlock(),
        // help comes here
        TagEntryBlock(),
        ExitConfirmBlock(),
    };
    return table;
}

} // namespace halvicor
