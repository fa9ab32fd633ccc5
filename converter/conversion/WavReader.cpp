#include "WavReader.h"

#include "AppState.h"
#include "FileAccess.h"
#include "SampleFormat.h"
#include "WavHeader.h"
#include "shell/Messages.h"
#include "shell/Tr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace halvicor {
namespace {

constexpr size_t HeaderImageSize = 2048;
constexpr size_t SampleBlockSize = 8192;

// The chunks are walked in an image of the first 2048 bytes; those beyond it are read from
// the file as the walk reaches them.
bool ParseFileHeader(const files::File& file, WavHeaderInfo& info) {
    std::vector<uint8_t> image(HeaderImageSize);
    image.resize(file.ReadUpTo(0, image.data(), image.size()));
    WavByteReader read = [&](uint64_t offset, uint8_t* dst, size_t n) -> size_t {
        if (offset + n <= image.size()) {
            std::memcpy(dst, image.data() + offset, n);
            return n;
        }
        return file.ReadUpTo(offset, dst, n);
    };
    return ReadWavChunks(read, file.Size(), info);
}

void StoreHeader(AppState& s, const WavHeaderInfo& h, bool valid) {
    if (!valid) {
        ClearWavState(s);
        return;
    }
    SetWavState(s, h);
}

bool ReportMissing(AppState& s, const std::string& path) {
    if (s.Sys.fs.FileExists(path)) return false;
    ShowMessage(s, Tr(s, "The file does not exist..."));
    ClearWavState(s);
    return true;
}

} // namespace

void SetWavState(AppState& s, const WavHeaderInfo& h) {
    s.WavFormat = h.Fmt;
    s.WavFormat.wFormatTag = h.Format;
    if (h.HasCbSize) s.Convert.WavCbSize = h.CbSize;
    s.Convert.RiffSize = h.RiffSize;
    // Without a "data" chunk the file has no samples.
    s.Convert.DataSize = h.HasData ? h.DataSize : 0;
}

void ClearWavState(AppState& s) {
    s.Convert.RiffSize = 0;
    s.Convert.DataSize = 0;
    s.WavFormat = WaveFormat{};
}

void ReadWavHeader(AppState& s, const std::string& path) {
    if (ReportMissing(s, path)) return;
    const files::File file = files::File::OpenRead(path);
    WavHeaderInfo h;
    bool valid = ParseFileHeader(file, h);
    StoreHeader(s, h, valid);
}

void LoadWavFile(AppState& s, const std::string& path, size_t spare) {
    if (ReportMissing(s, path)) return;
    const files::File file = files::File::OpenRead(path);
    WavHeaderInfo h;
    bool valid = ParseFileHeader(file, h);
    if (!valid) {
        ClearWavState(s);
        return;
    }
    // The bytes really there, at most the declared size: the parser has already capped
    // DataSize at the file's end, and a file that shrinks meanwhile ends the loop early.
    std::vector<uint8_t> samples;
    samples.reserve(size_t(h.DataSize) + spare);
    samples.resize(h.DataSize);
    size_t loaded = 0;
    while (loaded < samples.size()) {
        size_t n = std::min(SampleBlockSize, samples.size() - loaded);
        size_t got = file.ReadUpTo(h.DataOffset + loaded, samples.data() + loaded, n);
        loaded += got;
        if (got < n) break;
    }
    samples.resize(loaded);

    StoreHeader(s, h, true);
    s.Convert.DataSize = static_cast<uint32_t>(loaded);
    if (!s.PcmStream) s.PcmStream = std::make_unique<MemoryStream>();
    s.PcmStream->Data.swap(samples);
    s.PcmStream->Position = s.PcmStream->Data.size();
}

bool WidenTo16Bit(AppState& s) {
    if (!s.PcmStream) s.PcmStream = std::make_unique<MemoryStream>();
    MemoryStream& pcm = *s.PcmStream;
    pcm.Seek(0);
    if (s.WavFormat.wBitsPerSample != 8) return false;
    const uint32_t n = s.Convert.DataSize;
    SetSixteenBitState(s, SampleKind::Unsigned8, n);

    // Samples missing from the stream count as silence.
    std::vector<uint8_t>& d = pcm.Data;
    d.resize(n, 0x80);
    d.resize(2 * size_t(n));
    To16Bit(SampleKind::Unsigned8, d.data(), n, d.data());
    pcm.Position = d.size();
    return true;
}

uint64_t FileSizeOf(const std::string& path) {
    const files::File file = files::File::OpenRead(path);
    return file.Size();
}

} // namespace halvicor
