#include "WavHeader.h"

#include <cstring>

namespace halvicor {
namespace {

// Chunks looked at before giving up on finding "data": far more than real files carry,
// few enough that a file of tiny chunks cannot keep the reader busy.
constexpr int MaxChunks = 4096;

uint16_t Le16(const uint8_t* b) {
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t Le32(const uint8_t* b) {
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

bool Id(const uint8_t* b, const char* id) {
    return std::memcmp(b, id, 4) == 0;
}

// Reads exactly n bytes at offset, or reports that the file ends first.
bool ReadExact(const WavByteReader& read, uint64_t fileSize, uint64_t offset, uint8_t* dst,
               size_t n) {
    if (offset > fileSize || fileSize - offset < n) return false;
    return read(offset, dst, n) == n;
}

} // namespace

void ForEachChunk(const WavByteReader& read, uint64_t fileSize, uint64_t at,
                  const ChunkVisitor& visit) {
    for (int chunk = 0; chunk < MaxChunks; ++chunk) {
        uint8_t hdr[8];
        if (!ReadExact(read, fileSize, at, hdr, sizeof hdr)) return;
        uint32_t size = Le32(hdr + 4);
        if (!visit(hdr, at + 8, size)) return;
        at += 8 + uint64_t{size} + (size & 1);
    }
}

bool ParseWavHeader(const WavByteReader& read, uint64_t fileSize, WavHeaderInfo& out) {
    out = WavHeaderInfo{};
    uint8_t head[20];
    if (!ReadExact(read, fileSize, 0, head, sizeof head)) return false;
    if (!Id(head, "RIFF") || !Id(head + 8, "WAVE") || !Id(head + 12, "fmt ")) return false;
    uint32_t fmtSize = Le32(head + 16);
    if (fmtSize != 16 && fmtSize != 18) return false;
    uint8_t fmt[18];
    if (!ReadExact(read, fileSize, 20, fmt, fmtSize)) return false;

    WavHeaderInfo info;
    info.RiffSize = Le32(head + 4);
    info.FormatTag = Le16(fmt);
    info.Channels = Le16(fmt + 2);
    info.SamplesPerSec = Le32(fmt + 4);
    info.AvgBytesPerSec = Le32(fmt + 8);
    info.BlockAlign = Le16(fmt + 12);
    info.BitsPerSample = Le16(fmt + 14);
    if (fmtSize == 18) {
        info.HasCbSize = true;
        info.CbSize = Le16(fmt + 16);
    }

    // Walk the chunks after "fmt " to "data". A "fact" chunk right after "fmt " counts as
    // 4 bytes long whatever its size field says.
    bool first = true;
    ForEachChunk(read, fileSize, 20 + fmtSize,
                 [&](const uint8_t* id, uint64_t body, uint32_t& size) {
                     if (Id(id, "data")) {
                         info.HasData = true;
                         info.DataOffset = body;
                         info.DeclaredDataSize = size;
                         uint64_t available = fileSize - body;
                         info.DataSize = size < available ? size : static_cast<uint32_t>(available);
                         return false;
                     }
                     if (first && Id(id, "fact")) size = 4;
                     first = false;
                     return true;
                 });
    out = info;
    return true;
}

bool ParseWavHeader(const uint8_t* data, size_t size, WavHeaderInfo& out) {
    WavByteReader read = [data, size](uint64_t offset, uint8_t* dst, size_t n) -> size_t {
        if (offset >= size) return 0;
        size_t count = n < size - offset ? n : static_cast<size_t>(size - offset);
        std::memcpy(dst, data + offset, count);
        return count;
    };
    return ParseWavHeader(read, size, out);
}

} // namespace halvicor
