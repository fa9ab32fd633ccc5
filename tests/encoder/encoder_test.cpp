/*
 * Encodes in-memory WAV images to MP3 files through TLameKSM and checks the result from several
 * sides: the chunks fed and the progress raised after them, the bits of the first frame header,
 * and what ffprobe and the lame program read back. A test that encodes sets the object's fields,
 * calls EncodeFile with a progress variable that starts at 100, and then inspects that variable
 * and the output folder. The ProcessMessages callback is the window into a running encoding, since
 * it sees the input position and the progress between chunks. The Failures fixture puts an
 * existing file at the output path, so its tests can also show what a failed encoding leaves
 * behind.
 */
#include "EncoderFixture.h"
#include "LameKSM.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace encoder_test;

// Size of the header WavImage writes: 12 bytes of RIFF and WAVE, 8 + 18 for the format chunk and 8
// before the samples. Subtracted from the stream position, it leaves the sample bytes read so far.
constexpr size_t Header = 46;

// A stereo chunk is 4608 bytes: 1152 frames of two 16-bit samples. Mono is fed 1152 bytes at a
// time, which is 576 samples. The last chunk takes whatever remains, even an odd number of bytes.
TEST(LameKSM, FeedsChunksOfTheLibrarysSizeAndRaisesProgress) {
    struct Case {
        const char* what;
        TLameMode mode;
        uint16_t channels;
        size_t bytes;
        std::vector<size_t> fed; // bytes done after each chunk
        // Percent done after each chunk, cut to a whole number: 4608 of 13824 bytes is 33.3 and
        // gives 33, 9216 of them is 66.7 and gives 66.
        std::vector<uint16_t> progress;
    } cases[] = {
        {"stereo, three chunks", STEREO, 2, 3 * 4608, {4608, 9216, 13824}, {33, 66, 100}},
        {"stereo, one chunk", STEREO, 2, 4608, {4608}, {100}},
        {"joint stereo uses the stereo size", JSTEREO, 2, 4608 + 100, {4608, 4708}, {97, 100}},
        {"odd remainder", STEREO, 2, 2 * 4608 + 3, {4608, 9216, 9219}, {49, 99, 100}},
        {"mono: half-frame chunks", MONO, 1, 2 * 1152 + 500, {1152, 2304, 2804}, {41, 82, 100}},
        {"empty input", STEREO, 2, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder dir;
        TLameKSM enc;
        enc.Mode = c.mode;
        // WavImage leaves the position at the end of the data, so a first entry of 4608 in `fed`
        // also shows that EncodeFile finds the samples by itself. The sample values play no part
        // here, just their number.
        auto input = WavImage(c.channels, 44100, std::vector<uint8_t>(c.bytes, 0x11));
        uint16_t progress = 100;
        std::vector<size_t> fed;
        std::vector<uint16_t> seen;
        // The callback reads both variables by reference, so it records their state at the moment
        // of the call. One entry per chunk is expected, with the progress already raised for that
        // chunk.
        enc.ProcessMessages = [&] {
            fed.push_back(input.Position - Header);
            seen.push_back(progress);
        };
        enc.EncodeFile(dir / "out.mp3", input, progress);
        EXPECT_EQ(fed, c.fed);
        EXPECT_EQ(seen, c.progress);
        EXPECT_EQ(progress, 100) << "untouched when there is nothing to feed";
        EXPECT_TRUE(fs::exists(dir / "out.mp3"));
        // A second name in the folder would be a temporary file left behind.
        EXPECT_EQ(dir.Names().size(), 1u);
    }
}

// Fields of a four-byte MPEG audio frame header, kept as the raw codes found in the bits and not
// as decoded values: a bitrateIndex of 9 stands for 128 kbit/s in MPEG-1 Layer III.
struct FrameHeader {
    int version, layer, bitrateIndex, rateIndex, privateBit, mode, copyright, original, emphasis;
    // True when a checksum follows the header. The bit in the stream is inverted: 0 means
    // protected.
    bool crc;
};

// Finds the first frame by its sync pattern, eleven set bits: a byte of 0xFF followed by one whose
// top three bits are set. Bytes before it are skipped.
FrameHeader FirstFrame(const std::string& mp3) {
    size_t at = 0;
    while (at + 4 <= mp3.size() &&
           !(uint8_t(mp3[at]) == 0xFF && (uint8_t(mp3[at + 1]) & 0xE0) == 0xE0))
        ++at;
    EXPECT_LE(at + 4, mp3.size());
    // The cast keeps bytes above 0x7F from turning negative where char is signed, which would
    // spoil the shifts below.
    auto b = [&](size_t i) { return static_cast<uint8_t>(mp3[at + i]); };
    // Shifts bind tighter than the masks, so each term moves its bits down and then cuts them out.
    // A second byte of 0xFB, 11111011 in binary, gives version 3, layer 1 and no checksum. The
    // values must stay in the order FrameHeader declares its fields.
    return {b(1) >> 3 & 3, b(1) >> 1 & 3, b(2) >> 4,     b(2) >> 2 & 3, b(2) & 1,
            b(3) >> 6,     b(3) >> 3 & 1, b(3) >> 2 & 1, b(3) & 3,      (b(1) & 1) == 0};
}

TEST(LameKSM, EveryPropertyReachesTheFrameHeaders) {
    struct Case {
        TLameMode mode;
        uint32_t bitrate;
        LameBool crc, copyright, original;
        // Position of the bit rate in the MPEG-1 Layer III table: 96 is entry 7, 128 is 9, 256 is
        // 13 and 320 is 14.
        int bitrateIndex;
    } cases[] = {
        {STEREO, 128, LameTrue, LameFalse, LameFalse, 9},
        {JSTEREO, 256, LameFalse, LameTrue, LameTrue, 13},
        {DUALCHANNEL, 320, LameTrue, LameTrue, LameFalse, 14},
        {MONO, 96, LameFalse, LameFalse, LameTrue, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        Folder dir;
        TLameKSM enc;
        enc.Mode = c.mode;
        enc.Bitrate = c.bitrate;
        enc.CRC = c.crc;
        enc.Copyright = c.copyright;
        enc.Original = c.original;
        enc.SampleRate = 48000;
        // The channel count in the WAV image has to agree with the mode: one for mono, two for the
        // other three modes.
        uint16_t channels = c.mode == MONO ? 1 : 2;
        auto input = WavImage(channels, 48000, Tone(channels, 48000, 48000 / 2));
        uint16_t progress = 100;
        enc.EncodeFile(dir / "out.mp3", input, progress);
        FrameHeader h = FirstFrame(ReadAll(dir / "out.mp3"));
        EXPECT_EQ(h.version, 3) << "MPEG-1";
        EXPECT_EQ(h.layer, 1) << "Layer III";
        EXPECT_EQ(h.bitrateIndex, c.bitrateIndex);
        EXPECT_EQ(h.rateIndex, 1) << "48 kHz";
        // The mode values are expected to equal the two-bit code of the header: 0 stereo, 1 joint
        // stereo, 2 dual channel, 3 mono.
        EXPECT_EQ(h.mode, static_cast<int>(c.mode));
        EXPECT_EQ(h.crc, c.crc != 0);
        EXPECT_EQ(h.copyright, c.copyright ? 1 : 0);
        EXPECT_EQ(h.original, c.original ? 1 : 0);
        EXPECT_EQ(h.privateBit, 0);
        EXPECT_EQ(h.emphasis, 0);
    }
}

// Decodes the MP3 with the lame program and works out the frames per channel from the size of the
// WAV it writes, less a 44-byte header. For stereo, 176444 bytes give (176444 - 44) / 4 = 44100. A
// missing or short WAV gives 0, which fails the callers' lower bound. The paths go into single
// quotes, so they must not contain one.
size_t DecodedFrames(const std::string& mp3, const std::string& wav) {
    Output("lame --quiet --decode '" + mp3 + "' '" + wav + "' 2>&1");
    std::string w = ReadAll(wav);
    if (w.size() < 44) return 0;
    uint32_t channels = uint8_t(w[22]);
    return (w.size() - 44) / (2 * channels);
}

TEST(LameKSM, OthersReadBackTheAskedStream) {
    Folder dir;
    TLameKSM enc;
    // Mode and sample rate are not set, so the plain stereo and 44100 Hz checked below are what a
    // new object encodes with.
    enc.Bitrate = 256;
    const size_t frames = 44100 * 3;
    auto input = WavImage(2, 44100, Tone(2, 44100, frames));
    uint16_t progress = 100;
    enc.EncodeFile(dir / "song.mp3", input, progress);

    std::string probe =
        Output("ffprobe -v error -show_entries stream=sample_rate,channels,bit_rate "
               "-of default=nw=1 '" +
               dir / "song.mp3" + "'");
    EXPECT_NE(probe.find("sample_rate=44100"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
    EXPECT_NE(probe.find("bit_rate=256000"), std::string::npos) << probe;
    EXPECT_EQ(FirstFrame(ReadAll(dir / "song.mp3")).mode, 0) << "plain stereo";

    size_t decoded = DecodedFrames(dir / "song.mp3", dir / "back.wav");
    // The decoded length may be off by one MPEG-1 frame of 1152 samples either way. The slack is
    // added on one side because a difference of these unsigned sizes could wrap.
    EXPECT_GE(decoded + 1152, frames);
    EXPECT_LE(decoded, frames + 1152);
}

// SetEnableVBR has to carry WriteVBRHeader along in both directions, and Assign has to copy the
// pair.
TEST(LameKSM, EnableVbrSwitchesTheHeaderWithIt) {
    TLameKSM enc;
    enc.SetEnableVBR(LameTrue);
    EXPECT_EQ(enc.EnableVBR(), LameTrue);
    EXPECT_EQ(enc.WriteVBRHeader, LameTrue);
    TLameKSM copy;
    copy.Assign(enc);
    EXPECT_EQ(copy.EnableVBR(), LameTrue);
    EXPECT_EQ(copy.WriteVBRHeader, LameTrue);
    enc.SetEnableVBR(LameFalse);
    EXPECT_EQ(enc.EnableVBR(), LameFalse);
    EXPECT_EQ(enc.WriteVBRHeader, LameFalse);
}

// The summary frame is filled in, so players know the length of a VBR file.
TEST(LameKSM, VbrFileCarriesItsSummaryFrame) {
    Folder dir;
    TLameKSM enc;
    enc.SetEnableVBR(LameTrue);
    enc.Bitrate = 96;
    enc.MaxBitrate = 256;
    const size_t frames = 44100 * 2;
    auto input = WavImage(2, 44100, Tone(2, 44100, frames));
    uint16_t progress = 100;
    enc.EncodeFile(dir / "vbr.mp3", input, progress);
    std::string mp3 = ReadAll(dir / "vbr.mp3");
    size_t tag = mp3.find("Xing");
    ASSERT_NE(tag, std::string::npos);
    // In an MPEG-1 stereo frame the tag follows 4 bytes of header and 32 of side information, so
    // it belongs near offset 36. A later match would not be the summary of the first frame.
    EXPECT_LT(tag, 64u);
    // The frame count after the flags is no longer the placeholder.
    uint32_t count = uint8_t(mp3[tag + 8]) << 24 | uint8_t(mp3[tag + 9]) << 16 |
                     uint8_t(mp3[tag + 10]) << 8 | uint8_t(mp3[tag + 11]);
    // 88200 / 1152 is 76 in whole numbers, so counts from 76 to 79 pass. The slack leaves room for
    // a partly filled last frame and the samples an encoder adds around the sound.
    EXPECT_GE(count, frames / 1152);
    EXPECT_LE(count, frames / 1152 + 3);
    size_t decoded = DecodedFrames(dir / "vbr.mp3", dir / "back.wav");
    EXPECT_GE(decoded + 1152, frames);
    EXPECT_LE(decoded, frames + 1152);
}

// Encodings on several threads at once share nothing: each file is byte for byte the one
// the same encoding makes alone, whatever its settings.
TEST(LameKSM, EncodingsAtOnceEachMakeTheFileTheyMakeAlone) {
    struct Setting {
        TLameMode mode;
        uint32_t rate, bitrate, maxBitrate;
        bool vbr;
    } const settings[] = {
        {STEREO, 44100, 128, 320, false}, {JSTEREO, 48000, 256, 320, false},
        {MONO, 22050, 64, 160, false},    {STEREO, 44100, 96, 256, true},
        {JSTEREO, 32000, 160, 320, true}, {MONO, 44100, 320, 320, false},
    };
    constexpr size_t Count = std::size(settings);
    Folder dir;
    // Each call builds its own encoder, input and progress variable. The calls have in common just
    // the settings, which are const, and the folder, where each writes a path of its own.
    auto encode = [&](size_t i, const std::string& path) {
        const Setting& c = settings[i];
        TLameKSM enc;
        enc.Mode = c.mode;
        enc.SampleRate = c.rate;
        enc.Bitrate = c.bitrate;
        enc.MaxBitrate = c.maxBitrate;
        enc.SetEnableVBR(c.vbr ? LameTrue : LameFalse);
        const uint16_t channels = c.mode == MONO ? 1 : 2;
        // Two seconds of sound plus 777 frames for each step of the index, so the settings also
        // differ in length: setting 2 gets 44100 + 1554 = 45654 frames.
        auto input = WavImage(channels, c.rate, Tone(channels, c.rate, c.rate * 2 + i * 777));
        uint16_t progress = 100;
        enc.EncodeFile(path, input, progress);
    };
    std::vector<std::string> alone(Count);
    for (size_t i = 0; i < Count; ++i) {
        encode(i, dir / ("alone" + std::to_string(i) + ".mp3"));
        alone[i] = ReadAll(dir / ("alone" + std::to_string(i) + ".mp3"));
        // Without this, two empty or failed outputs would compare equal further down.
        ASSERT_GT(alone[i].size(), 1000u) << i;
    }
    for (int round = 0; round < 2; ++round) {
        std::atomic<size_t> ready = 0;
        std::vector<std::thread> threads;
        for (size_t i = 0; i < Count; ++i)
            threads.emplace_back([&, i] {
                // A simple barrier: each thread counts itself in and yields until all have
                // arrived, so that the encodings really overlap. The index is captured by value
                // because the loop variable moves on while the threads run.
                ++ready;
                while (ready < Count) // all start together
                    std::this_thread::yield();
                encode(i, dir / ("together" + std::to_string(i) + ".mp3"));
            });
        // Joining comes first: the files are complete only then, and destroying a thread that is
        // still joinable would end the program.
        for (auto& t : threads)
            t.join();
        for (size_t i = 0; i < Count; ++i)
            EXPECT_TRUE(ReadAll(dir / ("together" + std::to_string(i) + ".mp3")) == alone[i])
                << "setting " << i << ", round " << round;
    }
}

// Starts each test with a file of known contents and mode at the output path. The encoder and the
// progress variable are members, so a test with several cases shares them and has to reset what it
// checks.
class Failures : public testing::Test {
  protected:
    void SetUp() override {
        WriteAll(dir / "old.mp3", "the user's old file");
        ::chmod((dir / "old.mp3").c_str(), 0640);
    }
    // Checks the contents and the whole folder listing, so both a damaged old file and a stray
    // extra one are noticed.
    void ExpectOldFileKept() {
        EXPECT_EQ(ReadAll(dir / "old.mp3"), "the user's old file");
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.mp3"}) << "no temporary file left";
    }
    Folder dir;
    TLameKSM enc;
    uint16_t progress = 100;
};

// The refusal has to come before any chunk is fed, hence no callback and a progress still at its
// starting value.
TEST_F(Failures, RefusedSettingsEncodeNothing) {
    enc.SampleRate = 0; // what an invalid WAV file leaves
    auto input = WavImage(2, 0, Tone(2, 44100, 4096));
    int chunks = 0;
    enc.ProcessMessages = [&] { ++chunks; };
    try {
        enc.EncodeFile(dir / "old.mp3", input, progress);
        FAIL() << "no error";
    } catch (const ELameError& e) {
        EXPECT_STREQ(e.what(), "beInitStream failed 2");
        EXPECT_EQ(e.Code, 2);
    }
    EXPECT_EQ(chunks, 0);
    EXPECT_EQ(progress, 100);
    ExpectOldFileKept();
}

TEST_F(Failures, AFailedWriteKeepsTheOldFile) {
    auto input = WavImage(2, 44100, Tone(2, 44100, 44100 * 2));
    // The disk takes 16 KiB, then refuses.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error the encoder can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, so the old value can be set again without privileges. Two
    // seconds of tone pass 16384 bytes at bit rates above about 66 kbit/s, so the failure falls in
    // the middle of the encoding.
    small.rlim_cur = 16384;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    try {
        enc.EncodeFile(dir / "old.mp3", input, progress);
    } catch (const ELameError& e) {
        error = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The limit and the signal handling belong to the whole process, so both are put back before
    // the checks and the tests that follow.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(error, "Write Error");
    EXPECT_GT(progress, 0);
    EXPECT_LT(progress, 100) << "the last completed chunk's value";
    ExpectOldFileKept();
}

TEST_F(Failures, InputWithoutSamplesIsAReadError) {
    halvicor::MemoryStream input;
    // A RIFF header with neither a format nor a data chunk.
    input.Data = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    EXPECT_THROW(enc.EncodeFile(dir / "old.mp3", input, progress), ELameError);
    ExpectOldFileKept();
}

// Samples handed on from memory, up to `ends` bytes of the `length` it claims; past that
// it gives nothing more, or throws.
class CutSource : public IEncoderSource {
  public:
    // `ends` must not exceed the size of `samples`, since Read copies up to that offset.
    CutSource(std::vector<uint8_t> samples, uint64_t ends, bool throws)
        : samples_(std::move(samples)), ends_(ends), throws_(throws) {}
    bool Length(uint64_t& bytes) override {
        bytes = samples_.size();
        return !samples_.empty();
    }
    size_t Read(void* dst, size_t n) override {
        // A request that would cross `ends_` either throws before anything is copied or is cut to
        // the rest. `at_` thus stays at or below `ends_`, and the subtraction cannot wrap.
        if (at_ + n > ends_) {
            if (throws_) throw std::runtime_error("Cannot read: the disk went away");
            n = static_cast<size_t>(ends_ - at_);
        }
        std::memcpy(dst, samples_.data() + at_, n);
        at_ += n;
        return n;
    }

  private:
    std::vector<uint8_t> samples_;
    uint64_t ends_, at_ = 0;
    bool throws_;
};

TEST_F(Failures, ASourceThatEndsEarlyOrFailsLeavesTheOldFile) {
    const std::vector<uint8_t> tone = Tone(2, 44100, 44100);
    const struct {
        const char* what;
        std::vector<uint8_t> samples;
        uint64_t ends;
        bool throws;
        const char* error;
        bool lameError;
    } cases[] = {
        {"no samples", {}, 0, false, "Read Error", true},
        {"ends before its length", tone, tone.size() / 2, false, "Read Error", true},
        {"fails midway", tone, tone.size() / 2, true, "Cannot read: the disk went away", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CutSource source(c.samples, c.ends, c.throws);
        // A case before this one has changed the shared variable.
        progress = 100;
        std::string error;
        bool lameError = false;
        // ELameError is caught first, so the flag tells the encoder's own errors from the
        // exception of the source, which must arrive with its text unchanged.
        try {
            enc.EncodeFile(dir / "old.mp3", source, progress);
        } catch (const ELameError& e) {
            error = e.what();
            lameError = true;
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(lameError, c.lameError);
        if (c.ends) {
            // The tone has 176400 bytes and the source stops at 88200. Nineteen chunks of 4608
            // bytes fit, which is 87552 bytes or 49.6 percent, cut to 49; the twentieth is
            // incomplete and raises nothing.
            EXPECT_EQ(progress, 49) << "the last completed chunk's value";
        }
        ExpectOldFileKept();
    }
}

TEST_F(Failures, AFolderThatIsNotThereIsAFileError) {
    auto input = WavImage(2, 44100, Tone(2, 44100, 4096));
    EXPECT_THROW(enc.EncodeFile(dir / "gone/new.mp3", input, progress), std::runtime_error);
    ExpectOldFileKept();
}

TEST_F(Failures, SuccessReplacesTheOldFileKeepingItsMode) {
    auto input = WavImage(2, 44100, Tone(2, 44100, 4096));
    enc.EncodeFile(dir / "old.mp3", input, progress);
    // An MP3 frame begins with 0xFF, and the old text does not.
    EXPECT_EQ(uint8_t(ReadAll(dir / "old.mp3")[0]), 0xFF);
    struct stat st {};
    ::stat((dir / "old.mp3").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(dir.Names().size(), 1u);
}

} // namespace
