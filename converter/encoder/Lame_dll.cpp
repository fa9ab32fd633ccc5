/*
 * Puts a small handle-based interface over libmp3lame. beInitStream checks the record, sets up an
 * encoder and tells the caller the chunk and buffer sizes; beEncodeChunk takes the samples chunk
 * by chunk, beDeinitStream flushes what the encoder still holds, beInfoTag fetches the summary
 * frame and beCloseStream frees the encoder. These calls share one BeStream, whose gf and flushed
 * fields keep them in order: encoding ends at the flush, the summary frame waits for it, and a
 * closed handle is refused.
 */
#include "Lame_dll.h"
#include <lame/lame.h>

#include <cstdarg>
#include <memory>

// Held through shared pointers, so copies of a handle see the same state. The destructor closes an
// encoder that beCloseStream has not, such as one whose setup was refused halfway.
struct BeStream {
    lame_global_flags* gf = nullptr; // null once closed
    int channels = 2;
    uint32_t samplesPerChunk = 0;
    uint32_t bufferSize = 0;
    bool flushed = false;
    ~BeStream() {
        if (gf) lame_close(gf);
    }
};

namespace {

// The open stream a handle holds; nullptr for none, or one closed.
BeStream* Live(const HBE_STREAM& h) {
    return h && h->gf ? h.get() : nullptr;
}

// Takes the library's errors, debug output and messages and drops them; failures reach the caller
// as return codes.
void Quiet(const char*, va_list) {}

bool OneOf(uint32_t v, std::initializer_list<uint32_t> set) {
    for (uint32_t x : set)
        if (v == x) return true;
    return false;
}

const std::initializer_list<uint32_t> Mpeg1Rates = {32000, 44100, 48000};
// A rate that is twice another stands before it: OutputRate takes the first match, and 16000 must
// find itself before it is seen as 8000 doubled.
const std::initializer_list<uint32_t> Mpeg2Rates = {16000, 22050, 24000, 8000, 11025, 12000};
const std::initializer_list<uint32_t> Mpeg1Bitrates = {32,  40,  48,  56,  64,  80,  96,
                                                       112, 128, 160, 192, 224, 256, 320};
const std::initializer_list<uint32_t> Mpeg2Bitrates = {8,  16, 24, 32,  40,  48,  56,
                                                       64, 80, 96, 112, 128, 144, 160};

// The output rate of the asked MPEG version that the input rate belongs to: the same
// rate, or the one twice/four times (MPEG-1) or half (MPEG-2) of it; else the nearest
// rate of the version at or above the input.
uint32_t OutputRate(uint32_t in, uint32_t version) {
    // For MPEG-1, 11025 becomes 44100 (four times) and 24000 becomes 48000 (twice). 37800 is
    // related to none and goes up to 44100; 96000 is above them all and ends at 48000.
    if (version == MPEG1) {
        for (uint32_t r : Mpeg1Rates)
            if (in == r || in * 2 == r || in * 4 == r) return r;
        for (uint32_t r : Mpeg1Rates)
            if (in <= r) return r;
        return 48000;
    }
    for (uint32_t r : Mpeg2Rates)
        if (in == r || in == r * 2) return r;
    // Ascending, unlike Mpeg2Rates, so the first rate not below the input is also the nearest one:
    // 9000 gives 11025.
    for (uint32_t r : {8000u, 11025u, 12000u, 16000u, 22050u, 24000u})
        if (in <= r) return r;
    return 24000;
}

// Every field of the record into the encoder; false for a value it cannot take.
bool Configure(lame_global_flags* gf, const BE_CONFIG::LHV1Config& c) {
    // A refusal further down can leave gf partly set; beInitStream then drops the whole stream.
    if (c.dwSampleRate == 0 || c.dwSampleRate > 192000) return false;
    if (c.dwMpegVersion != MPEG1 && c.dwMpegVersion != MPEG2) return false;
    // Emphasis 2 is the reserved code in the MPEG audio frame header.
    if (c.dwPsyModel != 0 || c.dwEmphasis > 3 || c.dwEmphasis == 2) return false;
    // The version picks both tables, so a bitrate of 144 passes for MPEG-2 only and 320 for MPEG-1
    // only.
    const auto& rates = c.dwMpegVersion == MPEG1 ? Mpeg1Rates : Mpeg2Rates;
    const auto& bitrates = c.dwMpegVersion == MPEG1 ? Mpeg1Bitrates : Mpeg2Bitrates;
    if (c.dwReSampleRate != 0 && !OneOf(c.dwReSampleRate, rates)) return false;

    lame_set_errorf(gf, Quiet);
    lame_set_debugf(gf, Quiet);
    lame_set_msgf(gf, Quiet);
    lame_set_in_samplerate(gf, static_cast<int>(c.dwSampleRate));
    lame_set_out_samplerate(
        gf, static_cast<int>(c.dwReSampleRate ? c.dwReSampleRate
                                              : OutputRate(c.dwSampleRate, c.dwMpegVersion)));
    switch (c.nMode) {
    case BE_MP3_MODE_STEREO:
        lame_set_mode(gf, STEREO);
        break;
    case BE_MP3_MODE_JSTEREO:
        lame_set_mode(gf, JOINT_STEREO);
        break;
    case BE_MP3_MODE_DUALCHANNEL:
        lame_set_mode(gf, DUAL_CHANNEL);
        break;
    case BE_MP3_MODE_MONO:
        lame_set_mode(gf, MONO);
        break;
    default:
        return false;
    }
    lame_set_num_channels(gf, c.nMode == BE_MP3_MODE_MONO ? 1 : 2);

    // The presets: normal keeps the library's own default quality.
    switch (c.nPreset) {
    case -1:
    case NORMAL_QUALITY:
        break;
    case LOW_QUALITY:
        lame_set_quality(gf, 7);
        break;
    case HIGH_QUALITY:
        lame_set_quality(gf, 2);
        break;
    case VOICE_QUALITY:
        lame_set_quality(gf, 5);
        lame_set_lowpassfreq(gf, 12000);
        break;
    default:
        return false;
    }
    // An explicit quality counts only with its check byte: high byte = ~low byte.
    uint8_t q = c.nQuality & 0xFF;
    // Runs after the preset and so overrides it. 0xFD02 passes, as ~0xFD is 0x02, and sets quality
    // 2; a zeroed field fails, as ~0x00 is 0xFF, and leaves the preset's choice.
    if (q == static_cast<uint8_t>(~(c.nQuality >> 8))) {
        if (q > 9) return false;
        lame_set_quality(gf, q);
    }

    if (c.bEnableVBR) {
        if (c.nVBRQuality < 0 || c.nVBRQuality > 9) return false;
        if (!OneOf(c.dwBitrate, bitrates) || !OneOf(c.dwMaxBitrate, bitrates)) return false;
        if (c.dwMaxBitrate < c.dwBitrate) return false;
        switch (c.nVbrMethod) {
        // bEnableVBR decides: with it set, even VBR_METHOD_NONE encodes at a variable bitrate.
        case VBR_METHOD_NONE:
        case VBR_METHOD_DEFAULT:
            lame_set_VBR(gf, vbr_default);
            break;
        case VBR_METHOD_OLD:
            lame_set_VBR(gf, vbr_rh);
            break;
        case VBR_METHOD_NEW:
        case VBR_METHOD_MTRH:
            lame_set_VBR(gf, vbr_mtrh);
            break;
        case VBR_METHOD_ABR:
            // The record counts bits per second and the library kilobits, so 128500 is cut to 128.
            if (c.dwVbrAbr_bps < 8000 || c.dwVbrAbr_bps > 320000) return false;
            lame_set_VBR(gf, vbr_abr);
            lame_set_VBR_mean_bitrate_kbps(gf, static_cast<int>(c.dwVbrAbr_bps / 1000));
            break;
        default:
            return false;
        }
        lame_set_VBR_q(gf, c.nVBRQuality);
        // dwBitrate is the lower limit here, for the average-bitrate method too; without VBR it is
        // the constant rate.
        lame_set_VBR_min_bitrate_kbps(gf, static_cast<int>(c.dwBitrate));
        lame_set_VBR_max_bitrate_kbps(gf, static_cast<int>(c.dwMaxBitrate));
    } else {
        if (!OneOf(c.dwBitrate, bitrates)) return false;
        lame_set_VBR(gf, vbr_off);
        lame_set_brate(gf, static_cast<int>(c.dwBitrate));
    }
    lame_set_bWriteVbrTag(gf, c.bWriteVBRHeader ? 1 : 0);
    lame_set_emphasis(gf, static_cast<int>(c.dwEmphasis));
    lame_set_extension(gf, c.bPrivate ? 1 : 0);
    lame_set_error_protection(gf, c.bCRC ? 1 : 0);
    lame_set_copyright(gf, c.bCopyright ? 1 : 0);
    lame_set_original(gf, c.bOriginal ? 1 : 0);
    lame_set_disable_reservoir(gf, c.bNoRes ? 1 : 0);
    lame_set_strict_ISO(gf, c.bStrictIso ? 1 : 0);
    // Has to follow the setters: the library works out its encoding setup from them here.
    return lame_init_params(gf) == 0;
}

// In the library's encoding calls -1 means the output buffer is too small and -3 that
// lame_init_params was not called; other failures, such as lack of memory, share one code.
BE_ERR FromLame(int result) {
    switch (result) {
    case -1:
        return BE_ERR_BUFFER_TOO_SMALL;
    case -3:
        return BE_ERR_INVALID_HANDLE;
    default:
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
}

} // namespace

void beVersion(BE_VERSION* version) {
    lame_version_t v{};
    get_lame_version_numerical(&v);
    // One library does both jobs here: both pairs carry its version.
    version->byDLLMajorVersion = version->byMajorVersion = static_cast<uint8_t>(v.major);
    version->byDLLMinorVersion = version->byMinorVersion = static_cast<uint8_t>(v.minor);
}

BE_ERR beInitStream(const BE_CONFIG* config, uint32_t* samples, uint32_t* bufferSize,
                    HBE_STREAM* stream) {
    // The caller's three outputs are written on success only.
    if (!config || !samples || !bufferSize || !stream) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    if (config->dwConfig != BE_CONFIG_LAME) return BE_ERR_INVALID_FORMAT;
    const BE_CONFIG::LHV1Config& c = config->LHV1;
    if (c.dwStructVersion < 1 || c.dwStructSize < sizeof(BE_CONFIG))
        return BE_ERR_INVALID_FORMAT_PARAMETERS;

    // Owns the encoder from here on, so each early return below also frees it.
    auto s = std::make_shared<BeStream>();
    s->gf = lame_init();
    if (!s->gf) return BE_ERR_NO_MORE_HANDLES;
    // libmp3lame fills its quantizer's tables afresh for every stream it sets up, always
    // with the same values: a stream set up while others encode leaves them as they were.
    if (!Configure(s->gf, c)) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    s->channels = lame_get_num_channels(s->gf);
    const auto frame = static_cast<uint32_t>(lame_get_framesize(s->gf));
    // Counts the samples of both channels together: an MPEG-1 frame of 1152 makes 2304 in stereo
    // and 1152 in mono, with a buffer of 8640 bytes either way.
    s->samplesPerChunk = frame * static_cast<uint32_t>(s->channels);
    // The library's own worst case for one frame per channel, which also holds a flush.
    s->bufferSize = frame * 5 / 4 + 7200;
    *samples = s->samplesPerChunk;
    *bufferSize = s->bufferSize;
    *stream = std::move(s);
    return BE_ERR_SUCCESSFUL;
}

BE_ERR beEncodeChunk(const HBE_STREAM& stream, uint32_t samples, const int16_t* pcm,
                     uint8_t* output, uint32_t* written) {
    BeStream* s = Live(stream);
    if (!s || s->flushed) return BE_ERR_INVALID_HANDLE;
    if (!written || !output || (samples && !pcm)) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    // bufferSize is worked out for one frame per channel, so a longer chunk could outgrow the
    // output.
    if (samples > s->samplesPerChunk) return BE_ERR_BUFFER_TOO_SMALL;
    const int size = static_cast<int>(s->bufferSize);
    // The interleaved call wants samples per channel, so 2304 go in as 1152. In mono the one
    // channel is passed as left and right.
    int n = s->channels == 1
                ? lame_encode_buffer(s->gf, pcm, pcm, static_cast<int>(samples), output, size)
                : lame_encode_buffer_interleaved(s->gf, const_cast<short*>(pcm),
                                                 static_cast<int>(samples / 2), output, size);
    // Zero is no failure: the encoder may keep samples back until a later chunk or the flush.
    if (n < 0) return FromLame(n);
    *written = static_cast<uint32_t>(n);
    return BE_ERR_SUCCESSFUL;
}

BE_ERR beDeinitStream(const HBE_STREAM& stream, uint8_t* output, uint32_t* written) {
    BeStream* s = Live(stream);
    if (!s) return BE_ERR_INVALID_HANDLE;
    if (!written || !output) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    *written = 0;
    // A repeated call succeeds with no bytes, so the end of the stream is not written twice.
    if (s->flushed) return BE_ERR_SUCCESSFUL;
    int n = lame_encode_flush(s->gf, output, static_cast<int>(s->bufferSize));
    if (n < 0) return FromLame(n);
    // Set after a successful flush only; a failed one keeps beInfoTag closed.
    s->flushed = true;
    *written = static_cast<uint32_t>(n);
    return BE_ERR_SUCCESSFUL;
}

BE_ERR beCloseStream(const HBE_STREAM& stream) {
    BeStream* s = Live(stream);
    if (!s) return BE_ERR_INVALID_HANDLE;
    lame_close(s->gf);
    // Tells every copy of the handle that the stream is closed, and keeps the destructor from
    // closing it again.
    s->gf = nullptr;
    return BE_ERR_SUCCESSFUL;
}

BE_ERR beInfoTag(const HBE_STREAM& stream, uint8_t* output, uint32_t size, uint32_t* written) {
    BeStream* s = Live(stream);
    // The summary covers the whole stream, so it is complete only once the last frames are out.
    if (!s || !s->flushed) return BE_ERR_INVALID_HANDLE;
    if (!written || !output) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    *written = 0;
    if (!lame_get_bWriteVbrTag(s->gf)) return BE_ERR_SUCCESSFUL;
    // When the buffer is too small the library writes nothing and returns the size it needs, which
    // the next check catches.
    size_t n = lame_get_lametag_frame(s->gf, output, size);
    if (n > size) return BE_ERR_BUFFER_TOO_SMALL;
    *written = static_cast<uint32_t>(n);
    return BE_ERR_SUCCESSFUL;
}
