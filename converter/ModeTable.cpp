#include "ModeTable.h"
#include "browser/BrowseBlock.h"
#include "browser/Drives.h"
#include "conversion/Conversion.h"
#include "help/Help.h"
#include "info/InfoScreens.h"
#include "options/Options.h"
#include "questions/Questions.h"
#include "tags/TagEditor.h"

namespace halvicor {

// One row per screen, in the order a key is offered to them; a repaint takes the first
// active row.
ModeTableView ModeTable() {
    static const ModeBlock table[] = {
        ProgressBlock(), // repaints only, while an encoding runs
        BrowseBlock(),
        DriveBlock(),
        Mp3InfoBlock(),
        WavInfoBlock(),
        TagEditorBlock(),
        OptionsBlock(),
        DeleteConfirmBlock(),
        HelpBlock(),
        TagEntryBlock(),
        ExitConfirmBlock(),
    };
    return table;
}

} // namespace halvicor
