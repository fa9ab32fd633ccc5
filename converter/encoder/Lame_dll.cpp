#include "Lame_dll.h"
#include <lame/lame.h>

void beVersion(BE_VERSION* version) {
    lame_version_t v{};
    get_lame_version_numerical(&v);
    // One library does both jobs here: both pairs carry its version.
    version->byDLLMajorVersion = version->byMajorVersion = static_cast<uint8_t>(v.major);
    version->byDLLMinorVersion = version->byMinorVersion = static_cast<uint8_t>(v.minor);
}
