#include "Messages.h"
#include "AppState.h"
#include "Voice.h"

namespace halvicor {

void ShowMessage(AppState& s, const std::string& text) {
    // Speak first: the box may block until it is closed.
    SpeakText(s, LowByte(s.OptionsVoiceIndex), text);
    if (s.Sys.log.Active())
        s.Sys.log.Write("box", text);
    else
        s.Sys.messageBox.Show("halviapp", text);
}

} // namespace halvicor
