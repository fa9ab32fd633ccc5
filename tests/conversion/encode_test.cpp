/*
 * Drives the encoding of a WAV file into an MP3 beside it, and also its steps alone: the target's
 * name, the change to 16-bit samples and the streaming source. The whole encoding runs inside the
 * Shift key press, so Convert() returns with the MP3 written or the failure spoken. After a
 * success Timer2 is left on, and its next tick says "finish" and lists the new file, which is why
 * loops call Timer2Timer between conversions. Settings, progress and buffers live in the shared
 * state `s` and carry over from one case to the next. The results are held against ffprobe, the
 * lame tool and an encoding from memory.
 */
#include "ConversionFixture.h"
#include "conversion/Conversion.h"
#include "conversion/SampleFormat.h"
#include "conversion/WavFileSource.h"
#include "conversion/WavReader.h"
#include "encoder/LameKSM.h"
#include "formats/FileAccess.h"
#include "platform/Keys.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

using namespace conversion_test;
using platform::ModShift;
namespace vk = platform::vk;

// Only the last part of the path changes: folders keep their case, and the extension becomes
// ".mp3" whether it was ".wav" or ".WAV". Letters outside A to Z stay as they are, so "źródło"
// becomes "źRóDłO".
TEST(Mp3TargetName, RaisesOnlyTheFileNamesLettersAToZ) {
    struct Case {
        const char *wav, *mp3;
    } cases[] = {
        {"/home/ann/Music/song.wav", "/home/ann/Music/SONG.mp3"},
        {"/d/nagrania/źródło.wav", "/d/nagrania/źRóDłO.mp3"},
        {"/x/Mixed case-1.WAV", "/x/MIXED CASE-1.mp3"},
        {"a.wav", "A.mp3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(halvicor::Mp3TargetName(c.wav), c.mp3);
}

class Encode : public Program {
  protected:
    void SetUp() override { Start(); }
    // Encodes before it returns. On success "finish" is still to come, from the next call of
    // Timer2Timer.
    void Convert(const std::string& name) {
        form.Dispatch({platform::EventType::Paint}); // lists what the test wrote
        Select(name);
        Key(vk::Shift, ModShift);
    }
    // Gives one "key=value" line for each entry, such as "channels=2", for the tests to search.
    // The path stands in single quotes, so it may not contain one.
    std::string Probe(const std::string& path) {
        return Output("ffprobe -v error -show_entries stream=sample_rate,channels,bit_rate -of "
                      "default=nw=1 '" +
                      path + "'");
    }
};

TEST_F(Encode, ShiftOnAWavFileMakesTheMp3BesideIt) {
    work.Write("song.wav", MakeWav({}, Tone16(2, 44100, 1.0)));
    work.Write("SONG.mp3", std::string("an older file"));
    // These three start at the opposite of what a conversion forces, so the checks further down
    // show that it really sets them.
    s.Mp3Encoder->SetEnableVBR(LameTrue);
    s.Mp3Encoder->Copyright = LameTrue;
    s.Mp3Encoder->CRC = LameFalse;
    s.BitrateIndex = 4; // 256 kbit/s
    Convert("song.wav");

    EXPECT_TRUE(Logged("convert\t" + work / "song.wav" + "\t" + work / "SONG.mp3"));
    EXPECT_TRUE(Logged("converted\t" + work / "SONG.mp3"));
    const std::string probe = Probe(work / "SONG.mp3");
    EXPECT_NE(probe.find("bit_rate=256000"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
    // The four switches every conversion forces.
    EXPECT_EQ(s.Mp3Encoder->EnableVBR(), LameFalse);
    EXPECT_EQ(s.Mp3Encoder->WriteVBRHeader, LameFalse);
    EXPECT_EQ(s.Mp3Encoder->Copyright, LameFalse);
    EXPECT_EQ(s.Mp3Encoder->CRC, LameTrue);
    EXPECT_EQ(s.EncodeProgress, 100);
    EXPECT_TRUE(s.Timer2.Enabled);
    EXPECT_TRUE(s.EncoderInput->Data.empty()) << "the samples are let go";

    // The next tick says so and lists the new file.
    halvicor::Timer2Timer(s);
    EXPECT_FALSE(s.Timer2.Enabled);
    EXPECT_EQ(Heard().back(), "finish");
    // The new MP3 took the place of the older file of that name, so the list holds two entries and
    // not three.
    EXPECT_EQ(Names(), (std::vector<std::string>{"SONG.mp3", "song.wav"}));
}

// The first percentage comes on the eleventh tick: the word is said before the first chunk.
TEST_F(Encode, ConvertingIsSaidAtOnceInTheUsersLanguage) {
    work.Write("song.wav", MakeWav({}, Tone16(2, 44100, 1.0)));
    for (const auto& [language, word] : {std::pair{0, "converting"}, std::pair{1, "konwertuje"}}) {
        s.UiLanguage = language;
        fp.speech.ClearHeard();
        std::vector<std::string> beforeFirstChunk;
        bool first = true;
        // Progress is first reported once encoding is under way, so what has been heard by that
        // first call was said before or during the first chunk.
        s.Mp3Encoder->OnProgress = [&](TLameKSM&, uint16_t) {
            if (first) beforeFirstChunk = Heard();
            first = false;
        };
        Convert("song.wav");
        EXPECT_EQ(beforeFirstChunk, std::vector<std::string>{word}) << language;
        // Ends the round: the tick says the closing word and turns Timer2 off before the next
        // language starts.
        halvicor::Timer2Timer(s);
    }
    // The callback refers to variables that live only for one round of the loop, while the encoder
    // belongs to the fixture and outlives them.
    s.Mp3Encoder->OnProgress = nullptr;
}

TEST_F(Encode, BitrateIndicesOutOfRangeTakeTheNearestRate) {
    work.Write("song.wav", MakeWav({}, Tone16(2, 44100, 0.2)));
    // The two lists end at different low rates: an index below zero gives 96 for Bitrate but 160
    // for MaxBitrate, and both stop at 320 above. The INT32 limits show that the clamping does not
    // overflow.
    struct Case {
        int32_t index, maxIndex;
        uint32_t bitrate, maxBitrate;
    } cases[] = {{17, -3, 320, 160}, {-1, 9, 96, 320}, {INT32_MIN, INT32_MAX, 96, 320}};
    for (const Case& c : cases) {
        s.BitrateIndex = c.index;
        s.MaxBitrateIndex = c.maxIndex;
        Convert("song.wav");
        EXPECT_EQ(s.Mp3Encoder->Bitrate, c.bitrate) << c.index;
        EXPECT_EQ(s.Mp3Encoder->MaxBitrate, c.maxBitrate) << c.maxIndex;
        EXPECT_EQ(s.BitrateIndex, c.index) << "the setting keeps what the file said";
        halvicor::Timer2Timer(s);
    }
}

TEST_F(Encode, EightBitMonoIsWidenedAndItsHeaderDescribesSixteenBits) {
    // One second of mono sound. Eight-bit WAV samples are unsigned with silence at 128, so these
    // swing between 28 and 228.
    Bytes samples(22050);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(128 + 100 * std::sin(i / 5.0));
    work.Write("voice.wav", MakeWav({1, 1, 22050, 8}, samples));
    // Set wrong on purpose: the conversion has to take the mode from the file's channel count.
    s.Mp3Encoder->Mode = STEREO;
    Convert("voice.wav");
    EXPECT_EQ(s.Mp3Encoder->Mode, MONO);
    EXPECT_EQ(s.Mp3Encoder->SampleRate, 22050u);
    EXPECT_NE(Probe(work / "VOICE.mp3").find("channels=1"), std::string::npos);

    // The header alone, built again from the same file.
    halvicor::LoadWavFile(s, work / "voice.wav");
    // Works on what LoadWavFile left in `s`, and BuildEncoderInput then puts the header before the
    // result, so the three calls only work in this order.
    halvicor::WidenTo16Bit(s);
    halvicor::BuildEncoderInput(s);
    const auto& d = s.EncoderInput->Data;
    // The header takes 46 bytes: 12 for RIFF and WAVE, 8 + 18 for a fmt chunk with its cbSize
    // field, and 8 before the samples. The 22050 one-byte samples have become 44100 bytes.
    ASSERT_EQ(d.size(), 46u + 44100u);
    // Both helpers read little-endian, the byte order of WAV files, whatever the machine's own
    // order is.
    auto u16 = [&](size_t at) { return d[at] | d[at + 1] << 8; };
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    EXPECT_EQ(std::memcmp(d.data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own first 8 bytes, so it is the 46-byte header less 8, plus the
    // samples.
    EXPECT_EQ(u32(4), 38u + 44100u);
    EXPECT_EQ(u32(16), 18u);
    EXPECT_EQ(u16(20), 1);      // PCM
    EXPECT_EQ(u16(22), 1);      // channels
    EXPECT_EQ(u32(24), 22050u); // rate
    EXPECT_EQ(u32(28), 44100u); // bytes per second
    EXPECT_EQ(u16(32), 2);      // block align
    EXPECT_EQ(u16(34), 16);     // bits
    EXPECT_EQ(u16(36), 0);      // cbSize
    EXPECT_EQ(std::memcmp(d.data() + 38, "data", 4), 0);
    EXPECT_EQ(u32(42), 44100u);
    // The low byte stands at 46 and the high byte at 47. Widening moves the centre from 128 to 0
    // and puts the old sample into the high byte, so 228 would become 100 * 256.
    EXPECT_EQ(d[46 + 1], uint8_t(samples[0] - 128)) << "the first widened sample";
    // Building the input takes the samples out of PcmStream, so a long file is not in memory
    // twice.
    EXPECT_TRUE(s.PcmStream->Data.empty()) << "held once";
}

// `wav` with a chunk put in at byte `at` (12: before "fmt ", 36: after a 16-byte one).
Bytes WithChunk(Bytes wav, size_t at, const std::string& id, const Bytes& body) {
    Bytes chunk;
    Text(chunk, id);
    // The size is that of the body alone; the pad byte added below is not counted.
    Le(chunk, body.size(), 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    // Chunks start at even offsets, so an odd body is followed by one filler byte. The 5-byte
    // "fact" takes 8 + 5 + 1 = 14 bytes in all.
    if (body.size() % 2) chunk.push_back(0);
    // `at` has to be the start of a chunk, otherwise the new one would split another.
    wav.insert(wav.begin() + ptrdiff_t(at), chunk.begin(), chunk.end());
    // The file has grown, so the RIFF size is worked out anew as the whole length less the first 8
    // bytes.
    const auto riff = static_cast<uint32_t>(wav.size() - 8);
    for (size_t i = 0; i < 4; ++i)
        wav[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    return wav;
}

// The MP3 of every file that holds 16- or 8-bit samples is the lame tool's, byte for byte,
// wherever its chunks stand and however long they are.
TEST_F(Encode, TheMp3IsTheLameToolsWhateverChunksTheFileHas) {
    if (std::system("command -v lame >/dev/null") != 0) GTEST_SKIP() << "lame is needed";
    Bytes eight(44100);
    for (size_t i = 0; i < eight.size(); ++i)
        eight[i] = uint8_t(128 + 100 * std::sin(double(i) / 5.0));
    const Bytes stereo = MakeWav({}, Tone16(2, 44100, 1.0));
    const struct {
        const char* what;
        Bytes file;
        const char* mode;
    } cases[] = {
        {"plain stereo", stereo, "s"},
        {"mono", MakeWav({1, 1, 44100, 16}, Tone16(1, 44100, 1.0)), "m"},
        {"8-bit mono", MakeWav({1, 1, 44100, 8}, eight), "m"},
        {"fact of 4 bytes", WithChunk(stereo, 36, "fact", Bytes{0x44, 0xAC, 0, 0}), "s"},
        {"fact of 8 bytes", WithChunk(stereo, 36, "fact", Bytes{0x44, 0xAC, 0, 0, 0, 0, 0, 0}),
         "s"},
        {"fact of 5 bytes", WithChunk(stereo, 36, "fact", Bytes(5, 1)), "s"},
        {"LIST before data", WithChunk(stereo, 36, "LIST", Bytes(26, 'L')), "s"},
        {"JUNK before fmt", WithChunk(stereo, 12, "JUNK", Bytes(28, 0)), "s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        work.Write("song.wav", c.file);
        Convert("song.wav");
        ASSERT_TRUE(Logged("converted\t" + work / "SONG.mp3"));
        halvicor::Timer2Timer(s);
        EXPECT_EQ(Heard().back(), "finish");
        const std::string peer = work / "peer.mp3";
        // The peer gets the encoder's own bitrate and the switches that a conversion forces: -p
        // adds the checksums and -t leaves out the information frame, as CRC and WriteVBRHeader do
        // on our side.
        Output("lame --quiet -m " + std::string(c.mode) + " -b " +
               std::to_string(s.Mp3Encoder->Bitrate) + " -p -o -t '" + work / "song.wav" + "' '" +
               peer + "'");
        const std::string ours = ReadAll(work / "SONG.mp3");
        // Keeps two empty or missing files from passing as equal.
        EXPECT_GT(ours.size(), 10000u);
        EXPECT_TRUE(ours == ReadAll(peer)) << ours.size() << " bytes";
        // If lame failed in the next round, its old output would otherwise be compared instead.
        fs::remove(peer);
    }
}

// The cast keeps the two's complement bits and the lowest three bytes are written, so -129, which
// is 0xFFFFFF7F, becomes 7F FF FF.
Bytes Le24(std::initializer_list<int32_t> v) {
    Bytes b;
    for (int32_t x : v)
        Le(b, static_cast<uint32_t>(x), 3);
    return b;
}
Bytes Le32(std::initializer_list<int32_t> v) {
    Bytes b;
    for (int32_t x : v)
        Le(b, static_cast<uint32_t>(x), 4);
    return b;
}
Bytes Floats(std::initializer_list<float> v) {
    Bytes b;
    for (float x : v) {
        uint32_t u;
        // Copies the bit pattern of the float; a cast to an integer would convert its value
        // instead.
        std::memcpy(&u, &x, 4);
        Le(b, u, 4);
    }
    return b;
}

TEST_F(Encode, DeepAndFloatSamplesAreRoundedToSixteenBits) {
    // One 16-bit step is 256 in 24-bit samples and 65536 in 32-bit ones. 0x80 is half a step and
    // rounds up to 1, 0x7F falls just short and gives 0, and -129 is just past half a step and
    // gives -1. 0x7FFFFF would round to 32768 and is held at 32767. Floats count 32768 steps to
    // 1.0, stop at the same limits, and NaN becomes 0.
    const std::vector<int16_t> want = {32767, -32768, 1, 0, -1, 0};
    struct Case {
        const char* what;
        WavShape shape;
        Bytes samples;
    } cases[] = {
        {"24-bit", {1, 2, 44100, 24}, Le24({0x7FFFFF, -0x800000, 0x80, 0x7F, -129, 0})},
        {"24-bit extensible",
         {1, 2, 44100, 24, true},
         Le24({0x7FFFFF, -0x800000, 0x80, 0x7F, -129, 0})},
        {"32-bit", {1, 2, 44100, 32}, Le32({0x7FFFFFFF, INT32_MIN, 0x8000, 0x7FFF, -32769, 0})},
        {"float",
         {3, 2, 44100, 32},
         Floats({1.0f, -1.5f, 1.0f / 32768, 0.4f / 32768, -1.0f / 32768, std::nanf("")})},
        {"float extensible",
         {3, 2, 44100, 32, true},
         Floats({1.0f, -1.0f, 1.0f / 32768, 0.4f / 32768, -1.0f / 32768, 0.0f})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = work / "deep.wav";
        work.Write("deep.wav", MakeWav(c.shape, c.samples));
        ASSERT_EQ(halvicor::InspectWav(path).kind, halvicor::WavLayout::Convertible);
        halvicor::LoadWavFile(s, path);
        ASSERT_TRUE(halvicor::ReduceTo16Bit(s));
        // Six samples of two bytes each, however wide they were in the file.
        ASSERT_EQ(s.Convert.DataSize, 12u);
        std::vector<int16_t> got(6);
        std::memcpy(got.data(), s.PcmStream->Data.data(), 12);
        EXPECT_EQ(got, want);
        // Once reduced, the samples are plain PCM, so the tag is 1 even where the file said float
        // or extensible.
        EXPECT_EQ(s.WavFormat.wFormatTag, 1);
        EXPECT_EQ(s.WavFormat.wBitsPerSample, 16);
        EXPECT_EQ(s.WavFormat.nBlockAlign, 4);
        EXPECT_EQ(s.WavFormat.nAvgBytesPerSec, 44100u * 4);
    }
}

// A tone in the shape's own sample format, `frames` frames, then `extra` bytes of a frame
// cut short.
Bytes ToneIn(const WavShape& w, size_t frames, size_t extra = 0) {
    Bytes b;
    const size_t width = w.bits / 8;
    for (size_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < w.channels; ++c) {
            // The two sines add up to 0.9 at most, so no format clips. Each channel has its own
            // pitch, so swapped or shifted channels would change the result.
            const double x = 0.7 * std::sin(double(i) * (0.05 + 0.03 * c)) +
                             0.2 * std::sin(double(i) * 1.3); // above the 16-bit steps
            if (w.format == 3) {
                const auto f = static_cast<float>(x);
                uint32_t u;
                std::memcpy(&u, &f, 4);
                Le(b, u, 4);
            } else if (width == 1) {
                b.push_back(static_cast<uint8_t>(128 + std::lround(127 * x)));
            } else {
                // The largest value of the width, for example 8388607 for 24 bits.
                const double full = std::ldexp(1.0, int(8 * width) - 1) - 1;
                // For a negative value the conversion to unsigned keeps the low bytes of its two's
                // complement, and those are what is written.
                Le(b, static_cast<uint64_t>(std::llround(full * x)), int(width));
            }
        }
    // Fewer bytes than a frame, so the reader has to drop them and not turn them into a sample.
    for (size_t i = 0; i < extra; ++i)
        b.push_back(static_cast<uint8_t>(0x40 + i));
    return b;
}

// `extra` is smaller than one frame of its shape: 3 bytes where a 24-bit stereo frame takes 6, for
// instance.
struct KindCase {
    const char* what;
    WavShape shape;
    size_t frames, extra;
};
// Every kind of sample the encoder is given; some with a last frame cut short, one longer
// than a read of the file so that a frame is split between two reads.
const KindCase kKinds[] = {
    {"8-bit mono", {1, 1, 44100, 8}, 30000, 0},
    {"8-bit stereo, a byte over", {1, 2, 32000, 8}, 20000, 1},
    {"16-bit mono", {1, 1, 22050, 16}, 20000, 0},
    {"16-bit stereo, a byte over", {1, 2, 44100, 16}, 30000, 1},
    {"24-bit stereo, longer than a read", {1, 2, 44100, 24}, 180000, 3},
    {"32-bit mono", {1, 1, 48000, 32}, 30000, 2},
    {"float stereo", {3, 2, 44100, 32}, 30000, 0},
    {"float mono, extensible", {3, 1, 48000, 32, true}, 30000, 0},
};

// The encoder's input as it was built before the samples were streamed: all of them in
// memory, widened or reduced there, behind the 46-byte header.
void PrepareInMemory(halvicor::AppState& s, const std::string& wav) {
    halvicor::LoadWavFile(s, wav);
    // Samples fill whole bytes in the file, so from here on the width is that of the container. It
    // has to be set before the next two calls, which choose their work by it.
    s.WavFormat.wBitsPerSample = static_cast<uint16_t>(8 * s.WavFormat.Container());
    if (s.WavFormat.wBitsPerSample == 8) halvicor::WidenTo16Bit(s);
    halvicor::ReduceTo16Bit(s);
    halvicor::BuildEncoderInput(s);
}

TEST_F(Encode, TheStreamedMp3IsTheOneEncodedFromMemory) {
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.what);
        work.Write("song.wav", MakeWav(c.shape, ToneIn(c.shape, c.frames, c.extra)));
        Convert("song.wav");
        ASSERT_TRUE(Logged("converted\t" + work / "SONG.mp3"));
        halvicor::Timer2Timer(s);
        // Copied now because PrepareInMemory below loads the file again and overwrites these
        // fields of `s`.
        const halvicor::WaveFormat f = s.WavFormat;
        const uint32_t dataSize = s.Convert.DataSize, riffSize = s.Convert.RiffSize;

        PrepareInMemory(s, work / "song.wav");
        uint16_t progress = 100;
        // Uses the settings that the conversion above left in the encoder, so the two MP3s can
        // differ only through their input.
        s.Mp3Encoder->EncodeFile(work / "memory.mp3", *s.EncoderInput, progress);
        const std::string streamed = ReadAll(work / "SONG.mp3");
        EXPECT_GT(streamed.size(), 5000u);
        EXPECT_TRUE(streamed == ReadAll(work / "memory.mp3")) << streamed.size() << " bytes";
        // The reader's state is what the in-memory preparation leaves.
        EXPECT_EQ(std::memcmp(&f, &s.WavFormat, sizeof f), 0);
        EXPECT_EQ(dataSize, s.Convert.DataSize);
        EXPECT_EQ(riffSize, s.Convert.RiffSize);
        // BuildEncoderInput has filled the buffer and no conversion follows that would empty it,
        // so the test does.
        s.EncoderInput->Clear();
        fs::remove(work / "memory.mp3");
    }
}

// Read in pieces of any size, whatever the size of its reads of the file, the source hands
// on the bytes the in-memory preparation makes.
TEST_F(Encode, TheFileSourceGivesTheInMemoryBytesWhateverItsBlocks) {
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.what);
        // At most 3000 frames, because the source is read 12 times over for each of the kinds,
        // partly in blocks of one byte.
        const std::string path = work.Write(
            "k.wav", MakeWav(c.shape, ToneIn(c.shape, std::min<size_t>(c.frames, 3000), c.extra)));
        PrepareInMemory(s, path);
        const Bytes& want = s.EncoderInput->Data;
        const files::File file = files::File::OpenRead(path);
        const halvicor::WavLayout layout = halvicor::InspectWav(file);
        // Blocks of 1 and 5 bytes end inside frames and even inside samples, so the source has to
        // carry the rest over to its next read.
        for (size_t block : {size_t(1), size_t(5), size_t(4096)}) {
            // A piece of 7 bytes ends in the middle of a 16-bit sample, so the source also has to
            // remember how far its output was taken.
            for (size_t piece : {size_t(7), size_t(4608)}) {
                SCOPED_TRACE(testing::Message() << "block " << block << ", piece " << piece);
                halvicor::WavFileSource source(file, layout.header, file.MarksNow(), block);
                uint64_t length = 0;
                ASSERT_TRUE(source.Length(length));
                // The source gives samples only, so the 46-byte header of the in-memory input does
                // not count.
                EXPECT_EQ(length, want.size() - 46);
                // The extra piece leaves room for the last call, which asks for a full piece after
                // all the samples have been handed over.
                Bytes got(length + piece);
                size_t at = 0;
                // Read returns 0 only at the end; a shorter count than asked for simply moves `at`
                // by that much.
                while (size_t n = source.Read(got.data() + at, piece))
                    at += n;
                got.resize(at);
                EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin() + 46, want.end()));
                EXPECT_EQ(got.size(), length);
                EXPECT_FALSE(source.Changed());
            }
        }
        s.EncoderInput->Clear();
    }
}

// A file changed under the encoder, however it changed and whenever (even after its last
// sample was read): "converted" and "finish" never come, and the old MP3 stays.
TEST_F(Encode, AFileChangedWhileItIsEncodedSaysSoAndKeepsTheOldMp3) {
    // Longer than one read of the file, so that a read follows the change.
    const Bytes wav = MakeWav({}, Tone16(2, 44100, 7.0));
    ASSERT_GT(wav.size(), halvicor::WavFileSource::BlockBytes + 44);
    const std::string path = work / "song.wav";
    // The same bytes in the middle of the samples, rewritten in place: only the times of
    // change tell.
    auto rewrite = [&] {
        // Opened for reading and writing, the file is not emptied; for writing alone it would be,
        // and its size would change.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(wav.size() / 2));
        f.write(reinterpret_cast<const char*>(wav.data() + 44), 4096);
    };
    struct {
        const char* what;
        bool atTheEnd; // at the last progress, after every sample was read
        std::function<void()> change;
    } cases[] = {
        {"cut short", false, [&] { fs::resize_file(path, wav.size() / 2); }},
        {"rewritten in place, same size", false, rewrite},
        {"rewritten in place after its last sample was read", true, rewrite},
        {"replaced by another file of that name", false,
         [&] {
             // The rename gives the name to a new file, while the encoder's open one keeps the old
             // bytes. Its reads go on without an error, so the change has to be noticed in another
             // way.
             work.Write("other.wav", wav);
             fs::rename(work / "other.wav", path);
         }},
    };
    for (const auto& c : cases) {
        for (int language : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (language ? ", Polish" : ", English"));
            s.UiLanguage = language;
            // Each round needs a whole file again, since the last one was cut, rewritten or
            // replaced.
            work.Write("song.wav", wav);
            // Written long ago: a rewrite within the same tick of the system's clock still
            // moves its time of change.
            fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
            work.Write("SONG.mp3", std::string("the old one"));
            bool changed = false;
            s.Mp3Encoder->OnProgress = [&](TLameKSM&, uint16_t progress) {
                // The change is made once. The cases marked atTheEnd let every report below 100
                // pass, so theirs comes after the last sample was read.
                if (changed || (c.atTheEnd && progress < 100)) return;
                c.change();
                changed = true;
            };
            fp.speech.ClearHeard();
            Convert("song.wav");
            // The callback holds references to this round's `c` and `changed`, so it is taken off
            // before they go.
            s.Mp3Encoder->OnProgress = nullptr;

            ASSERT_TRUE(changed);
            EXPECT_TRUE(Heard(language ? "Tego pliku WAV nie można przekonwertować. Zmienił się "
                                         "podczas odczytu."
                                       : "This WAV file cannot be converted. It changed while it "
                                         "was read."));
            // Anything below 100 counts as an encoding in progress, during which keys are ignored,
            // so a failure has to put it back as well.
            EXPECT_EQ(s.EncodeProgress, 100);
            EXPECT_FALSE(s.Timer2.Enabled);
            // Three seconds on the fake clock would be enough for a Timer2 left on to say
            // "finish".
            for (int i = 0; i < 3; ++i) {
                fp.clock.Advance(1000);
                form.ProcessMessages();
            }
            EXPECT_FALSE(Heard("finish") || Heard("koniec"));
            EXPECT_FALSE(Logged("converted\t" + work / "SONG.mp3"));
            EXPECT_TRUE(ReadAll(work / "SONG.mp3") == "the old one");
            EXPECT_EQ(work.Names().size(), 2u) << "no temporary left beside them";
            const int32_t row = s.ListRow;
            Key(vk::Up);
            EXPECT_NE(s.ListRow, row) << "keys work again";
        }
    }
}

TEST_F(Encode, AFieldRecordersFileConvertsLikeAnyOther) {
    Bytes samples;
    for (size_t i = 0; i < 44100; ++i) {
        // The peak of 2000000 is about a quarter of the 24-bit range, and both channels get the
        // same value.
        auto v = static_cast<int32_t>(2000000 * std::sin(i / 10.0));
        for (int c = 0; c < 2; ++c)
            Le(samples, static_cast<uint32_t>(v), 3);
    }
    work.Write("take.wav", MakeWav({1, 2, 48000, 24, true}, samples));
    Convert("take.wav");
    EXPECT_TRUE(Logged("converted\t" + work / "TAKE.mp3"));
    const std::string probe = Probe(work / "TAKE.mp3");
    EXPECT_NE(probe.find("sample_rate=48000"), std::string::npos) << probe;
}

// `shape`'s header with `bytes` sample bytes after it.
Bytes Header(const WavShape& shape, size_t bytes) {
    return MakeWav(shape, Bytes(bytes, 0x11));
}

// The reasons cover both languages. In Polish the word for channels depends on the number: 3 and
// 22 take "kanały", 6 takes "kanałów", so 22 shows that the last digit decides and not the size.
TEST_F(Encode, ARefusalSaysWhyBeforeAnySettingChanges) {
    Bytes text;
    Text(text, "just some text in a file called odd.wav");
    Bytes noFmt;
    Text(noFmt, "RIFF");
    // Sixteen bytes follow the size field: "WAVE", "LIST", the list's own size and "INFO". The
    // file is a sound RIFF file that merely has no fmt chunk.
    Le(noFmt, 16, 4);
    Text(noFmt, "WAVELIST");
    Le(noFmt, 4, 4);
    Text(noFmt, "INFO");
    Bytes noData = Header({}, 0);
    // Keeps the RIFF header and the fmt chunk and cuts off the 8 bytes that would open the data
    // chunk.
    noData.resize(36);
    const struct {
        const char* what;
        Bytes file;
        int language;
        const char* reason;
    } cases[] = {
        {"three channels", Header({1, 3, 44100, 16}, 600), 0,
         "It has 3 channels; up to 2 can be converted."},
        {"three channels", Header({1, 3, 44100, 16}, 600), 1,
         "Ma 3 kanały; można przekonwertować najwyżej 2."},
        {"six channels, extensible", Header({1, 6, 48000, 16, true}, 1200), 0,
         "It has 6 channels; up to 2 can be converted."},
        {"six channels, extensible", Header({1, 6, 48000, 16, true}, 1200), 1,
         "Ma 6 kanałów; można przekonwertować najwyżej 2."},
        {"22 channels", Header({1, 22, 48000, 16}, 4400), 1,
         "Ma 22 kanały; można przekonwertować najwyżej 2."},
        {"A-law", Header({6, 1, 8000, 8}, 800), 0, "It is compressed (A-law)."},
        {"A-law", Header({6, 1, 8000, 8}, 800), 1, "Jest skompresowany (A-law)."},
        {"µ-law", Header({7, 1, 8000, 8}, 800), 0, "It is compressed (µ-law)."},
        {"MS ADPCM", Header({2, 2, 44100, 4}, 4000), 0, "It is compressed (ADPCM)."},
        {"IMA ADPCM", Header({0x11, 1, 22050, 4}, 4000), 0, "It is compressed (ADPCM)."},
        {"WMA", Header({0x161, 2, 44100, 16}, 4000), 0, "It is compressed (format 353)."},
        {"extensible A-law", Header({6, 1, 8000, 8, true}, 800), 0, "It is compressed (A-law)."},
        {"64-bit float", Header({3, 1, 44100, 64}, 8000), 0,
         "It has 64-bit floating-point samples; only 32-bit ones can be converted."},
        {"64-bit float", Header({3, 1, 44100, 64}, 8000), 1,
         "Ma 64-bitowe próbki zmiennoprzecinkowe; można przekonwertować tylko 32-bitowe."},
        {"64-bit integers", Header({1, 2, 44100, 64}, 8000), 0,
         "It has 64-bit samples; up to 32 bits can be converted."},
        {"64-bit integers", Header({1, 2, 44100, 64}, 8000), 1,
         "Ma 64-bitowe próbki; można przekonwertować najwyżej 32-bitowe."},
        {"empty data", Header({}, 0), 0, "It holds no sound."},
        {"empty data", Header({}, 0), 1, "Nie zawiera dźwięku."},
        {"less than a frame", Header({}, 3), 0, "It holds no sound."},
        {"no data chunk", noData, 0, "It holds no sound."},
        {"rate 0", Header({1, 2, 0, 16}, 400), 0, "Its header is damaged."},
        {"no channels", Header({1, 0, 44100, 16}, 400), 1, "Jego nagłówek jest uszkodzony."},
        {"no fmt chunk", noFmt, 0, "Its header is damaged."},
        {"not a WAV file", text, 0, "It is not a WAV file."},
        {"not a WAV file", text, 1, "To nie jest plik WAV."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", language " << c.language);
        work.Write("odd.wav", c.file);
        s.UiLanguage = c.language;
        // A conversion that went ahead would turn VBR off and set the mode from the channel count,
        // so finding both unchanged shows that the refusal came first.
        s.Mp3Encoder->SetEnableVBR(LameTrue);
        s.Mp3Encoder->Mode = JSTEREO;
        Convert("odd.wav");
        EXPECT_EQ(Heard().back(), std::string(c.language ? "Tego pliku WAV nie można "
                                                           "przekonwertować. "
                                                         : "This WAV file cannot be converted. ") +
                                      c.reason);
        EXPECT_FALSE(fs::exists(work / "ODD.mp3"));
        EXPECT_EQ(s.Mp3Encoder->EnableVBR(), LameTrue);
        EXPECT_EQ(s.Mp3Encoder->Mode, JSTEREO);
        EXPECT_FALSE(s.Timer2.Enabled);
        EXPECT_EQ(s.EncodeProgress, 100);
    }
}

// Files as ffmpeg writes them give the same reasons.
TEST_F(Encode, ARefusalOfAPeersFileSaysWhy) {
    if (std::system("command -v ffmpeg >/dev/null") != 0) GTEST_SKIP() << "ffmpeg is needed";
    const struct {
        const char* args;
        const char* reason;
    } cases[] = {
        {"-ac 6 -c:a pcm_s16le", "It has 6 channels; up to 2 can be converted."},
        {"-ar 8000 -c:a pcm_alaw", "It is compressed (A-law)."},
        {"-ar 8000 -c:a pcm_mulaw", "It is compressed (µ-law)."},
        {"-ac 2 -c:a adpcm_ms", "It is compressed (ADPCM)."},
        {"-c:a pcm_f64le",
         "It has 64-bit floating-point samples; only 32-bit ones can be converted."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The -y lets ffmpeg overwrite the file of the round before; without it the second case
        // would not get its own.
        ASSERT_EQ(std::system(("ffmpeg -loglevel error -f lavfi -i sine=duration=0.2 " +
                               std::string(c.args) + " -y '" + work / "odd.wav" + "'")
                                  .c_str()),
                  0);
        Convert("odd.wav");
        EXPECT_EQ(Heard().back(), std::string("This WAV file cannot be converted. ") + c.reason);
        EXPECT_FALSE(fs::exists(work / "ODD.mp3"));
    }
}

TEST_F(Encode, AWriteFailureMidwaySaysSoKeepsTheOldMp3AndFreesTheKeys) {
    // Three seconds take 36000 bytes even at 96 kbit/s, the lowest rate an index can give, so the
    // 32768-byte limit below is reached at any setting.
    work.Write("song.wav", MakeWav({}, Tone16(2, 44100, 3.0)));
    work.Write("SONG.mp3", std::string("the old one"));
    form.Dispatch({platform::EventType::Paint});
    Select("song.wav");
    // The disk takes 32 KiB, then refuses.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Passing the limit raises SIGXFSZ, which by default ends the process. Once it is ignored, the
    // write fails with an error that the program can report.
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, because without privileges a lowered hard limit could not be
    // raised again.
    small.rlim_cur = 32768;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The limit holds for the whole process, so it is in force for this key press alone, in which
    // the entire encoding happens.
    Key(vk::Shift, ModShift);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(ReadAll(work / "SONG.mp3"), "the old one");
    EXPECT_TRUE(
        Heard("Conversion failed. The MP3 file could not be written. The file is too large."))
        << "the system's reason for a file past its size limit";
    EXPECT_EQ(s.EncodeProgress, 100);
    EXPECT_FALSE(s.Timer2.Enabled) << "no \"finish\" after a failure";
    EXPECT_FALSE(Logged("converted\t" + work / "SONG.mp3"));
    const int32_t row = s.ListRow;
    Key(vk::Up);
    // "SONG.mp3" stands just above "song.wav" in the list, so Up moves by one row.
    EXPECT_EQ(s.ListRow, row - 1) << "keys work again";
    for (const auto& e : fs::directory_iterator(work.Dir()))
        EXPECT_TRUE(e.path().filename() == "song.wav" || e.path().filename() == "SONG.mp3")
            << e.path();
}

// Timer2 through the window's own timer loop, on the fake clock.
TEST_F(Encode, ProgressIsShownEverySecondAndSpokenEveryEleventh) {
    // Nothing is being encoded here: the test turns the timer on itself and sets the progress by
    // hand.
    s.Timer2.Enabled = true;
    s.Convert.TimerTicks = 0;
    auto tick = [&] {
        fp.clock.Advance(1000);
        form.ProcessMessages();
    };
    fp.speech.ClearHeard();
    s.EncodeProgress = 0;
    // These five ticks do not count towards the eleven. If they did, the first percentage below
    // would come at tick 6.
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_TRUE(Heard().empty()) << "nothing before the first whole percent";
    s.EncodeProgress = 42;
    std::vector<int> spokenAt;
    for (int i = 1; i <= 22; ++i) {
        // Comparing the counts catches anything said during the tick, whatever its words.
        size_t before = Heard().size();
        tick();
        if (Heard().size() > before) spokenAt.push_back(i);
    }
    EXPECT_EQ(spokenAt, (std::vector<int>{11, 22}));
    EXPECT_EQ(Heard().back(), "converting 42%");
    s.UiLanguage = 1;
    for (int i = 0; i < 11; ++i)
        tick();
    EXPECT_EQ(Heard().back(), "konweruje 42%");
    s.EncodeProgress = 100;
    // The end is said at the very next tick and does not wait for the eleventh.
    tick();
    EXPECT_EQ(Heard().back(), "koniec");
    EXPECT_FALSE(s.Timer2.Enabled);
}

TEST_F(Encode, ARepaintDuringTheEncodingShowsTheMeterAndKeysAreIgnored) {
    // A progress below 100 is enough to make the program take an encoding to be running.
    s.EncodeProgress = 42;
    const int32_t row = s.ListRow;
    Key(vk::Down);
    EXPECT_EQ(s.ListRow, row);
    form.Dispatch({platform::EventType::Paint});
    const auto& c = *s.ListBitmap;
    // Each segment stands for ten percent, so at 42 segments 0 to 4 are drawn and segment 5 stays
    // black. The probes sit on the edges of lines, halves and separators, where a shift by one
    // pixel would change the colour.
    struct Probe {
        int x, y;
        platform::Color colour;
    } probes[] = {
        {70, 438, {128, 64, 255}},   // segment 0, its first line, lower half
        {70, 100, {128, 65, 255}},   // the second line starts where the first did
        {140, 438, {128, 128, 255}}, // segment 1, its first line
        {360, 438, {128, 255, 182}}, // segment 4, line 10, lower half
        {359, 20, {128, 255, 182}},  // the same line's upper half, a pixel to the left
        {430, 438, {0, 0, 0}},       // segment 5 waits for 50%
        {135, 438, {0, 0, 0}},       // a separator, three pixels wide
        {134, 438, {0, 0, 0}},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(c.Pixel(p.x, p.y), p.colour);
    }
}

} // namespace
