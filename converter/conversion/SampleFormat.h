// What the conversion makes of a WAV file's sample format before it loads it: taken (as it
// is, or widened or reduced to 16 bits), or refused, and why.
#pragma once
#include "formats/WavHeader.h"

#include <cstdint>
#include <string>

namespace halvicor {
struct AppState;

struct WavLayout {
    enum Kind {
        Missing,     // no such file
        Convertible, // samples the encoder takes, after widening or reducing them
        Refused,     // nothing the encoder can take: `reason` says why
    } kind = Refused;
    enum Reason {
        NotWav,          // no RIFF/WAVE file
        Damaged,         // a "fmt " chunk that is missing, cut short or contradicts itself
        TooManyChannels, // more than 2
        Compressed,      // neither integer PCM nor float
        FloatDepth,      // float samples other than 32-bit
        IntegerDepth,    // integer samples wider than 32 bits
        NoSound,         // no "data" chunk, or not one whole frame in it
    } reason = NotWav;
    WavHeaderInfo header; // as the chunk walk found it
};

// Walks the file's chunks as the WAV reader does and judges what it finds; throws
// std::runtime_error when the file cannot be read.
WavLayout InspectWav(const std::string& path);

// The name of a compressed format ("A-law", "ADPCM", ...), empty when it has none here.
std::string CompressionName(uint16_t format);

// 24- and 32-bit integer and 32-bit float samples to 16-bit, rounded, in place; updates
// the format. False when the samples are not of those kinds.
bool ReduceTo16Bit(AppState& s);

} // namespace halvicor
