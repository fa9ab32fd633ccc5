/*
 * Constructor and destructor sit here, where the forward-declared types may be complete for
 * unique_ptr.
 */
#include "AppState.h"
#include "encoder/LameKSM.h"
#include "formats/ID3v2.h"
#include "formats/MPEGaudio.h"

namespace halvicor {

AppState::AppState(platform::Platform& p) : Sys(p) {}
AppState::~AppState() = default;

} // namespace halvicor
