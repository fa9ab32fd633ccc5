/*
 * Tests how TMPEGaudio finds an MPEG audio frame and what it then reports about it. The scan tests
 * place hand-made headers at known offsets in zero-filled buffers, because a candidate is accepted
 * when a second header stands one frame length behind it, and pass them to ScanBuffer, or to
 * ScanFile through a callback that logs its reads. One test fills FirstFrame by hand to reach the
 * bit-rate tables without a scan. The fixture tests write files to a temporary directory and go
 * through Load. The last two encode audio with lame or ffmpeg, compare the answers with ffprobe,
 * and skip themselves when the tools are missing.
 */
#include "MPEGaudio.h"
#include "support/Shell.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// Raw values of the two version bits. The value 1 is reserved, so it has no name here and
// HeaderValidityTest writes it as a number.
enum : uint8_t { V25 = 0, V2 = 2, V1 = 3 };
// The layer bits run backwards: the value is 4 minus the layer number, and 0 is reserved.
enum : uint8_t { L3 = 1, L2 = 2, L1 = 3 };
enum : uint8_t { Stereo = 0, Joint = 1, Dual = 2, Mono = 3 };

// The header fields a test may vary, as raw codes rather than units. The defaults describe MPEG 1
// Layer III at 128 kbps, 44100 Hz, stereo, unpadded, which makes a 417-byte frame. Cases fill it
// by position, so a field inserted in the middle would silently shift their values.
struct Hdr {
    uint8_t version = V1, layer = L3, bitRate = 9, sampleRate = 0;
    bool pad = false;
    uint8_t mode = Stereo, emphasis = 0;
    // Packs the fields into the four header bytes. The defaults give FF FB 90 00: FB is the three
    // remaining sync bits, version 3, layer code 1 and the set low bit that says no CRC follows;
    // 90 is bit-rate index 9 with sample-rate index 0. Padding would turn 90 into 92. The fields
    // are not masked, so a code too wide for its place spills into its neighbour.
    std::array<uint8_t, 4> Bytes() const {
        return {0xFF, static_cast<uint8_t>(0xE0 | version << 3 | layer << 1 | 1),
                static_cast<uint8_t>(bitRate << 4 | sampleRate << 2 | (pad ? 2 : 0)),
                static_cast<uint8_t>(mode << 6 | emphasis)};
    }
};

// Overwrites four bytes in place without a bounds check, so at + 4 must not exceed the buffer
// size.
void Put(Bytes& buf, size_t at, const Hdr& h) {
    auto b = h.Bytes();
    std::copy(b.begin(), b.end(), buf.begin() + static_cast<std::ptrdiff_t>(at));
}

// Stores v with the highest byte first, the order in which the Xing and VBRI counts are read. As
// with Put, the four bytes must already exist.
void PutBe32(Bytes& buf, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        buf[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A frame and the header one frame length later.
Bytes Pair(const Hdr& h, size_t at, size_t length, size_t size = TMPEGaudio::BlockSize) {
    // The zero fill matters: a zero byte can't begin a sync word, so the headers put in below are
    // the only candidates. at + length + 4 must fit in size.
    Bytes buf(size, 0);
    Put(buf, at, h);
    Put(buf, at + length, h);
    return buf;
}

// Moves the second header one byte to either side of the right place, so that a length formula
// that is off by one fails in both directions.
TEST(MpegScan, SecondHeaderMustStandExactlyOneFrameLengthLater) {
    struct Case {
        const char* what;
        Hdr h;
        size_t length;
    };
    const Case cases[] = {
        {"MPEG 1 L III 128k 44100", {V1, L3, 9, 0, false}, 417},
        {"MPEG 1 L III 128k 44100 padded", {V1, L3, 9, 0, true}, 418},
        {"MPEG 1 L II 384k 32000 padded", {V1, L2, 14, 2, true}, 1729},
        {"MPEG 1 L I 448k 32000 padded", {V1, L1, 14, 2, true}, 676},
        // Layer I counts four-byte slots, 4 x trunc(12 x bit rate / rate): at 44100, 22050
        // and 11025 Hz that differs from trunc(48 x bit rate / rate).
        {"MPEG 1 L I 32k 44100", {V1, L1, 1, 0, false}, 32},
        {"MPEG 1 L I 448k 44100 padded", {V1, L1, 14, 0, true}, 488},
        {"MPEG 2 L I 256k 22050", {V2, L1, 14, 0, false}, 556},
        {"MPEG 2.5 L I 256k 11025", {V25, L1, 14, 0, false}, 1112},
        {"MPEG 2 L III 64k 22050", {V2, L3, 8, 0, false}, 208},
        {"MPEG 2 L I 256k 16000", {V2, L1, 14, 2, false}, 768},
        {"MPEG 2 L II 160k 16000", {V2, L2, 14, 2, false}, 1440},
        {"MPEG 2.5 L III 8k 8000", {V25, L3, 1, 2, false}, 72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (long delta : {-1L, 0L, 1L}) {
            // For a delta of -1 the cast wraps to the largest size_t, and the unsigned addition
            // wraps back to length - 1, so the sum is right.
            Bytes buf = Pair(c.h, 0, c.length + static_cast<size_t>(delta));
            TMPEGaudio m;
            EXPECT_EQ(m.ScanBuffer(buf.data(), buf.size()), delta == 0) << delta;
        }
    }
}

TEST(MpegScan, HeaderValidityTest) {
    // Starts from the valid default header and changes one field, so a rejection can only come
    // from that field.
    auto edit = [](auto f) {
        Hdr h;
        f(h);
        return h;
    };
    struct Case {
        const char* what;
        Hdr h;
        bool valid;
    };
    const Case cases[] = {
        {"reserved version", edit([](Hdr& h) { h.version = 1; }), false},
        {"reserved layer", edit([](Hdr& h) { h.layer = 0; }), false},
        {"free format", edit([](Hdr& h) { h.bitRate = 0; }), false},
        {"bit-rate index 15", edit([](Hdr& h) { h.bitRate = 15; }), false},
        {"sample-rate index 3", edit([](Hdr& h) { h.sampleRate = 3; }), false},
        {"emphasis 2", edit([](Hdr& h) { h.emphasis = 2; }), false},
        {"emphasis 3", edit([](Hdr& h) { h.emphasis = 3; }), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 417 is the length for the default bit rate and sample rate. It is the true distance for
        // the two emphasis cases, so there the emphasis code alone decides the result.
        Bytes buf = Pair(c.h, 0, 417);
        TMPEGaudio m;
        EXPECT_EQ(m.ScanBuffer(buf.data(), buf.size()), c.valid);
    }
    // Sync bits: the top three bits of the second byte.
    Bytes buf = Pair(Hdr{}, 0, 417);
    // Clears the lowest of the three sync bits, turning FB into DB. Byte 418 is the second byte of
    // the header at 417; both headers are changed alike, so the pair still matches in everything
    // but its sync.
    buf[1] &= 0xDF;
    buf[418] &= 0xDF;
    TMPEGaudio m;
    EXPECT_FALSE(m.ScanBuffer(buf.data(), buf.size()));
}

TEST(MpegScan, LoneHeaderIsSkippedAndTheFirstConfirmedFrameWins) {
    Hdr lone; // 128k stereo, nothing 417 bytes later
    // Bit-rate index 5 is 64 kbps, and 144 x 64000 / 44100 = 208.9 gives the 208-byte distance
    // used below. Each of the three headers has its own channel mode, so the answer shows which
    // one was taken.
    Hdr first{V1, L3, 5, 0, false, Mono};
    Hdr later{V1, L3, 9, 0, false, Joint};
    Bytes buf(TMPEGaudio::BlockSize, 0);
    Put(buf, 0, lone);
    Put(buf, 5, first);
    Put(buf, 5 + 208, first);
    // A second valid pair further on. A scan that kept the last match, or preferred the higher
    // rate, would report 128 kbps and Joint Stereo.
    Put(buf, 900, later);
    Put(buf, 900 + 417, later);
    TMPEGaudio m;
    ASSERT_TRUE(m.ScanBuffer(buf.data(), buf.size()));
    EXPECT_EQ(m.BitRateKbps(), 64);
    EXPECT_EQ(m.ChannelModeText(), "Mono");
}

TEST(MpegScan, CandidatesEndAt1729AndTheSecondHeaderMustFitTheBuffer) {
    struct Case {
        const char* what;
        Hdr h;
        size_t at, length;
        bool found;
    };
    // The length is exact, 144 x 384000 / 32000 = 1728, and with padding it would be 1729.
    Hdr longFrame{V1, L2, 14, 2, false}; // 1728 bytes
    // Two separate limits are tried. At 1730 the second header would still fit, at 2147, so only
    // the limit on candidates rejects it. For the long frame the fit decides: from 1726 the second
    // header covers bytes 3454 to 3457, while from 1729 it would start at 3457 and run three bytes
    // over.
    const Case cases[] = {
        {"last candidate", Hdr{}, 1729, 417, true},
        {"one past the last candidate", Hdr{}, 1730, 417, false},
        {"second header ends on the last byte", longFrame, 1726, 1728, true},
        {"second header crosses the end", longFrame, 1729, 1728, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second header is written in full even beyond the scanned bytes.
        Bytes buf = Pair(c.h, c.at, c.length, TMPEGaudio::BlockSize + 8);
        TMPEGaudio m;
        // Passes BlockSize and not buf.size(), so the eight spare bytes lie outside the scan. A
        // scanner reading past its limit would find a complete header there and fail the last
        // case.
        EXPECT_EQ(m.ScanBuffer(buf.data(), TMPEGaudio::BlockSize), c.found);
    }
}

// A summary replaces the table rate with an average: bytes per frame, less the padding, times
// sample rate / 144, or / 72 for MPEG 2 Layer III. 417000 bytes in 1000 frames at 44100 Hz give
// 417 x 44100 / 144 = 127.7 kbps, so 128, where the header itself says 160.
TEST(MpegScan, VbrSummaryAndTheBitRateItGives) {
    struct Case {
        const char* what;
        Hdr h;
        size_t length;
        const char* id;
        size_t offset;
        uint32_t frames, bytes;
        bool found;
        uint16_t kbps;
    };
    Hdr mp1{V1, L3, 10, 0}; // 160k table rate, 522-byte frames
    Hdr mp1Mono{V1, L3, 10, 0, false, Mono};
    Hdr mp1Pad{V1, L3, 9, 0, true};
    Hdr mp1At48k{V1, L3, 9, 1}; // 384-byte frames
    Hdr mp2{V2, L3, 8, 0};      // 64k table rate, 208-byte frames
    Hdr mp2Mono{V2, L3, 8, 0, false, Mono};
    // Offsets count from the start of the frame header: 36 for MPEG 1 stereo, 21 for MPEG 1 mono
    // or MPEG 2 stereo, 13 for MPEG 2 mono. With a frame count of 0 the summary is found but no
    // average can be formed, so the table rate stays. In the padding case (420 - 1) x 44.1 / 144 =
    // 128.3, while 420 would give 128.6 and round to 129. In the rounding cases 771 / 2 / 3 =
    // 128.5 becomes 128 and 777 / 2 / 3 = 129.5 becomes 130.
    const Case cases[] = {
        {"Xing 1000 frames of 417 bytes", mp1, 522, "Xing", 36, 1000, 417000, true, 128},
        {"Xing without frames", mp1, 522, "Xing", 36, 0, 417000, true, 160},
        {"Info is not a summary", mp1, 522, "Info", 36, 1000, 417000, false, 160},
        {"MPEG 1 mono at 21", mp1Mono, 522, "Xing", 21, 1000, 417000, true, 128},
        {"MPEG 1 mono not at 36", mp1Mono, 522, "Xing", 36, 1000, 417000, false, 160},
        {"padding slot taken off the average", mp1Pad, 418, "Xing", 36, 1000, 420000, true, 128},
        {"128.5 rounds to even", mp1At48k, 384, "Xing", 36, 2, 771, true, 128},
        {"129.5 rounds to even", mp1At48k, 384, "Xing", 36, 2, 777, true, 130},
        {"MPEG 2 VBRI at 21", mp2, 208, "VBRI", 21, 1000, 104000, true, 32},
        {"MPEG 2 VBRI at 36 is not looked for", mp2, 208, "VBRI", 36, 1000, 104000, false, 64},
        {"MPEG 2 mono Xing at 13", mp2Mono, 208, "Xing", 13, 1000, 104000, true, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The frame starts at 100 so that offsets counted from the buffer instead of the frame
        // would miss the summary.
        Bytes buf = Pair(c.h, 100, c.length);
        std::memcpy(buf.data() + 100 + c.offset, c.id, 4);
        bool vbri = std::strcmp(c.id, "VBRI") == 0;
        // The two formats store the counts in opposite order: Xing has frames at 8 and bytes at
        // 12, VBRI has bytes at 10 and frames at 14.
        PutBe32(buf, 100 + c.offset + (vbri ? 14 : 8), c.frames);
        PutBe32(buf, 100 + c.offset + (vbri ? 10 : 12), c.bytes);
        TMPEGaudio m;
        ASSERT_TRUE(m.ScanBuffer(buf.data(), buf.size()));
        EXPECT_EQ(m.VbrSummary.Found, c.found);
        if (c.found) {
            EXPECT_EQ(m.VbrSummary.FrameCount, static_cast<int32_t>(c.frames));
            EXPECT_EQ(m.VbrSummary.ByteCount, static_cast<int32_t>(c.bytes));
        }
        // Checked in the not-found cases too, where the answer must fall back to the header's
        // table rate.
        EXPECT_EQ(m.BitRateKbps(), c.kbps);
    }
}

TEST(MpegScan, AnswersForEachVersionAndLayer) {
    struct Case {
        Hdr h;
        size_t length;
        const char *version, *layer, *mode;
        uint16_t kbps, hz;
    };
    // The lengths must be right for the pair to be confirmed at all. Layer II keeps the factor 144
    // in MPEG 2 (144 x 160000 / 16000 = 1440), while Layer III of MPEG 2.5 uses 72 (72 x 160000 /
    // 12000 = 960).
    const Case cases[] = {
        {{V1, L1, 14, 1}, 448, "MPEG 1", "Layer I", "Stereo", 448, 48000},
        {{V1, L2, 14, 2}, 1728, "MPEG 1", "Layer II", "Stereo", 384, 32000},
        {{V2, L1, 14, 1, false, Dual}, 512, "MPEG 2", "Layer I", "Dual Channel", 256, 24000},
        {{V2, L2, 14, 2, false, Joint}, 1440, "MPEG 2", "Layer II", "Joint Stereo", 160, 16000},
        {{V25, L3, 14, 1, false, Mono}, 960, "MPEG 2.5", "Layer III", "Mono", 160, 12000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.layer);
        Bytes buf = Pair(c.h, 0, c.length);
        TMPEGaudio m;
        ASSERT_TRUE(m.ScanBuffer(buf.data(), buf.size()));
        EXPECT_EQ(m.VersionText(), c.version);
        EXPECT_EQ(m.LayerText(), c.layer);
        EXPECT_EQ(m.ChannelModeText(), c.mode);
        EXPECT_EQ(m.BitRateKbps(), c.kbps);
        EXPECT_EQ(m.SampleRateHz(), c.hz);
    }
}

// Every entry of the bit-rate tables, as the ISO/IEC 11172-3 and 13818-3 documents give
// them for indices 1 to 14; 0 (free format) and 15 give 0.
TEST(MpegScan, EveryBitRateIndexOfEveryTable) {
    using Row = std::array<uint16_t, 14>;
    const Row mpeg1Layer1 = {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
    const Row mpeg1Layer2 = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    const Row mpeg1Layer3 = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    const Row lowLayer1 = {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
    const Row lowLayer23 = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    struct Case {
        uint8_t version, layer;
        // A reference to one of the rows above, which must therefore outlive the cases.
        const Row& kbps;
    };
    const Case cases[] = {
        {V1, L1, mpeg1Layer1}, {V1, L2, mpeg1Layer2}, {V1, L3, mpeg1Layer3},
        {V2, L1, lowLayer1},   {V2, L2, lowLayer23},  {V2, L3, lowLayer23},
        {V25, L1, lowLayer1},  {V25, L2, lowLayer23}, {V25, L3, lowLayer23},
    };
    for (const auto& c : cases) {
        for (uint16_t index = 0; index <= 15; ++index) {
            // A new object for each index has no VBR summary, so BitRateKbps has to answer from
            // the table. Setting the fields directly also reaches indices 0 and 15, which a scan
            // would reject.
            TMPEGaudio m;
            m.FirstFrame.Found = true;
            m.FirstFrame.VersionBits = c.version;
            m.FirstFrame.LayerBits = c.layer;
            m.FirstFrame.BitRateCode = index;
            // The row holds indices 1 to 14 at positions 0 to 13; the test for 0 and 15 comes
            // first and keeps the subscript in range.
            const uint16_t want = index == 0 || index == 15 ? 0 : c.kbps[index - 1u];
            EXPECT_EQ(m.BitRateKbps(), want) << m.VersionText() << " " << m.LayerText()
                                             << ", index " << index;
        }
    }
}

// The state expected when no frame was found. FileSizeBytes is part of it, so a readable file
// without frames reports size 0 as well.
void ExpectCleared(const TMPEGaudio& m) {
    EXPECT_FALSE(m.FirstFrame.Found);
    EXPECT_EQ(m.VersionText(), "MPEG ?");
    EXPECT_EQ(m.LayerText(), "Layer ?");
    EXPECT_EQ(m.ChannelModeText(), "Unknown");
    EXPECT_EQ(m.BitRateKbps(), 0);
    EXPECT_EQ(m.SampleRateHz(), 0);
    EXPECT_EQ(m.FileSizeBytes, 0);
    EXPECT_FALSE(m.VbrSummary.Found);
}

TEST(MpegScan, ReadsAtMostTwoBlocksAndTheSecondFromTheMiddle) {
    struct Case {
        const char* what;
        size_t size, tag;
        std::vector<std::pair<size_t, Hdr>> headers;
        std::vector<uint64_t> reads;
        const char* mode; // nullptr: nothing found
    };
    Hdr mono{V1, L3, 9, 0, false, Mono};
    Hdr joint{V1, L3, 9, 0, false, Joint};
    // The second read starts at (size - tag) / 2: with 100000 and 10000 that is 45000, and the
    // mono pair at 55000 catches a middle counted from the tag's end. In the 3300-byte case the
    // frame at 1800 lies beyond the last candidate, and a second read at 1650 would have found it.
    // In the 4000-byte case file offset 3700 lands at 1700 in the buffer, and 1700 + 417 = 2117.
    const Case cases[] = {
        {"frame in the first block", 100000, 0, {{100, Hdr{}}, {517, Hdr{}}}, {0}, "Stereo"},
        {"scan starts after the tag",
         100000,
         10000,
         {{5000, mono}, {5417, mono}, {10100, joint}, {10517, joint}},
         {10000},
         "Joint Stereo"},
        {"middle counted from the start of the file",
         100000,
         10000,
         {{45000, joint}, {45417, joint}, {55000, mono}, {55417, mono}},
         {10000, 45000},
         "Joint Stereo"},
        {"no second read after a short first one",
         3300,
         0,
         {{1800, Hdr{}}, {2217, Hdr{}}},
         {0},
         nullptr},
        // The second read fills only 2000 bytes; the frame it brings is confirmed by a
        // header that the first read left at buffer offset 2117.
        {"second read keeps the first read's bytes",
         4000,
         0,
         {{2117, Hdr{}}, {3700, mono}},
         {0, 2000},
         "Mono"},
        {"nothing found", 100000, 0, {}, {0, 50000}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file(c.size, 0);
        for (const auto& [at, h] : c.headers)
            Put(file, at, h);
        std::vector<uint64_t> reads;
        // Stands in for the file: logs each offset, then copies what is there. It returns the
        // number of bytes copied, short near the end and 0 beyond it, and leaves the rest of dst
        // untouched, which the case that relies on older bytes needs.
        auto read = [&](uint64_t at, uint8_t* dst, size_t n) -> size_t {
            EXPECT_LE(n, TMPEGaudio::BlockSize);
            reads.push_back(at);
            if (at >= file.size()) return 0;
            n = std::min<size_t>(n, file.size() - at);
            std::memcpy(dst, file.data() + at, n);
            return n;
        };
        TMPEGaudio m;
        m.ScanFile(read, static_cast<int64_t>(c.size), static_cast<int64_t>(c.tag));
        // Compares the offsets, their order and their number, so an extra read fails even if the
        // right frame was found.
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(m.FirstFrame.Found, c.mode != nullptr);
        if (c.mode) {
            EXPECT_EQ(m.ChannelModeText(), c.mode);
        }
    }
}

// GoogleTest builds a new fixture for each test, so each one gets its own TempDir and file names
// can't clash between tests.
class MpegFiles : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return dir_ / name; }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        return dir_.Write(name, bytes);
    }
    test_support::TempDir dir_{"mpeg_test"};
};

TEST_F(MpegFiles, ShortFilesAndFilesWithoutFramesGiveTheClearedAnswers) {
    // A pair of frames in a file shorter than 128 bytes is never looked at.
    Hdr tiny{V25, L3, 1, 2};
    // The second header ends at byte 76, well inside the 127 bytes, so only the file's length can
    // be the reason for the refusal.
    Bytes small = Pair(tiny, 0, 72, 127);
    TMPEGaudio m;
    EXPECT_FALSE(m.Load(Write("short.mp3", small)));
    ExpectCleared(m);

    // The same object is loaded again on purpose: this success leaves a frame and a size behind,
    // which the next load has to clear.
    ASSERT_TRUE(m.Load(Write("frames.mp3", Pair(Hdr{}, 0, 417, 5000))));
    EXPECT_EQ(m.FileSizeBytes, 5000);
    // Load succeeds because the file could be read; finding no frame is not a failure. Bytes of FF
    // do carry the sync bits, but they also give bit-rate index 15, which is invalid.
    EXPECT_TRUE(m.Load(Write("noise.mp3", Bytes(5000, 0xFF))));
    ExpectCleared(m);

    EXPECT_FALSE(m.Load(Path("missing.mp3")));
    ExpectCleared(m);
}

TEST_F(MpegFiles, ScanStartsAfterAnId3v2Tag) {
    // A 10 000-byte ID3v2.3 tag of padding only, with a decoy frame pair inside it.
    Bytes file(20000, 0);
    // Synchsafe bytes carry seven bits each: 0x4E x 128 + 6 = 78 x 128 + 6 = 9990. The ten header
    // bytes are not counted in it, so the tag ends at 10000, where the stereo pair starts.
    const uint8_t header[10] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0x4E, 0x06}; // 9990, synchsafe
    std::copy(std::begin(header), std::end(header), file.begin());
    Hdr mono{V1, L3, 9, 0, false, Mono};
    Put(file, 5000, mono);
    Put(file, 5417, mono);
    Put(file, 10000, Hdr{});
    Put(file, 10417, Hdr{});
    TMPEGaudio m;
    ASSERT_TRUE(m.Load(Write("tagged.mp3", file)));
    EXPECT_EQ(m.Id3v2Tag->TotalSize, 10000);
    EXPECT_EQ(m.ChannelModeText(), "Stereo");
}

// --- The lame tool's files, checked against what ffprobe reports for them.

using test_support::Output;

// Two seconds of a sweep with some noise, so that VBR frames differ in size.
void WriteWav(const std::string& path, uint32_t rate, uint16_t channels) {
    uint32_t frames = rate * 2;
    Bytes pcm;
    uint32_t noise = 1;
    for (uint32_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        double v = 0.4 * std::sin(2 * std::numbers::pi * (200 + 1500 * t) * t);
        for (uint16_t c = 0; c < channels; ++c) {
            noise = noise * 1103515245 + 12345;
            double s = (c ? -v : v) + 0.05 * ((noise >> 16) % 2001 - 1000) / 1000.0;
            auto x = static_cast<int16_t>(s * 32767);
            // WAV samples are stored low byte first; the cast to unsigned below keeps the shift
            // free of sign bits.
            pcm.push_back(static_cast<uint8_t>(x));
            pcm.push_back(static_cast<uint8_t>(static_cast<uint16_t>(x) >> 8));
        }
    }
    auto le32 = [](Bytes& b, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto le16 = [](Bytes& b, uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    Bytes w = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own eight bytes: 4 for WAVE, 24 for the format chunk and 8 for
    // the data chunk's header make 36, plus the samples.
    le32(w, 36 + static_cast<uint32_t>(pcm.size()));
    for (char ch : std::string("WAVEfmt "))
        w.push_back(static_cast<uint8_t>(ch));
    // The format chunk has 16 bytes: format 1 (PCM), channels, sample rate, bytes per second,
    // bytes per sample frame and bits per sample. At 44100 Hz stereo that is 176400 bytes per
    // second and 4 per frame.
    le32(w, 16);
    le16(w, 1);
    le16(w, channels);
    le32(w, rate);
    le32(w, rate * channels * 2);
    le16(w, static_cast<uint16_t>(channels * 2));
    le16(w, 16);
    for (char ch : std::string("data"))
        w.push_back(static_cast<uint8_t>(ch));
    le32(w, static_cast<uint32_t>(pcm.size()));
    w.insert(w.end(), pcm.begin(), pcm.end());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before an encoder opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(w.data()), static_cast<std::streamsize>(w.size()));
}

// Turns ffprobe's key=value lines into a map and ignores lines without an equals sign. If ffprobe
// prints nothing the map is empty, so callers assert codec_name before converting the numeric
// fields.
std::map<std::string, std::string> Probe(const std::string& path) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(Output("ffprobe -v error -select_streams a:0 -show_entries "
                                    "stream=codec_name,sample_rate,channels,bit_rate "
                                    "-of default=noprint_wrappers=1 '" +
                                    path + "'"));
    for (std::string line; std::getline(lines, line);) {
        auto eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

// The three versions have separate sample rates, so the rate alone settles the version. The
// default is meant for 8000, 11025 and 12000 Hz, but takes any other value too.
const char* VersionOfRate(int hz) {
    switch (hz) {
    case 44100:
    case 48000:
    case 32000:
        return "MPEG 1";
    case 22050:
    case 24000:
    case 16000:
        return "MPEG 2";
    default:
        return "MPEG 2.5";
    }
}

// The average bit rate of the file's Xing summary, read straight from the file: the
// frame count and byte count at 8 and 12 past "Xing", less the first frame's padding.
long XingAverageKbps(const Bytes& file, size_t frameAt, double hz) {
    // The search below stops at xing + 4, which leaves out the string's closing zero.
    const char xing[] = "Xing";
    auto it = std::search(file.begin() + static_cast<std::ptrdiff_t>(frameAt), file.end(), xing,
                          xing + 4);
    // No bit rate equals -1, so the caller's comparison fails when the summary is missing.
    if (it == file.end()) return -1;
    auto be32 = [&](std::ptrdiff_t at) {
        auto p = it + at;
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    };
    bool mpeg1 = ((file[frameAt + 1] >> 3) & 3) == 3;
    int padding = (file[frameAt + 2] >> 1) & 1;
    double frameBytes = static_cast<double>(be32(12)) / be32(8);
    // 144 and 72 are the samples of a Layer III frame, 1152 or 576, divided by eight bits, so this
    // holds for Layer III only. lrint rounds halves to even in the default rounding mode, as the
    // scanner is expected to do.
    return std::lrint((frameBytes - padding) * hz / (mpeg1 ? 144 : 72) / 1000);
}

TEST_F(MpegFiles, LameFilesGiveWhatFfprobeReports) {
    if (std::system("command -v lame >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "lame and ffprobe are needed";
    struct Case {
        uint32_t rate;
        uint16_t channels;
        std::string args;
        const char* mode; // for two channels: what lame was asked for
        bool vbr;
    };
    // The cases cover nine sample rates across the three versions, constant and variable rates,
    // and files with an ID3v2 tag in front of the first frame.
    const Case cases[] = {
        {44100, 2, "-b 128 -m s", "Stereo", false},
        {48000, 2, "-b 320 -m j", "Joint Stereo", false},
        {32000, 2, "-b 96 -m d", "Dual Channel", false},
        {44100, 1, "-b 64 -m m", "Mono", false},
        {22050, 2, "-b 64 -m j", "Joint Stereo", false},
        {24000, 2, "-b 160 -m s --pad-id3v2-size 5000 --tt Title", "Stereo", false},
        {16000, 1, "-b 32 -m m", "Mono", false},
        {11025, 1, "-b 24 -m m", "Mono", false},
        {8000, 2, "-b 16 -m s", "Stereo", false},
        {12000, 2, "-b 64 -m d", "Dual Channel", false},
        {44100, 2, "-V 2 -m j", "Joint Stereo", true},
        {48000, 1, "-V 0 -m m", "Mono", true},
        {22050, 1, "-V 5 -m m", "Mono", true},
        {11025, 2, "-V 7 -m s --add-id3v2 --tt Title", "Stereo", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string base = Path("f" + std::to_string(n++));
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + c.args);
        WriteWav(base + ".wav", c.rate, c.channels);
        char resample[32];
        // lame takes the rate in kHz, so 22050 becomes 22.05. Naming it keeps lame from choosing a
        // lower output rate by itself at small bit rates.
        std::snprintf(resample, sizeof resample, "%g", c.rate / 1000.0);
        std::string cmd = "lame --silent --resample " + std::string(resample) + " " + c.args +
                          " '" + base + ".wav' '" + base + ".mp3'";
        // ASSERT leaves the whole test, so one failed encoding also ends the cases after it.
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        auto probe = Probe(base + ".mp3");
        ASSERT_EQ(probe["codec_name"], "mp3");
        int hz = std::stoi(probe["sample_rate"]);
        long bps = std::stol(probe["bit_rate"]);

        TMPEGaudio m;
        ASSERT_TRUE(m.Load(base + ".mp3"));
        ASSERT_TRUE(m.FirstFrame.Found);
        EXPECT_EQ(m.LayerText(), "Layer III");
        EXPECT_EQ(m.SampleRateHz(), hz);
        EXPECT_EQ(m.VersionText(), VersionOfRate(hz));
        EXPECT_EQ(m.ChannelModeText(), probe["channels"] == "1" ? "Mono" : c.mode);
        EXPECT_EQ(m.FileSizeBytes, static_cast<int32_t>(fs::file_size(base + ".mp3")));
        // In constant-rate files lame marks its own block with Info, which must not count as a
        // summary.
        EXPECT_EQ(m.VbrSummary.Found, c.vbr);
        if (c.vbr) {
            // The Xing average, which may differ from ffprobe's rounding by one.
            std::ifstream in(base + ".mp3", std::ios::binary);
            Bytes file((std::istreambuf_iterator<char>(in)), {});
            // Starts behind the tag and steps over any padding to the first FF, taken as the start
            // of the frame header.
            size_t frameAt = static_cast<size_t>(m.Id3v2Tag->TotalSize);
            while (frameAt < file.size() && file[frameAt] != 0xFF)
                ++frameAt;
            EXPECT_EQ(m.BitRateKbps(), XingAverageKbps(file, frameAt, hz));
            EXPECT_NEAR(m.BitRateKbps() * 1000.0, static_cast<double>(bps), 1000.0);
        } else {
            // At a constant rate the header's table value is the file's rate, so no tolerance is
            // needed.
            EXPECT_EQ(m.BitRateKbps() * 1000L, bps);
        }
    }
}

// Layer II files of MPEG 1 and MPEG 2 (low sampling rates), made by ffmpeg's encoder.
TEST_F(MpegFiles, LayerTwoFilesGiveWhatFfprobeReports) {
    if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    const struct {
        int rate, kbps;
        const char* version;
    } cases[] = {{44100, 192, "MPEG 1"},
                 {22050, 64, "MPEG 2"},
                 {24000, 160, "MPEG 2"},
                 {16000, 32, "MPEG 2"}};
    for (const auto& c : cases) {
        std::string path = Path("l2-" + std::to_string(c.rate) + ".mp3");
        SCOPED_TRACE(path);
        // -f mp2 sets the output format, since the file name ends in .mp3 and ffmpeg would
        // otherwise go by that.
        std::string cmd = "ffmpeg -v error -f lavfi -i sine=frequency=440:duration=2 -ar " +
                          std::to_string(c.rate) + " -c:a mp2 -b:a " + std::to_string(c.kbps) +
                          "k -f mp2 -y '" + path + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        auto probe = Probe(path);
        ASSERT_EQ(probe["codec_name"], "mp2");
        TMPEGaudio m;
        ASSERT_TRUE(m.Load(path));
        ASSERT_TRUE(m.FirstFrame.Found);
        EXPECT_EQ(m.LayerText(), "Layer II");
        EXPECT_EQ(m.VersionText(), c.version);
        EXPECT_EQ(m.SampleRateHz(), std::stoi(probe["sample_rate"]));
        // The encoder writes a constant rate, so the first header's value must match ffprobe
        // exactly.
        EXPECT_EQ(m.BitRateKbps() * 1000L, std::stol(probe["bit_rate"]));
    }
}

} // namespace
