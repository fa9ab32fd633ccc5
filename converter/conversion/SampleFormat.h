// What the conversion makes of a WAV file's sample format before it loads it: taken (as it
// is, or widened or reduced to 16 bits), or refused, and why.
#pragma once
#include "formats/FileAccess.h"
#include "formats/WavHeader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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
// The same on a file already open (never Missing).
WavLayout InspectWav(const files::File& file);
// The file opened for reading, or nothing when there is no such file; other failures throw.
std::optional<files::File> OpenIfThere(const std::string& path);

// The name of a compressed format ("A-law", "ADPCM", ...), empty when it has none here.
std::string CompressionName(uint16_t format);

// 24- and 32-bit integer and 32-bit float samples to 16-bit, rounded, in place; updates
// the format. False when the samples are not of those kinds.
bool ReduceTo16Bit(AppState& s);

// What the samples of a format are, as the encoder is given them.
enum class SampleKind {
    Unsigned8, // widened
    Signed16,  // taken as they are
    Signed24,  // reduced, as are the two below
    Signed32,
    Float32,
    Other, // none of these: left alone
};
// By the width the samples take in the file and what they are (wFormatTag).
SampleKind KindOf(const WaveFormat& f);
// `samples` samples of `kind` from `in` as 16-bit little-endian ones at `out`, which may be
// `in` itself: 8-bit ones are widened from the last, the others reduced from the first,
// so every sample is read before its place is written.
void To16Bit(SampleKind kind, const uint8_t* in, size_t samples, uint8_t* out);
// The reader's state once `samples` samples of `kind` are 16-bit ones: the format, and
// DataSize and RiffSize by as many bytes as the data grew or shrank. Throws
// std::runtime_error when the widened samples would not fit a WAV file.
void SetSixteenBitState(AppState& s, SampleKind kind, uint64_t samples);

} // namespace halvicor
