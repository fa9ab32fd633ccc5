#pragma once
// The encoder library interface the encoder component is written against (the published
// lame_enc calls and records), implemented over libmp3lame. lame.h stays inside
// Lame_dll.cpp: its enum names clash with the component's own.
#include <cstddef>
#include <cstdint>
#include <memory>

enum MPEG_QUALITY : int32_t {
    NORMAL_QUALITY = 0,
    LOW_QUALITY = 1,
    HIGH_QUALITY = 2,
    VOICE_QUALITY = 3,
};

// The version record; its first four bytes are what the component publishes.
struct BE_VERSION {
    uint8_t byDLLMajorVersion = 0;
    uint8_t byDLLMinorVersion = 0;
    uint8_t byMajorVersion = 0;
    uint8_t byMinorVersion = 0;
};

using BE_ERR = uint32_t;
constexpr BE_ERR BE_ERR_SUCCESSFUL = 0x00000000;
constexpr BE_ERR BE_ERR_INVALID_FORMAT = 0x00000001;
constexpr BE_ERR BE_ERR_INVALID_FORMAT_PARAMETERS = 0x00000002;
constexpr BE_ERR BE_ERR_NO_MORE_HANDLES = 0x00000003;
constexpr BE_ERR BE_ERR_INVALID_HANDLE = 0x00000004;
constexpr BE_ERR BE_ERR_BUFFER_TOO_SMALL = 0x00000005;

constexpr uint32_t BE_CONFIG_MP3 = 0;
constexpr uint32_t BE_CONFIG_LAME = 256;

constexpr int32_t BE_MP3_MODE_STEREO = 0;
constexpr int32_t BE_MP3_MODE_JSTEREO = 1;
constexpr int32_t BE_MP3_MODE_DUALCHANNEL = 2;
constexpr int32_t BE_MP3_MODE_MONO = 3;

constexpr uint32_t MPEG2 = 0;
constexpr uint32_t MPEG1 = 1;

enum VBRMETHOD : int32_t {
    VBR_METHOD_NONE = -1,
    VBR_METHOD_DEFAULT = 0,
    VBR_METHOD_OLD = 1,
    VBR_METHOD_NEW = 2,
    VBR_METHOD_MTRH = 3,
    VBR_METHOD_ABR = 4,
};

// A stream the library opened; the handle holds it, so that nothing outside the handles
// knows of it: streams on different threads share nothing (one thread to a stream). A closed
// stream, or a handle never given one, refuses every call with BE_ERR_INVALID_HANDLE.
struct BeStream;
using HBE_STREAM = std::shared_ptr<BeStream>;

#pragma pack(push, 1)
// The configuration record: byte for byte the library's published layout.
struct BE_CONFIG {
    uint32_t dwConfig;
    struct LHV1Config {
        uint32_t dwStructVersion;
        uint32_t dwStructSize;
        uint32_t dwSampleRate;
        uint32_t dwReSampleRate;
        int32_t nMode;
        uint32_t dwBitrate;
        uint32_t dwMaxBitrate;
        int32_t nPreset;
        uint32_t dwMpegVersion;
        uint32_t dwPsyModel;
        uint32_t dwEmphasis;
        int32_t bPrivate;
        int32_t bCRC;
        int32_t bCopyright;
        int32_t bOriginal;
        int32_t bWriteVBRHeader;
        int32_t bEnableVBR;
        int32_t nVBRQuality;
        uint32_t dwVbrAbr_bps;
        int32_t nVbrMethod;
        int32_t bNoRes;
        int32_t bStrictIso;
        uint16_t nQuality;
        uint8_t btReserved[255 - 4 * sizeof(uint32_t) - sizeof(uint16_t)];
    } LHV1;
};
#pragma pack(pop)

// Offsets in the whole record, as the published layout gives them.
constexpr size_t LHV1At(size_t member) {
    return offsetof(BE_CONFIG, LHV1) + member;
}
static_assert(sizeof(BE_CONFIG) == 331);
static_assert(offsetof(BE_CONFIG, LHV1) == 4);
static_assert(LHV1At(offsetof(BE_CONFIG::LHV1Config, dwSampleRate)) == 12);
static_assert(LHV1At(offsetof(BE_CONFIG::LHV1Config, nMode)) == 20);
static_assert(LHV1At(offsetof(BE_CONFIG::LHV1Config, dwMaxBitrate)) == 28);
static_assert(LHV1At(offsetof(BE_CONFIG::LHV1Config, dwMpegVersion)) == 36);
static_assert(LHV1At(offsetof(BE_CONFIG::LHV1Config, bPrivate)) == 48);
static_assert(LHV1At(offsetof(BE_CONFIG::LHV1Config, bWriteVBRHeader)) == 64);
static_assert(LHV1At(offsetof(BE_CONFIG::LHV1Config, bEnableVBR)) == 68);
static_assert(LHV1At(offsetof(BE_CONFIG::LHV1Config, nVBRQuality)) == 72);
static_assert(LHV1At(offsetof(BE_CONFIG::LHV1Config, dwVbrAbr_bps)) == 76);
static_assert(LHV1At(offsetof(BE_CONFIG::LHV1Config, nQuality)) == 92);
static_assert(LHV1At(offsetof(BE_CONFIG::LHV1Config, btReserved)) == 94);

void beVersion(BE_VERSION* version);
// Opens a stream for the record. Gives the samples (all channels together) one chunk
// should hold and the smallest output buffer that takes any chunk's MP3 bytes.
BE_ERR beInitStream(const BE_CONFIG* config, uint32_t* samples, uint32_t* bufferSize,
                    HBE_STREAM* stream);
// Encodes samples 16-bit values (interleaved when the stream has two channels; at most
// the samples beInitStream gave) into output; written receives the MP3 bytes produced.
BE_ERR beEncodeChunk(const HBE_STREAM& stream, uint32_t samples, const int16_t* pcm,
                     uint8_t* output, uint32_t* written);
// Flushes what the encoder still holds (output as large as beInitStream asked).
BE_ERR beDeinitStream(const HBE_STREAM& stream, uint8_t* output, uint32_t* written);
// Releases the encoder; the handle stays, refused from then on.
BE_ERR beCloseStream(const HBE_STREAM& stream);
// The summary frame a stream opened with bWriteVBRHeader wants at its first bytes, after
// beDeinitStream; written is 0 when there is none. Fails when size is too small.
BE_ERR beInfoTag(const HBE_STREAM& stream, uint8_t* output, uint32_t size, uint32_t* written);
