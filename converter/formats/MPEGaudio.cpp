#include "MPEGaudio.h"

#include "FileAccess.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace {

// kbit/s by bit-rate index: MPEG 1 Layers I, II, III (ISO/IEC 11172-3), then the
// low-sampling-frequency tables of ISO/IEC 13818-3 for Layer I and for Layers II and III.
constexpr uint16_t BitRates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};

// Hz by version bits (2.5, reserved, 2, 1) and sample-rate index.
constexpr uint16_t SampleRates[4][4] = {
    {11025, 12000, 8000, 0},
    {0, 0, 0, 0},
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
};

const char* const VersionTexts[4] = {"MPEG 2.5", "MPEG ?", "MPEG 2", "MPEG 1"};
const char* const LayerTexts[4] = {"Layer ?", "Layer III", "Layer II", "Layer I"};
const char* const ModeTexts[5] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono", "Unknown"};

constexpr uint8_t VersionMpeg1 = 3;
constexpr uint8_t LayerI = 3;
constexpr uint8_t LayerII = 2;

bool ValidHeader(const uint8_t* b) {
    return b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && ((b[1] >> 3) & 3) != 1 &&
           ((b[1] >> 1) & 3) != 0 && (b[2] >> 4) != 15 && (b[2] >> 4) != 0 &&
           ((b[2] >> 2) & 3) != 3 && (b[3] & 3) != 2;
}

MpegFrameInfo DecodeHeader(const uint8_t* b) {
    MpegFrameInfo f{};
    f.VersionBits = (b[1] >> 3) & 3;
    f.LayerBits = (b[1] >> 1) & 3;
    f.BitRateCode = b[2] >> 4;
    f.SampleRateCode = (b[2] >> 2) & 3;
    f.PaddingBit = ((b[2] >> 1) & 1) != 0;
    f.ChannelMode = b[3] >> 6;
    return f;
}

uint16_t TableBitRate(const MpegFrameInfo& f) {
    if (f.VersionBits > 3 || f.VersionBits == 1 || f.LayerBits == 0 || f.LayerBits > 3 ||
        f.BitRateCode > 15)
        return 0;
    int table;
    if (f.VersionBits == VersionMpeg1)
        table = 3 - f.LayerBits; // Layer I, II, III
    else
        table = f.LayerBits == LayerI ? 3 : 4;
    return BitRates[table][f.BitRateCode];
}

uint16_t TableSampleRate(const MpegFrameInfo& f) {
    if (f.VersionBits > 3 || f.SampleRateCode > 3) return 0;
    return SampleRates[f.VersionBits][f.SampleRateCode];
}

// Bytes per unit of bit rate over sample rate: 384 samples a frame in Layer I, 1152 in
// Layer II, and in Layer III 1152 for MPEG 1 but 576 for MPEG 2 and 2.5.
uint32_t Factor(const MpegFrameInfo& f) {
    if (f.LayerBits == LayerI) return 48;
    if (f.VersionBits == VersionMpeg1 || f.LayerBits == LayerII) return 144;
    return 72;
}

uint32_t Padding(const MpegFrameInfo& f) {
    if (!f.PaddingBit) return 0;
    return f.LayerBits == LayerI ? 4 : 1;
}

// Only called for headers that passed ValidHeader, so the sample rate is never 0.
// Layer I counts in four-byte slots: 4 x (12 x bit rate / rate, truncated, + padding).
size_t FrameLength(const MpegFrameInfo& f) {
    if (f.LayerBits == LayerI) {
        uint32_t slots = 12 * TableBitRate(f) * 1000 / TableSampleRate(f);
        return static_cast<uint16_t>(4 * slots + Padding(f));
    }
    uint32_t product = Factor(f) * TableBitRate(f) * 1000;
    double length = static_cast<double>(product) / TableSampleRate(f);
    return static_cast<uint16_t>(static_cast<uint32_t>(length) + Padding(f));
}

int32_t BigEndian32(const uint8_t* b) {
    uint32_t v = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    return static_cast<int32_t>(v);
}

// Offset of a VBR summary from the frame start: the header plus the side information.
size_t SummaryOffset(const MpegFrameInfo& f) {
    bool mono = f.ChannelMode == 3;
    if (f.VersionBits == VersionMpeg1) return mono ? 21 : 36;
    return mono ? 13 : 21;
}

bool Tag4(const uint8_t* b, const char* id) {
    return b[0] == id[0] && b[1] == id[1] && b[2] == id[2] && b[3] == id[3];
}

} // namespace

TMPEGaudio::TMPEGaudio()
    : Id3v1Tag(std::make_unique<TID3v1>()), Id3v2Tag(std::make_unique<TID3v2>()) {
    Clear();
}

TMPEGaudio::~TMPEGaudio() = default;

void TMPEGaudio::Clear() {
    FileSizeBytes = 0;
    VbrSummary = VbrInfo{};
    FirstFrame = MpegFrameInfo{};
    FirstFrame.VersionBits = 1;
    FirstFrame.SampleRateCode = 3;
    FirstFrame.ChannelMode = 4;
    Id3v1Tag->Clear();
    Id3v2Tag->Clear();
}

bool TMPEGaudio::Load(const std::string& fileName) {
    Clear();
    bool result = false;
    // Both tag readers fail only on input/output errors (a file under 128 bytes included).
    if (Id3v1Tag->Load(fileName) && Id3v2Tag->Load(fileName)) {
        try {
            const files::File file = files::File::OpenRead(fileName);
            const auto size = static_cast<int64_t>(std::min<uint64_t>(file.Size(), INT64_MAX));
            FileSizeBytes = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
            ScanFile(
                [&file](uint64_t at, uint8_t* dst, size_t n) { return file.ReadUpTo(at, dst, n); },
                size, Id3v2Tag->TotalSize);
            result = true;
        } catch (const std::exception&) {
            result = false;
        }
    }
    if (!FirstFrame.Found) Clear();
    return result;
}

void TMPEGaudio::ScanFile(const ReadAt& read, int64_t fileSize, int64_t tagSize) {
    if (tagSize < 0) throw std::invalid_argument("negative tag size");
    uint8_t block[BlockSize] = {};
    size_t got = read(static_cast<uint64_t>(tagSize), block, BlockSize);
    if (ScanBuffer(block, BlockSize) || got != BlockSize) return;
    // A second look in the middle of the file; bytes it does not fill keep the first read's.
    int64_t middle = (fileSize - tagSize) / 2;
    if (middle < 0) throw std::invalid_argument("negative seek");
    read(static_cast<uint64_t>(middle), block, BlockSize);
    ScanBuffer(block, BlockSize);
}

bool TMPEGaudio::ScanBuffer(const uint8_t* data, size_t size) {
    FirstFrame = MpegFrameInfo{};
    VbrSummary = VbrInfo{};
    if (size < MaxFrameLength) return false;
    for (size_t p = 0; p <= size - MaxFrameLength; ++p) {
        if (!ValidHeader(data + p)) continue;
        FirstFrame = DecodeHeader(data + p);
        size_t next = p + FrameLength(FirstFrame);
        if (next + 4 > size || !ValidHeader(data + next)) continue;

        FirstFrame.Found = true;
        size_t at = p + SummaryOffset(FirstFrame);
        if (at + 16 <= size && Tag4(data + at, "Xing")) {
            VbrSummary.Found = true;
            VbrSummary.FrameCount = BigEndian32(data + at + 8);
            VbrSummary.ByteCount = BigEndian32(data + at + 12);
        } else if (at + 18 <= size && Tag4(data + at, "VBRI")) {
            VbrSummary.Found = true;
            VbrSummary.ByteCount = BigEndian32(data + at + 10);
            VbrSummary.FrameCount = BigEndian32(data + at + 14);
        }
        return true;
    }
    return false;
}

uint16_t TMPEGaudio::BitRateKbps() const {
    if (VbrSummary.Found && VbrSummary.FrameCount > 0) {
        // The average frame length of the summary, turned back into a bit rate.
        double frameBytes = static_cast<double>(VbrSummary.ByteCount) / VbrSummary.FrameCount;
        double kbps = (frameBytes - Padding(FirstFrame)) * TableSampleRate(FirstFrame) /
                      Factor(FirstFrame) / 1000.0;
        // Halves to even (the default rounding mode); the result keeps its low 16 bits.
        return static_cast<uint16_t>(static_cast<int64_t>(std::nearbyint(kbps)));
    }
    return TableBitRate(FirstFrame);
}

uint16_t TMPEGaudio::SampleRateHz() const {
    return TableSampleRate(FirstFrame);
}

std::string TMPEGaudio::VersionText() const {
    return VersionTexts[FirstFrame.VersionBits & 3];
}

std::string TMPEGaudio::LayerText() const {
    return LayerTexts[FirstFrame.LayerBits & 3];
}

std::string TMPEGaudio::ChannelModeText() const {
    return ModeTexts[FirstFrame.ChannelMode <= 4 ? FirstFrame.ChannelMode : 4];
}
