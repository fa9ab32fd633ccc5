/*
 * Walks the chunks of a WAV file through a reader callback, gathers the format fields and the
 * place of the samples, and builds a fixed 46-byte header for images made in memory. ForEachChunk
 * steps from chunk to chunk, and ReadWavChunks gives it a visitor that picks out "fmt " and then
 * "data". ParseWavHeader runs that same walk and accepts only the plain layout. The overloads for
 * memory wrap the buffer in a reader, so both sources share one path.
 */
#include "WavHeader.h"

#include <cstring>

namespace halvicor {
namespace {

// Chunks looked at before giving up on finding "data": far more than real files carry,
// few enough that a file of tiny chunks cannot keep the reader busy.
constexpr int MaxChunks = 4096;

constexpr uint16_t FormatExtensible = 0xFFFE;
// The sub-format GUID after its first two bytes, the same for every standard format.
constexpr uint8_t GuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t Le16(const uint8_t* b) {
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t Le32(const uint8_t* b) {
    // Each byte is widened before its shift, as a top byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

bool Id(const uint8_t* b, const char* id) {
    return std::memcmp(b, id, 4) == 0;
}

// Reads exactly n bytes at offset, or reports that the file ends first.
bool ReadExact(const WavByteReader& read, uint64_t fileSize, uint64_t offset, uint8_t* dst,
               size_t n) {
    // The offset is tested first so that the subtraction cannot wrap around.
    if (offset > fileSize || fileSize - offset < n) return false;
    return read(offset, dst, n) == n;
}

WaveFormat FormatFields(const uint8_t* b) {
    WaveFormat f;
    f.wFormatTag = Le16(b);
    f.nChannels = Le16(b + 2);
    f.nSamplesPerSec = Le32(b + 4);
    f.nAvgBytesPerSec = Le32(b + 8);
    f.nBlockAlign = Le16(b + 12);
    f.wBitsPerSample = Le16(b + 14);
    return f;
}

// The reader holds only the pointer, so the buffer must outlive it. Near the end it gives a short
// count, and past the end 0.
WavByteReader MemoryReader(const uint8_t* data, size_t size) {
    return [data, size](uint64_t offset, uint8_t* dst, size_t n) -> size_t {
        if (offset >= size) return 0;
        size_t count = n < size - offset ? n : static_cast<size_t>(size - offset);
        std::memcpy(dst, data + offset, count);
        return count;
    };
}

} // namespace

void ForEachChunk(const WavByteReader& read, uint64_t fileSize, uint64_t at,
                  const ChunkVisitor& visit) {
    for (int chunk = 0; chunk < MaxChunks; ++chunk) {
        uint8_t hdr[8];
        if (!ReadExact(read, fileSize, at, hdr, sizeof hdr)) return;
        uint32_t size = Le32(hdr + 4);
        if (!visit(hdr, at + 8, size)) return;
        // The sum is done in 64 bits, so a size near 4 GiB cannot wrap and send the walk
        // backwards. An odd size gets one pad byte: a 5-byte body at 20 puts the next header at
        // 26.
        at += 8 + uint64_t{size} + (size & 1);
    }
}

bool ReadWavChunks(const WavByteReader& read, uint64_t fileSize, WavHeaderInfo& out) {
    out = WavHeaderInfo{};
    uint8_t head[12];
    if (!ReadExact(read, fileSize, 0, head, sizeof head)) return false;
    if (!Id(head, "RIFF") || !Id(head + 8, "WAVE")) return false;

    WavHeaderInfo info;
    info.RiffSize = Le32(head + 4);
    bool haveFmt = false;
    ForEachChunk(read, fileSize, 12, [&](const uint8_t* id, uint64_t body, uint32_t& size) {
        if (Id(id, "fmt ") && !haveFmt) {
            // The fields of WAVEFORMATEXTENSIBLE are the most a reader needs.
            uint8_t fmt[40];
            const size_t want = size < sizeof fmt ? size : sizeof fmt;
            // A "fmt " that is too short or cut off ends the walk with haveFmt still false, so the
            // whole read fails.
            if (size < 16 || !ReadExact(read, fileSize, body, fmt, want)) return false;
            haveFmt = true;
            info.FmtOffset = body;
            info.FmtSize = size;
            info.Fmt = FormatFields(fmt);
            if (size >= 18) {
                info.HasCbSize = true;
                info.CbSize = Le16(fmt + 16);
            }
            info.Format = info.Fmt.wFormatTag;
            // With a size of at least 40 the whole array was filled, so bytes 24 to 39 are valid
            // here.
            if (info.Fmt.wFormatTag == FormatExtensible && size >= 40 &&
                std::memcmp(fmt + 26, GuidTail, sizeof GuidTail) == 0)
                info.Format = Le16(fmt + 24);
            return true;
        }
        if (!Id(id, "data")) return true;
        // A "data" chunk ahead of "fmt " also stops the walk, and the read then fails.
        if (haveFmt) {
            info.HasData = true;
            info.DataOffset = body;
            info.DeclaredDataSize = size;
            // This cannot wrap: the chunk header was read whole, so body is at most fileSize. With
            // 1000 bytes declared and 600 left, DataSize becomes 600.
            const uint64_t available = fileSize - body;
            info.DataSize = size < available ? size : static_cast<uint32_t>(available);
        }
        return false;
    });
    if (!haveFmt) return false;
    out = info;
    return true;
}

bool ParseWavHeader(const WavByteReader& read, uint64_t fileSize, WavHeaderInfo& out) {
    WavHeaderInfo info;
    // Offset 20 is the 12-byte RIFF head plus the 8-byte chunk header, so "fmt " has to come
    // first.
    if (!ReadWavChunks(read, fileSize, info) || info.FmtOffset != 20 ||
        (info.FmtSize != 16 && info.FmtSize != 18)) {
        out = WavHeaderInfo{};
        return false;
    }
    out = info;
    return true;
}

bool ReadWavChunks(const uint8_t* data, size_t size, WavHeaderInfo& out) {
    return ReadWavChunks(MemoryReader(data, size), size, out);
}

bool ParseWavHeader(const uint8_t* data, size_t size, WavHeaderInfo& out) {
    return ParseWavHeader(MemoryReader(data, size), size, out);
}

std::array<uint8_t, WavImageHeaderSize> WavImageHeader(const WaveFormat& format,
                                                       uint32_t dataSize) {
    std::array<uint8_t, WavImageHeaderSize> h{};
    uint8_t* p = h.data();
    auto id = [&p](const char* text) {
        std::memcpy(p, text, 4);
        p += 4;
    };
    auto le = [&p](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            *p++ = static_cast<uint8_t>(v >> (8 * i));
    };
    id("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 46 - 8 = 38, so 100 data bytes give 138.
    le(38 + dataSize, 4);
    id("WAVE");
    id("fmt ");
    le(18, 4);
    le(format.wFormatTag, 2);
    le(format.nChannels, 2);
    le(format.nSamplesPerSec, 4);
    le(format.nAvgBytesPerSec, 4);
    le(format.nBlockAlign, 2);
    le(format.wBitsPerSample, 2);
    le(0, 2); // cbSize
    id("data");
    le(dataSize, 4);
    return h;
}

} // namespace halvicor
