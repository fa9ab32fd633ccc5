// MPEG audio header reader: finds the first confirmed frame after the ID3v2 tag and a
// Xing or VBRI summary inside it, without walking the file.
#pragma once

#include "FileAccess.h"
#include "ID3v1.h"
#include "ID3v2.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct VbrInfo {
    bool Found;
    int32_t FrameCount;
    int32_t ByteCount;
};

struct MpegFrameInfo {
    bool Found;
    uint8_t VersionBits;     // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
    uint8_t LayerBits;       // 0 reserved, 1 Layer III, 2 Layer II, 3 Layer I
    uint16_t BitRateCode;    // 4 bits
    uint16_t SampleRateCode; // 2 bits
    bool PaddingBit;
    uint8_t ChannelMode; // 0 stereo, 1 joint, 2 dual, 3 mono, 4 none
};

class TMPEGaudio {
  public:
    // Size of one scan block: twice the longest MPEG 1 frame (Layer II, 384 kbit/s,
    // 32000 Hz, padded), so such a frame and the header after it always fit. The longest
    // low-rate Layer II frames are longer; their second header may then lie past the block.
    static constexpr size_t MaxFrameLength = 1729;
    static constexpr size_t BlockSize = 2 * MaxFrameLength;

    using ReadAt = files::ReadAt;

    int32_t FileSizeBytes; // 0 after Clear
    VbrInfo VbrSummary;
    MpegFrameInfo FirstFrame;
    std::unique_ptr<TID3v1> Id3v1Tag;
    std::unique_ptr<TID3v2> Id3v2Tag;

    TMPEGaudio();
    virtual ~TMPEGaudio();
    TMPEGaudio(const TMPEGaudio&) = delete;
    TMPEGaudio& operator=(const TMPEGaudio&) = delete;

    void Clear();
    // True when the file could be read, frame or not; the answers are the cleared ones
    // when no confirmed frame was found.
    bool Load(const std::string& fileName);

    // The frame search of Load after the tags: at most two reads of BlockSize bytes, the
    // first at tagSize, the second at (fileSize - tagSize) / 2. Sets FirstFrame and
    // VbrSummary only; exceptions of read pass through.
    void ScanFile(const ReadAt& read, int64_t fileSize, int64_t tagSize);
    // Searches a buffer for the first frame confirmed by a second header one frame later.
    // True when found; FirstFrame and VbrSummary hold the result.
    bool ScanBuffer(const uint8_t* data, size_t size);

    uint16_t BitRateKbps() const;
    uint16_t SampleRateHz() const;
    std::string VersionText() const;
    std::string LayerText() const;
    std::string ChannelModeText() const;
};
