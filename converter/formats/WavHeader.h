// The WAV header: "RIFF", "WAVE", then the chunk list walked once for "fmt " and "data".
// Byte-level only; the readers over files sit on top of it.
#pragma once

#include "FileAccess.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace halvicor {

// The first 16 bytes of a "fmt " body: the published WAVEFORMATEX fields, in file order.
struct WaveFormat {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;

    // Bytes one sample of one channel takes in the file; 0 without channels.
    unsigned Container() const { return nChannels ? nBlockAlign / nChannels : 0; }
};

struct WavHeaderInfo {
    uint32_t RiffSize = 0;
    WaveFormat Fmt;         // as the file has it
    bool HasCbSize = false; // the "fmt " chunk is at least 18 bytes long
    uint16_t CbSize = 0;
    // What the samples are: Fmt.wFormatTag, or for WAVE_FORMAT_EXTENSIBLE the format its
    // sub-format names (1 integer PCM, 3 float, 6 A-law, ...).
    uint16_t Format = 0;
    uint64_t FmtOffset = 0;        // offset of the "fmt " body
    uint32_t FmtSize = 0;          // the size field of "fmt "
    bool HasData = false;          // a "data" chunk header was found
    uint64_t DataOffset = 0;       // offset of the first sample byte
    uint32_t DeclaredDataSize = 0; // the size field of "data"
    uint32_t DataSize = 0;         // sample bytes really in the file: at most the declared ones
};

// Reads up to n bytes of the file at offset; may throw, and the exception passes through.
using WavByteReader = files::ReadAt;

// Visits the RIFF chunks from offset `at` on, each as its id, the offset of its body and
// its size field, and skips it by that size (padded to an even length as RIFF requires);
// `visit` may change the size to skip, and returns false to stop. At most 4096 chunks are
// visited, so that a file of tiny chunks cannot keep a reader busy.
using ChunkVisitor = std::function<bool(const uint8_t* id, uint64_t body, uint32_t& size)>;
void ForEachChunk(const WavByteReader& read, uint64_t fileSize, uint64_t at,
                  const ChunkVisitor& visit);

// The one walk of a WAV file's chunks, fileSize bytes long: after "RIFF" and "WAVE", the
// first "fmt " chunk of at least 16 bytes wherever it stands, and the first "data" chunk
// after it, each skipped by its size field. True when that "fmt " chunk is there whole; out
// is then filled, and HasData tells whether "data" followed. False leaves out all zero.
bool ReadWavChunks(const WavByteReader& read, uint64_t fileSize, WavHeaderInfo& out);

// The same walk, true only when the "fmt " chunk is 16 or 18 bytes long and comes first, at
// offset 12, where a plain PCM file has it.
bool ParseWavHeader(const WavByteReader& read, uint64_t fileSize, WavHeaderInfo& out);

// The same two over a whole file held in memory.
bool ReadWavChunks(const uint8_t* data, size_t size, WavHeaderInfo& out);
bool ParseWavHeader(const uint8_t* data, size_t size, WavHeaderInfo& out);

// The header in front of the WAV images built in memory: "RIFF" with 38 + dataSize, "WAVE",
// an 18-byte "fmt " of `format` with cbSize 0, and "data" with dataSize.
constexpr size_t WavImageHeaderSize = 46;
std::array<uint8_t, WavImageHeaderSize> WavImageHeader(const WaveFormat& format, uint32_t dataSize);

} // namespace halvicor
