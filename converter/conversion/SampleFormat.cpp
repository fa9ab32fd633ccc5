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

uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint16_t kPcm = 1, kFloat = 3;

// Why the encoder cannot take these samples; nothing when it can.
std::optional<WavLayout::Reason> Judge(const WavHeaderInfo& h) {
    const WaveFormat& f = h.Fmt;
    const unsigned container = f.Container();
    if (h.Format != kPcm && h.Format != kFloat) return WavLayout::Compressed;
    if (f.nChannels == 0) return WavLayout::Damaged;
    if (f.nChannels > 2) return WavLayout::TooManyChannels;
    if (f.nSamplesPerSec == 0 || f.wBitsPerSample == 0 || f.nBlockAlign == 0 ||
        f.nBlockAlign % f.nChannels != 0 || f.wBitsPerSample > 8 * container)
        return WavLayout::Damaged;
    if (h.Format == kFloat) {
        if (container != 4) return WavLayout::FloatDepth;
        if (f.wBitsPerSample != 32) return WavLayout::Damaged;
    } else if (container > 4) {
        return WavLayout::IntegerDepth;
    }
    if (!h.HasData || h.DataSize < f.nBlockAlign) return WavLayout::NoSound;
    return std::nullopt;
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
    const files::ReadAt read = [&file](uint64_t offset, uint8_t* dst, size_t n) {
        return file.ReadUpTo(offset, dst, n);
    };
    if (!ReadWavChunks(read, file.Size(), w.header)) {
        uint8_t head[12];
        const bool riff = file.ReadExactly(0, head, sizeof head) &&
                          std::memcmp(head, "RIFF", 4) == 0 &&
                          std::memcmp(head + 8, "WAVE", 4) == 0;
        w.reason = riff ? WavLayout::Damaged : WavLayout::NotWav;
        return w;
    }
    if (const auto why = Judge(w.header))
        w.reason = *why;
    else
        w.kind = WavLayout::Convertible;
    return w;
}

std::string CompressionName(uint16_t format) {
    switch (format) {
    case 0x0002: // Microsoft
    case 0x0011: // IMA
    case 0x0064: // G.726
    case 0x0065: // G.722
        return "ADPCM";
    case 0x0006:
        return "A-law";
    case 0x0007:
        return "µ-law";
    case 0x0031:
        return "GSM";
    case 0x0050:
        return "MPEG";
    case 0x0055:
        return "MP3";
    default:
        return "";
    }
}

bool ReduceTo16Bit(AppState& s) {
    WaveFormat& f = s.WavFormat;
    if (f.nChannels == 0 || !s.PcmStream) return false;
    const unsigned c = f.Container();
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
