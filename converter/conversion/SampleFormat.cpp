#include "SampleFormat.h"
#include "AppState.h"
#include "formats/FileAccess.h"
#include "formats/WavHeader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

namespace halvicor {
namespace {

// The file, or nothing when there is no such file; other failures throw.
std::optional<files::File> Open(const std::string& path) {
    try {
        return files::File::OpenRead(path);
    } catch (const std::system_error& e) {
        if (e.code().value() == ENOENT) return std::nullopt;
        throw;
    }
}

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;
// The sub-format GUID after its first two bytes, the same for every standard format.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool Takeable(const WavLayout& w) {
    if (w.channels != 1 && w.channels != 2) return false;
    if (w.rate == 0 || w.bits == 0 || w.blockAlign % w.channels != 0) return false;
    const unsigned c = w.Container();
    if (w.bits > 8 * c) return false;
    if (w.format == kPcm) return c >= 1 && c <= 4;
    if (w.format == kFloat) return c == 4 && w.bits == 32;
    return false;
}

} // namespace

WavLayout InspectWav(const std::string& path) {
    WavLayout w;
    std::optional<files::File> opened = Open(path);
    if (!opened) {
        w.kind = WavLayout::Missing;
        return w;
    }
    const files::File& file = *opened;
    uint8_t head[12];
    if (!file.ReadExactly(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return w;
    w.riffSize = U32(head + 4);

    bool haveFmt = false, plainFmt = false;
    const uint64_t fileSize = file.Size();
    const files::ReadAt read = [&file](uint64_t offset, uint8_t* dst, size_t n) {
        return file.ReadUpTo(offset, dst, n);
    };
    ForEachChunk(read, fileSize, 12, [&](const uint8_t* id, uint64_t body, uint32_t& size) {
        if (std::memcmp(id, "fmt ", 4) == 0 && !haveFmt) {
            uint8_t f[40] = {};
            const size_t want = std::min<size_t>(size, sizeof f);
            if (size < 16 || !file.ReadExactly(body, f, want)) return false; // refused
            haveFmt = true;
            plainFmt = body == 20 && (size == 16 || size == 18);
            w.format = U16(f);
            w.channels = U16(f + 2);
            w.rate = U32(f + 4);
            w.blockAlign = U16(f + 12);
            w.bits = U16(f + 14);
            if (w.format == kExtensible && size >= 40 &&
                std::memcmp(f + 26, kGuidTail, sizeof kGuidTail) == 0)
                w.format = U16(f + 24);
        } else if (std::memcmp(id, "data", 4) == 0) {
            w.dataOffset = body;
            w.dataSize = static_cast<uint32_t>(std::min<uint64_t>(size, fileSize - body));
            if (haveFmt && Takeable(w)) w.kind = plainFmt ? WavLayout::Plain : WavLayout::Own;
            return false;
        }
        return true;
    });
    return w;
}

void LoadOwnWav(AppState& s, const std::string& path, const WavLayout& w, size_t spare) {
    files::File file = files::File::OpenRead(path);
    std::vector<uint8_t> samples;
    samples.reserve(size_t(w.dataSize) + spare);
    samples.resize(w.dataSize);
    samples.resize(file.ReadUpTo(w.dataOffset, samples.data(), samples.size()));

    s.WavFormat.wFormatTag = w.format;
    s.WavFormat.nChannels = w.channels;
    s.WavFormat.nSamplesPerSec = w.rate;
    s.WavFormat.nBlockAlign = w.blockAlign;
    s.WavFormat.nAvgBytesPerSec = w.rate * w.blockAlign;
    s.WavFormat.wBitsPerSample = static_cast<uint16_t>(8 * w.Container());
    s.RiffSize = w.riffSize;
    s.DataSize = static_cast<uint32_t>(samples.size());
    if (!s.PcmStream) s.PcmStream = std::make_unique<MemoryStream>();
    s.PcmStream->Data.swap(samples);
    s.PcmStream->Position = s.PcmStream->Data.size();
}

bool ReduceTo16Bit(AppState& s) {
    WaveFormat& f = s.WavFormat;
    if (f.nChannels == 0 || !s.PcmStream) return false;
    const unsigned c = f.nBlockAlign / f.nChannels;
    const bool isFloat = f.wFormatTag == kFloat && c == 4;
    if (!isFloat && !(f.wFormatTag == kPcm && (c == 3 || c == 4))) return false;

    std::vector<uint8_t>& d = s.PcmStream->Data;
    const size_t samples = std::min<size_t>(d.size(), s.DataSize) / f.nBlockAlign * f.nChannels;
    auto clamp = [](int64_t v) {
        return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
    };
    // Forward in place: sample i is read at i * c before its 16-bit value lands at 2 * i.
    for (size_t i = 0; i < samples; ++i) {
        const uint8_t* p = d.data() + i * c;
        int16_t v;
        if (isFloat) {
            float x;
            std::memcpy(&x, p, 4);
            v = std::isnan(x) ? 0 : clamp(std::llrint(std::clamp(x, -2.0f, 2.0f) * 32768.0f));
        } else if (c == 3) {
            int32_t x = int32_t(p[0] | p[1] << 8 | p[2] << 16);
            if (x & 0x800000) x -= 0x1000000;
            v = clamp((int64_t(x) + 128) >> 8);
        } else {
            const auto x = static_cast<int32_t>(U32(p));
            v = clamp((int64_t(x) + 32768) >> 16);
        }
        d[2 * i] = static_cast<uint8_t>(v);
        d[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    }
    const uint32_t before = s.DataSize;
    d.resize(2 * samples);
    s.DataSize = static_cast<uint32_t>(d.size());
    s.RiffSize -= std::min(s.RiffSize, before - s.DataSize);
    f.wFormatTag = kPcm;
    f.wBitsPerSample = 16;
    f.nBlockAlign = static_cast<uint16_t>(2 * f.nChannels);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    s.PcmStream->Position = d.size();
    return true;
}

} // namespace halvicor
