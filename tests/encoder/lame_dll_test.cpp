/*
 * Drives the library's stream functions directly, without the component on top. Record makes a
 * valid configuration that the tests use as it is or change in a field or two. beInitStream turns
 * it into a handle and reports the samples per chunk and the output buffer size. From there the
 * order is beEncodeChunk as often as needed, beDeinitStream to flush the last bytes, and
 * beCloseStream, after which the handle is refused.
 */
#include "EncoderFixture.h"
#include "Lame_dll.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Everything not set here is zero from the memset, so VBR, the preset, emphasis and the flag bits
// are off. The maximum bit rate and VBR quality already hold valid values, so a test can turn VBR
// on and have a single bad value refused.
BE_CONFIG Record(int32_t mode = BE_MP3_MODE_STEREO, uint32_t rate = 44100, uint32_t version = MPEG1,
                 uint32_t bitrate = 128) {
    BE_CONFIG c;
    std::memset(&c, 0, sizeof c);
    c.dwConfig = BE_CONFIG_LAME;
    c.LHV1.dwStructVersion = 1;
    c.LHV1.dwStructSize = sizeof c;
    c.LHV1.dwSampleRate = rate;
    c.LHV1.nMode = mode;
    c.LHV1.dwBitrate = bitrate;
    c.LHV1.dwMaxBitrate = 320;
    c.LHV1.dwMpegVersion = version;
    c.LHV1.nVBRQuality = 4;
    return c;
}

// The sample count covers all channels together: 2304 in stereo is 1152 for each. An MPEG-2 Layer
// III frame holds 576 per channel, so MPEG-2 gives 576 in mono and 1152 in stereo.
TEST(LameDll, ChunkSizeAndBufferComeFromTheLibrary) {
    struct Case {
        int32_t mode;
        uint32_t rate, version, bitrate, samples;
    } cases[] = {
        {BE_MP3_MODE_STEREO, 44100, MPEG1, 128, 2304},
        {BE_MP3_MODE_JSTEREO, 48000, MPEG1, 256, 2304},
        {BE_MP3_MODE_MONO, 44100, MPEG1, 128, 1152},
        // MPEG-1 asked for an MPEG-2 rate: encoded at twice the rate, still 1152 a frame.
        {BE_MP3_MODE_MONO, 22050, MPEG1, 128, 1152},
        {BE_MP3_MODE_MONO, 22050, MPEG2, 64, 576},
        {BE_MP3_MODE_STEREO, 44100, MPEG2, 128, 1152},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " rate " << c.rate);
        BE_CONFIG r = Record(c.mode, c.rate, c.version, c.bitrate);
        uint32_t samples = 0, size = 0;
        HBE_STREAM h = 0;
        ASSERT_EQ(beInitStream(&r, &samples, &size, &h), BE_ERR_SUCCESSFUL);
        EXPECT_EQ(samples, c.samples);
        const uint32_t perChannel = c.samples / (c.mode == BE_MP3_MODE_MONO ? 1 : 2);
        // LAME's usual worst-case bound for one call: 1.25 bytes per sample of a channel plus
        // 7200. For 1152 samples that is 1440 + 7200 = 8640 bytes.
        EXPECT_GE(size, perChannel * 5 / 4 + 7200);

        // A full chunk of loud noise, the worst case for the buffer, then the flush.
        std::vector<int16_t> pcm(samples);
        // A fixed seed makes the noise the same on each run. The upper 16 bits of the generator
        // become the sample, spread over the full 16-bit range.
        uint32_t seed = 1;
        for (auto& v : pcm)
            v = static_cast<int16_t>((seed = seed * 1103515245 + 12345) >> 16);
        std::vector<uint8_t> out(size);
        uint32_t written = 0;
        // An encoder holds samples back, so a single call may write nothing and just the upper
        // limit is checked. The held rest must then appear in the flush.
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(beEncodeChunk(h, samples, pcm.data(), out.data(), &written), 0u);
            EXPECT_LE(written, size);
        }
        EXPECT_EQ(beDeinitStream(h, out.data(), &written), 0u);
        EXPECT_GT(written, 0u);
        EXPECT_EQ(beCloseStream(h), 0u);
    }
}

TEST(LameDll, BadRecordsAreRefusedWithTheirCode) {
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers. Each spoils a
        // fresh valid record, so the expected code can be traced to that change.
        void (*spoil)(BE_CONFIG&);
        BE_ERR code;
    } cases[] = {
        {"old record kind", [](BE_CONFIG& c) { c.dwConfig = BE_CONFIG_MP3; },
         BE_ERR_INVALID_FORMAT},
        {"sample rate 0", [](BE_CONFIG& c) { c.LHV1.dwSampleRate = 0; },
         BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"struct version 0", [](BE_CONFIG& c) { c.LHV1.dwStructVersion = 0; },
         BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"short struct", [](BE_CONFIG& c) { c.LHV1.dwStructSize = 330; },
         BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"mode 4", [](BE_CONFIG& c) { c.LHV1.nMode = 4; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"bit rate 100", [](BE_CONFIG& c) { c.LHV1.dwBitrate = 100; },
         BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"MPEG-2 at 256",
         [](BE_CONFIG& c) { c.LHV1.dwMpegVersion = MPEG2, c.LHV1.dwBitrate = 256; },
         BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"MPEG version 2", [](BE_CONFIG& c) { c.LHV1.dwMpegVersion = 2; },
         BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"preset 9", [](BE_CONFIG& c) { c.LHV1.nPreset = 9; }, BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"reserved emphasis", [](BE_CONFIG& c) { c.LHV1.dwEmphasis = 2; },
         BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"VBR quality 10", [](BE_CONFIG& c) { c.LHV1.bEnableVBR = -1, c.LHV1.nVBRQuality = 10; },
         BE_ERR_INVALID_FORMAT_PARAMETERS},
        {"VBR maximum below minimum",
         [](BE_CONFIG& c) { c.LHV1.bEnableVBR = -1, c.LHV1.dwMaxBitrate = 96; },
         BE_ERR_INVALID_FORMAT_PARAMETERS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BE_CONFIG r = Record();
        c.spoil(r);
        // Arbitrary starting value that shows whether a refused call has written to the output
        // arguments.
        uint32_t samples = 77, size = 77;
        HBE_STREAM h;
        EXPECT_EQ(beInitStream(&r, &samples, &size, &h), c.code);
        EXPECT_EQ(samples, 77u) << "nothing is handed out for a refused record";
        EXPECT_EQ(h, nullptr);
    }
}

TEST(LameDll, StreamsAreCheckedAndChunksNeverExceedTheBuffer) {
    BE_CONFIG r = Record();
    uint32_t samples = 0, size = 0, written = 0;
    HBE_STREAM h = 0;
    ASSERT_EQ(beInitStream(&r, &samples, &size, &h), 0u);
    // Really holds the two extra samples announced below, so the refusal is tested on the count
    // and not on memory past the end.
    std::vector<int16_t> pcm(samples + 2);
    std::vector<uint8_t> out(size);
    EXPECT_EQ(beEncodeChunk(h, samples + 2, pcm.data(), out.data(), &written),
              BE_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(beEncodeChunk(HBE_STREAM(), samples, pcm.data(), out.data(), &written),
              BE_ERR_INVALID_HANDLE);
    // Closing through one handle must invalidate its copies too. The loop below therefore tries
    // the closed handle and the copy with each of the three calls.
    const HBE_STREAM copy = h;
    EXPECT_EQ(beCloseStream(h), 0u);
    for (const HBE_STREAM& closed : {h, copy}) {
        EXPECT_EQ(beEncodeChunk(closed, samples, pcm.data(), out.data(), &written),
                  BE_ERR_INVALID_HANDLE);
        EXPECT_EQ(beDeinitStream(closed, out.data(), &written), BE_ERR_INVALID_HANDLE);
        EXPECT_EQ(beCloseStream(closed), BE_ERR_INVALID_HANDLE);
    }
}

// The fields the component never changes still reach the frame headers.
TEST(LameDll, PrivateBitAndEmphasisReachTheStream) {
    BE_CONFIG r = Record();
    // Flags in this record are set to -1 for true.
    r.LHV1.bPrivate = -1;
    r.LHV1.dwEmphasis = 1;
    uint32_t samples = 0, size = 0, written = 0;
    HBE_STREAM h = 0;
    ASSERT_EQ(beInitStream(&r, &samples, &size, &h), 0u);
    std::vector<int16_t> pcm(samples, 1000);
    std::vector<uint8_t> out(size), all;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(beEncodeChunk(h, samples, pcm.data(), out.data(), &written), 0u);
        // Just the first `written` bytes of the buffer belong to this call; the rest is left over
        // from earlier ones.
        all.insert(all.end(), out.begin(), out.begin() + written);
    }
    ASSERT_EQ(beDeinitStream(h, out.data(), &written), 0u);
    all.insert(all.end(), out.begin(), out.begin() + written);
    beCloseStream(h);
    ASSERT_GE(all.size(), 4u);
    // The stream must begin directly with a frame, because the two checks below take bytes 2 and 3
    // as the last half of its header.
    ASSERT_EQ(all[0], 0xFF);
    EXPECT_EQ(all[2] & 1, 1) << "private bit";
    EXPECT_EQ(all[3] & 3, 1) << "50/15 emphasis";
}

} // namespace
