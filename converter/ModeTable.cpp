#include "ModeTable.h"
#include "batch/FolderConversion.h"
#include "browser/BrowseBlock.h"
#include "browser/Drives.h"
#include "conversion/Conversion.h"
#include "help/Help.h"
#include "info/InfoScreens.h"
#include "options/Options.h"
#include "questions/Questions.h"
#include "tags/TagEditor.h"

namespace halvicor {

// One row per screen. A key runs through the rows in this order, each testing its mode
// when the key reaches it, so a key that switches to a later row's screen reaches that row
// too. The screens that go back to the list with Esc or Enter therefore come after the
// list (or the key would also ask to exit, or play the file), and the tag entry after the
// tag editor (or its Enter would open the entry again). A repaint takes the first active
// row; the timers fire in this order.
ModeTableView ModeTable() {
    static const ModeBlock table[] = {
        DecodeWaitBlock(),       // ModeBusy: no keys; Timer1 watches the lame tool
        ProgressBlock(),         // while an encoding runs: its repaint; Timer2 reports it
        BrowseBlock(),           // the file list, which opens the rows below by their keys
        DriveBlock(),            // F2, back with Esc or Enter
        Mp3InfoBlock(),          // F3 on an MP3 or WAV file, back with Esc
        WavInfoBlock(),          // the WAV screen of the same F3
        TagEditorBlock(),        // F4, back with Esc; Enter types a value
        OptionsBlock(),          // F5, back with Esc
        DeleteConfirmBlock(),    // F8, back with Esc or Enter
        FolderConversionBlock(), // F7, back with Esc or Enter; Timer4 runs the conversion
        HelpBlock(),             // F1, back with Esc
        TagEntryBlock(),         // after the editor; Timer3 sounds the cue while typing
        ExitConfirmBlock(),      // Esc, back with Esc or Enter
    };
    return table;
}

} // namespace halvicor
