#include "AppState.h"
#include "encoder/LameKSM.h"
#include "formats/ID3v2.h"
#include "formats/MPEGaudio.h"
#include <unistd.h>

namespace halvicor {

PrivateFolder::~PrivateFolder() {
    if (path.empty()) return;
    ::unlink((path + "/TMP.MP3").c_str());
    ::unlink((path + "/TMP.WAV").c_str());
    ::rmdir(path.c_str());
}

AppState::AppState(platform::Platform& p) : Sys(p) {}
AppState::~AppState() = default;

} // namespace halvicor
