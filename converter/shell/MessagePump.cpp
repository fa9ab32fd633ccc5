/*
 * Forwards to the window's pump, if there is one.
 */
#include "MessagePump.h"
#include "AppState.h"

namespace halvicor {

void ProcessMessages(AppState& s) {
    if (s.Pump) s.Pump->ProcessMessages();
}

} // namespace halvicor
