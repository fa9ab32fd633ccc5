/*
 * Decides whether a WAV file's samples can go to the encoder and brings them to 16 bits.
 * InspectWav reads the header and lets Judge pick a refusal reason, which other code puts into
 * words. KindOf turns the format into a SampleKind, and that kind drives both To16Bit, which
 * rewrites the bytes, and SetSixteenBitState, which makes the format and sizes in AppState match.
 * ReduceTo16Bit runs both over samples already held in PcmStream.
 */
#include "SampleFormat.h"
#include "AppState.h"
#include "formats/FileAccess.h"
#include "formats/WavHeader.h"
#include "shell/Tr.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace halvicor {
namespace {

// Builds the value byte by byte, so neither the host's byte order nor the pointer's alignment
// matters.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint16_t kPcm = 1, kFloat = 3;

// Why the encoder cannot take these samples; nothing when it can.
std::optional<WavLayout::Reason> Judge(const WavHeaderInfo& h) {
    const WaveFormat& f = h.Fmt;
    const unsigned container = f.Container();
    if (h.Format != kPcm && h.Format != kFloat) return WavLayout::Compressed;
    // Must come before the remainder by nChannels below, which would divide by zero.
    if (f.nChannels == 0) return WavLayout::Damaged;
    if (f.nChannels > 2) return WavLayout::TooManyChannels;
    // Fewer valid bits than the container holds are accepted: 24 bits in 4 bytes pass, 20 bits in
    // 2 bytes do not.
    if (f.nSamplesPerSec == 0 || f.wBitsPerSample == 0 || f.nBlockAlign == 0 ||
        f.nBlockAlign % f.nChannels != 0 || f.wBitsPerSample > 8 * container)
        return WavLayout::Damaged;
    if (h.Format == kFloat) {
        if (container != 4) return WavLayout::FloatDepth;
        if (f.wBitsPerSample != 32) return WavLayout::Damaged;
    } else if (container > 4) {
        return WavLayout::IntegerDepth;
    }
    // Data shorter than one block, a sample for every channel, counts as no sound.
    if (!h.HasData || h.DataSize < f.nBlockAlign) return WavLayout::NoSound;
    return std::nullopt;
}

} // namespace

std::optional<files::File> OpenIfThere(const std::string& path) {
    try {
        return files::File::OpenRead(path);
    } catch (const std::system_error& e) {
        // Only a missing file becomes an empty result; any other failure to open, such as denied
        // access, still reaches the caller.
        if (e.code().value() == ENOENT) return std::nullopt;
        throw;
    }
}

WavLayout InspectWav(const std::string& path) {
    std::optional<files::File> opened = OpenIfThere(path);
    if (!opened) {
        WavLayout w;
        w.kind = WavLayout::Missing;
        return w;
    }
    return InspectWav(*opened);
}

WavLayout InspectWav(const files::File& file) {
    WavLayout w;
    const files::ReadAt read = [&file](uint64_t offset, uint8_t* dst, size_t n) {
        return file.ReadUpTo(offset, dst, n);
    };
    if (!ReadWavChunks(read, file.Size(), w.header)) {
        // A failed chunk walk is told apart by the first 12 bytes: "RIFF", four bytes of size,
        // "WAVE". A file too short to hold them is NotWav, not Damaged.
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

// Goes by the container's width, not wBitsPerSample, so 24 valid bits stored in 4 bytes are
// handled as Signed32.
SampleKind KindOf(const WaveFormat& f) {
    switch (f.Container()) {
    case 1:
        return f.wFormatTag == kPcm ? SampleKind::Unsigned8 : SampleKind::Other;
    case 2:
        return f.wFormatTag == kPcm ? SampleKind::Signed16 : SampleKind::Other;
    case 3:
        return f.wFormatTag == kPcm ? SampleKind::Signed24 : SampleKind::Other;
    case 4:
        return f.wFormatTag == kPcm     ? SampleKind::Signed32
               : f.wFormatTag == kFloat ? SampleKind::Float32
                                        : SampleKind::Other;
    default:
        return SampleKind::Other;
    }
}

// `out` may be the same buffer as `in`, which sets the direction of each loop; it needs room for 2
// * samples bytes.
void To16Bit(SampleKind kind, const uint8_t* in, size_t samples, uint8_t* out) {
    auto put = [out](size_t i, int16_t v) {
        out[2 * i] = static_cast<uint8_t>(v);
        out[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    };
    auto clamp = [](int64_t v) {
        return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
    };
    switch (kind) {
    case SampleKind::Unsigned8:
        // Runs backwards because the output is wider: going forwards in place would overwrite
        // samples not yet read. A byte of 200 gives a high byte of 72, so 18432; 0 gives -32768.
        for (size_t i = samples; i-- > 0;) {
            const uint8_t b = in[i];
            out[2 * i] = 0;
            out[2 * i + 1] = static_cast<uint8_t>(b - 128); // (b - 128) * 256, little-endian
        }
        return;
    case SampleKind::Signed16:
        if (out != in) std::memmove(out, in, 2 * samples);
        return;
    case SampleKind::Signed24:
        for (size_t i = 0; i < samples; ++i) {
            const uint8_t* p = in + 3 * i;
            int32_t x = int32_t(p[0] | p[1] << 8 | p[2] << 16);
            // Extends the sign from bit 23: 0xFFFFFF becomes -1.
            if (x & 0x800000) x -= 0x1000000;
            // Adding half a step rounds to nearest; the largest input, 8388607, then gives 32768,
            // which the clamp brings to 32767.
            put(i, clamp((int64_t(x) + 128) >> 8));
        }
        return;
    case SampleKind::Signed32:
        for (size_t i = 0; i < samples; ++i) {
            const auto x = static_cast<int32_t>(U32(in + 4 * i));
            // The sum is made in 64 bits because adding 32768 to a sample near the maximum would
            // overflow 32.
            put(i, clamp((int64_t(x) + 32768) >> 16));
        }
        return;
    case SampleKind::Float32:
        for (size_t i = 0; i < samples; ++i) {
            float x;
            std::memcpy(&x, in + 4 * i, 4);
            // Limiting to ±2 first keeps infinities and huge values within what llrint can return;
            // NaN passes through a clamp, so it is made silence. 1.0 scales to 32768 and ends as
            // 32767.
            put(i, std::isnan(x) ? 0 : clamp(std::llrint(std::clamp(x, -2.0f, 2.0f) * 32768.0f)));
        }
        return;
    case SampleKind::Other:
        return;
    }
}

void SetSixteenBitState(AppState& s, SampleKind kind, uint64_t samples) {
    WaveFormat& f = s.WavFormat;
    switch (kind) {
    case SampleKind::Unsigned8:
        // Thrown before any field changes, so the state stays consistent.
        if (2 * samples > UINT32_MAX)
            throw std::runtime_error(
                Tr(s, "The file is too long to be converted to 16-bit samples"));
        f.wBitsPerSample = 16;
        f.nAvgBytesPerSec *= 2;
        f.nBlockAlign = static_cast<uint16_t>(f.nBlockAlign * 2);
        // Each sample gains one byte: 1000 samples add 1000 to RiffSize while DataSize becomes
        // 2000.
        s.Convert.RiffSize += static_cast<uint32_t>(samples);
        s.Convert.DataSize = static_cast<uint32_t>(2 * samples);
        return;
    case SampleKind::Signed24:
    case SampleKind::Signed32:
    case SampleKind::Float32: {
        const uint32_t before = s.Convert.DataSize;
        s.Convert.DataSize = static_cast<uint32_t>(2 * samples);
        // Shrinks by the bytes the data lost, 600 to 400 for 200 samples of 24 bits, and stops at
        // zero instead of wrapping round.
        s.Convert.RiffSize -= std::min(s.Convert.RiffSize, before - s.Convert.DataSize);
        f.wFormatTag = kPcm;
        f.wBitsPerSample = 16;
        f.nBlockAlign = static_cast<uint16_t>(2 * f.nChannels);
        f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
        return;
    }
    case SampleKind::Signed16:
    case SampleKind::Other:
        return;
    }
}

// Returns false, with nothing changed, for 8-bit and 16-bit samples as well as for unknown kinds.
bool ReduceTo16Bit(AppState& s) {
    const WaveFormat& f = s.WavFormat;
    if (f.nChannels == 0 || !s.PcmStream) return false;
    const SampleKind kind = KindOf(f);
    if (kind != SampleKind::Signed24 && kind != SampleKind::Signed32 && kind != SampleKind::Float32)
        return false;

    std::vector<uint8_t>& d = s.PcmStream->Data;
    // Dividing first drops an incomplete last block: 100 bytes of 24-bit stereo, 6 to a block,
    // make 16 blocks and 32 samples.
    const size_t samples =
        std::min<size_t>(d.size(), s.Convert.DataSize) / f.nBlockAlign * f.nChannels;
    To16Bit(kind, d.data(), samples, d.data());
    // Cut only after the conversion, since the bytes beyond this length were still input.
    d.resize(2 * samples);
    SetSixteenBitState(s, kind, samples);
    s.PcmStream->Position = d.size();
    return true;
}

} // namespace halvicor
