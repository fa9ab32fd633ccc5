// What the conversion makes of a WAV file's sample format before it loads it: taken as it
// is, widened or reduced to 16 bits, or refused.
#pragma once
#include <cstdint>
#include <string>

namespace halvicor {
struct AppState;

struct WavLayout {
    enum Kind {
        Missing, // no such file
        Plain,   // a header the WAV reader takes (16- or 18-byte "fmt ")
        Own,     // a header the reader does not take (a longer "fmt " as
                 // WAVE_FORMAT_EXTENSIBLE has, a chunk before it): loaded here
        Refused, // nothing the encoder can take
    } kind = Refused;
    uint16_t format = 0; // 1 integer PCM, 3 float (an extensible file's sub-format)
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
    uint32_t riffSize = 0;
    uint64_t dataOffset = 0;
    uint32_t dataSize = 0;
    // Bytes one sample of one channel takes in the file.
    unsigned Container() const { return channels ? blockAlign / channels : 0; }
};

// Reads the header; throws std::runtime_error when the file cannot be read.
WavLayout InspectWav(const std::string& path);

// Loads the samples of a file of kind Own into PcmStream and its format, as the reader does
// for plain ones (format tag 1 or 3, bits = the container's).
void LoadOwnWav(AppState& s, const std::string& path, const WavLayout& layout, size_t spare);

// 24- and 32-bit integer and 32-bit float samples to 16-bit, rounded, in place; updates
// the format. False when the samples are not of those kinds.
bool ReduceTo16Bit(AppState& s);

} // namespace halvicor
