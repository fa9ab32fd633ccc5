#pragma once
// The encoder library interface the encoder component is written against, implemented
// over libmp3lame. lame.h stays inside Lame_dll.cpp: its enum names clash with the
// component's own.
#include <cstdint>

enum MPEG_QUALITY : int32_t {
    NORMAL_QUALITY = 0,
    LOW_QUALITY = 1,
    HIGH_QUALITY = 2,
    VOICE_QUALITY = 3,
};

// The version record; its first four bytes are what the component publishes.
struct BE_VERSION {
    uint8_t byDLLMajorVersion = 0;
    uint8_t byDLLMinorVersion = 0;
    uint8_t byMajorVersion = 0;
    uint8_t byMinorVersion = 0;
};

void beVersion(BE_VERSION* version);
