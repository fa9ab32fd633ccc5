/*
 * Checks how WAV headers and samples are read into the shared AppState, how 8-bit samples are
 * widened to 16 bits and how file sizes are found. Files are built from a WavSpec, whose sizes may
 * be false on purpose, and written to a temporary folder. Many tests fill the fields with stale
 * values first, so that one the reader forgets to set or clear shows up. Failures come in three
 * kinds: an invalid file zeroes the fields silently, a missing one also shows a message box, and
 * an unreadable one throws and changes nothing. Widening works on the samples of an earlier load.
 */
#include "conversion/WavReader.h"

#include "AppState.h"
#include "platform/fake/FakePlatform.h"
#include "support/Bytes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using test_support::Bytes;
using test_support::Le;
using test_support::Text;

// 8192 * 7 is a multiple of 256, so i * 7 alone would repeat exactly in each block of 8192 bytes,
// and a block read twice or out of order would go unnoticed. Adding the block number prevents
// that: byte 0 is 0 and byte 8192 is 1.
Bytes Samples(size_t n) {
    Bytes s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<uint8_t>(i * 7 + i / 8192); // differs from block to block
    return s;
}

// The defaults give a plain 44-byte header for 16-bit stereo. A test names just the fields in
// which its file differs.
struct WavSpec {
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint32_t fmtSize = 16;
    bool fact = false;
    uint32_t factSize = 4;
    std::string chunkBefore = ""; // id of a chunk between "fmt " (or "fact") and "data"
    size_t chunkBeforeSize = 0;
    int64_t riffSize = -1;     // -1: the true size
    int64_t declaredData = -1; // -1: the samples' size
};

Bytes MakeWav(const WavSpec& w, const Bytes& samples) {
    Bytes b;
    Text(b, "RIFF");
    // A placeholder for the RIFF size, which is filled in at the end when the length is known.
    Le(b, 0, 4);
    Text(b, "WAVEfmt ");
    Le(b, w.fmtSize, 4);
    uint16_t align = static_cast<uint16_t>(w.channels * w.bits / 8);
    Le(b, 1, 2);
    Le(b, w.channels, 2);
    Le(b, w.rate, 4);
    Le(b, w.rate * align, 4);
    Le(b, align, 2);
    Le(b, w.bits, 2);
    // A recognisable value in the two bytes after the 16 bytes of the basic format, so a test can
    // tell whether the reader picked up this slot.
    if (w.fmtSize >= 18) Le(b, 0xABCD, 2);
    // The format starts at byte 20. A size of 40 adds zeros after the slot, while a size of 14
    // cuts off the bits per sample and so makes an invalid file.
    b.resize(20 + w.fmtSize, 0);
    if (w.fact) {
        Text(b, "fact");
        Le(b, w.factSize, 4);
        // The fact chunk counts sample frames, not bytes: 5000 bytes at 4 bytes per frame give
        // 1250.
        Le(b, static_cast<uint32_t>(samples.size() / align), 4);
        b.resize(b.size() + w.factSize - 4, 0);
    }
    if (!w.chunkBefore.empty()) {
        Text(b, w.chunkBefore);
        Le(b, static_cast<uint32_t>(w.chunkBeforeSize), 4);
        // The size should be even, as both used here are, because RIFF pads odd chunks and no pad
        // byte is written.
        b.resize(b.size() + w.chunkBeforeSize, 'x');
    }
    Text(b, "data");
    Le(b,
       w.declaredData < 0 ? static_cast<uint32_t>(samples.size())
                          : static_cast<uint32_t>(w.declaredData),
       4);
    b.insert(b.end(), samples.begin(), samples.end());
    // The true RIFF size leaves out the first 8 bytes, the id and the size field itself. It goes
    // into bytes 4 to 7, lowest byte first.
    uint32_t riff =
        w.riffSize < 0 ? static_cast<uint32_t>(b.size() - 8) : static_cast<uint32_t>(w.riffSize);
    for (int i = 0; i < 4; ++i)
        b[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(riff >> (8 * i));
    return b;
}

class WavReader : public ::testing::Test {
  protected:
    // The program's folder is the test's, beside the build's catalogues.
    WavReader() : s(fp.Get()) { fp.fs.ProgramDir = dir_.Path().string(); }

    std::string Write(const std::string& name, const Bytes& bytes) {
        return dir_.Write(name, bytes);
    }
    std::string Path(const std::string& name) const { return dir_ / name; }

    // Fields as a previous read might have left them.
    void Dirty() {
        // No value here is zero and none is what a test file holds, so a field left untouched is
        // noticed.
        s.WavFormat = {3, 5, 7, 9, 11, 13};
        s.Convert.WavCbSize = 77;
        s.Convert.RiffSize = 1234;
        s.Convert.DataSize = 567;
    }
    // The extra-size slot is not checked here, because an invalid file leaves it as it was.
    void ExpectInvalid() {
        EXPECT_EQ(s.Convert.RiffSize, 0u);
        EXPECT_EQ(s.Convert.DataSize, 0u);
        EXPECT_EQ(s.WavFormat.wFormatTag, 0);
        EXPECT_EQ(s.WavFormat.nChannels, 0);
        EXPECT_EQ(s.WavFormat.nSamplesPerSec, 0u);
        EXPECT_EQ(s.WavFormat.nAvgBytesPerSec, 0u);
        EXPECT_EQ(s.WavFormat.nBlockAlign, 0);
        EXPECT_EQ(s.WavFormat.wBitsPerSample, 0);
    }

    // The platform must be declared before the state, which is built from it, as members are
    // constructed in this order.
    platform::fake::FakePlatform fp;
    halvicor::AppState s;
    test_support::TempDir dir_{"wav_reader_test",
                               test_support::BesideCatalogues{HALVICOR_TEST_LOCALE_DIR}};
};

TEST_F(WavReader, LoadsExactlyTheSampleBytesThatFollowTheHeader) {
    struct Case {
        const char* what;
        WavSpec w;
        size_t present;  // sample bytes in the file
        size_t expected; // sample bytes loaded
    };
    // The last three rows carry false sizes. The bytes really present decide: 30000 declared with
    // 20000 in the file loads 20000. In the FLLR row the samples start at byte 36 + 8 + 4000 + 8 =
    // 4052.
    const Case cases[] = {
        // 122 blocks of 8192 bytes and 576 more.
        {"1 000 000 bytes after 44", {}, 1000000, 1000000},
        {"fmt 18", {.fmtSize = 18}, 5000, 5000},
        {"fact", {.fact = true}, 5000, 5000},
        {"fmt 18 and fact", {.fmtSize = 18, .fact = true}, 5000, 5000},
        {"fact of 8 bytes", {.fact = true, .factSize = 8}, 5000, 5000},
        {"fmt 40", {.fmtSize = 40}, 5000, 5000},
        {"LIST before data", {.chunkBefore = "LIST", .chunkBeforeSize = 30}, 5000, 5000},
        {"data beyond the first 2048 bytes",
         {.chunkBefore = "FLLR", .chunkBeforeSize = 4000},
         5000,
         5000},
        {"RIFF size a placeholder", {.riffSize = 0}, 20000, 20000},
        {"data size not below RIFF size", {.riffSize = 20000}, 20000, 20000},
        {"data size past the end of the file", {.declaredData = 30000}, 20000, 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes samples = Samples(c.present);
        Dirty();
        halvicor::LoadWavFile(s, Write("a.wav", MakeWav(c.w, samples)));
        ASSERT_TRUE(s.PcmStream);
        EXPECT_EQ(s.Convert.DataSize, c.expected);
        ASSERT_EQ(s.PcmStream->Size(), c.expected);
        EXPECT_TRUE(s.PcmStream->Data == samples);
        EXPECT_EQ(s.WavFormat.nChannels, 2);
        EXPECT_EQ(s.WavFormat.nSamplesPerSec, 44100u);
        EXPECT_EQ(s.WavFormat.nAvgBytesPerSec, 176400u);
        EXPECT_EQ(s.WavFormat.nBlockAlign, 4);
        EXPECT_EQ(s.WavFormat.wBitsPerSample, 16);
        // A 16-byte format has no such slot, so the value from Dirty() stays.
        EXPECT_EQ(s.Convert.WavCbSize, c.w.fmtSize >= 18 ? 0xABCD : 77);
    }
    EXPECT_TRUE(fp.messageBox.Texts.empty());
}

TEST_F(WavReader, HeaderOnlyLeavesTheSamplesAlone) {
    halvicor::LoadWavFile(s, Write("a.wav", MakeWav({}, Samples(100))));
    Bytes before = s.PcmStream->Data;
    // The second file differs in every format field checked below and declares 90000 bytes but
    // holds 300.
    halvicor::ReadWavHeader(
        s, Write("b.wav", MakeWav({.channels = 1, .rate = 8000, .bits = 8, .declaredData = 90000},
                                  Samples(300))));
    EXPECT_EQ(s.WavFormat.nChannels, 1);
    EXPECT_EQ(s.WavFormat.nSamplesPerSec, 8000u);
    EXPECT_EQ(s.WavFormat.wBitsPerSample, 8);
    EXPECT_EQ(s.Convert.DataSize, 300u); // what the file really holds
    EXPECT_EQ(s.PcmStream->Data, before);
}

TEST_F(WavReader, InvalidFilesLeaveAllFieldsZeroWithoutABox) {
    Bytes text;
    Text(text, "Just some text in a file called song.wav, long enough for a header.\n");
    const std::pair<const char*, Bytes> cases[] = {
        {"fmt 14", MakeWav({.fmtSize = 14}, Samples(100))},
        {"text", text},
        {"empty", Bytes{}},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        std::string path = Write("x.wav", bytes);
        // The fields are dirtied before each of the two calls, so that the second cannot pass on
        // zeros left by the first.
        Dirty();
        halvicor::ReadWavHeader(s, path);
        ExpectInvalid();
        Dirty();
        halvicor::LoadWavFile(s, path);
        ExpectInvalid();
        EXPECT_EQ(s.Convert.WavCbSize, 77); // the slot after the format is not cleared
    }
    EXPECT_TRUE(fp.messageBox.Texts.empty());
}

TEST_F(WavReader, MissingFileShowsTheBoxInTheUsersLanguage) {
    for (const auto& [language, said] :
         {std::pair{0, "The file does not exist..."}, std::pair{1, "Plik nie istnieje..."}}) {
        s.UiLanguage = language;
        fp.messageBox.Texts.clear();
        Dirty();
        halvicor::ReadWavHeader(s, Path("gone.wav"));
        ExpectInvalid();
        Dirty();
        halvicor::LoadWavFile(s, Path("gone.wav"));
        ExpectInvalid();
        // Two boxes for two calls: loading shows the message once, although it needs the header as
        // well as the samples.
        EXPECT_EQ(fp.messageBox.Texts, (std::vector<std::string>{said, said}));
    }
}

TEST_F(WavReader, UnreadableFileThrowsAndKeepsTheFields) {
    // A named pipe exists but cannot be read as a file of bytes (and must not block).
    std::string pipe = Path("pipe.wav");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A good file is loaded first, so there are known fields and samples that the failing calls
    // could spoil.
    halvicor::LoadWavFile(s, Write("a.wav", MakeWav({}, Samples(100))));
    Bytes samples = s.PcmStream->Data;
    uint32_t riff = s.Convert.RiffSize;
    EXPECT_THROW(halvicor::ReadWavHeader(s, pipe), std::runtime_error);
    EXPECT_THROW(halvicor::LoadWavFile(s, pipe), std::runtime_error);
    EXPECT_THROW(halvicor::FileSizeOf(pipe), std::runtime_error);
    EXPECT_EQ(s.Convert.RiffSize, riff);
    EXPECT_EQ(s.Convert.DataSize, 100u);
    EXPECT_EQ(s.WavFormat.nChannels, 2);
    EXPECT_EQ(s.PcmStream->Data, samples);
    EXPECT_TRUE(fp.messageBox.Texts.empty());
}

TEST_F(WavReader, WidensEightBitSamples) {
    WavSpec w{.channels = 2, .rate = 22050, .bits = 8};
    Bytes samples = {0, 128, 255, 1}; // interleaved left, right
    halvicor::LoadWavFile(s, Write("a.wav", MakeWav(w, samples)));
    uint32_t riff = s.Convert.RiffSize;
    ASSERT_TRUE(halvicor::WidenTo16Bit(s));
    // Each byte b becomes (b - 128) * 256, stored low byte first: 0 gives -32768 as 00 80, 128
    // gives silence, 255 gives 32512 as 00 7F and 1 gives -32512 as 00 81.
    EXPECT_EQ(s.PcmStream->Data, (Bytes{0x00, 0x80, 0x00, 0x00, 0x00, 0x7F, 0x00, 0x81}));
    EXPECT_EQ(s.Convert.DataSize, 8u);
    // Four samples grow from 4 bytes to 8, and the RIFF size grows by the same 4. The byte rate
    // follows as 22050 * 4 = 88200.
    EXPECT_EQ(s.Convert.RiffSize, riff + 4);
    EXPECT_EQ(s.WavFormat.wBitsPerSample, 16);
    EXPECT_EQ(s.WavFormat.nBlockAlign, 4);
    EXPECT_EQ(s.WavFormat.nAvgBytesPerSec, 88200u);
    EXPECT_EQ(s.WavFormat.nChannels, 2);

    // Already 16-bit: nothing changes.
    Bytes wide = s.PcmStream->Data;
    EXPECT_FALSE(halvicor::WidenTo16Bit(s));
    EXPECT_EQ(s.PcmStream->Data, wide);
    EXPECT_EQ(s.Convert.DataSize, 8u);
    EXPECT_EQ(s.WavFormat.nBlockAlign, 4);
}

TEST_F(WavReader, FileSizeOf) {
    EXPECT_EQ(halvicor::FileSizeOf(Write("a.wav", Bytes(12345, 1))), 12345u);
    EXPECT_EQ(halvicor::FileSizeOf(Write("empty.wav", Bytes{})), 0u);
    // The exception is caught by hand because its message is checked too: it has to name the file.
    try {
        halvicor::FileSizeOf(Path("gone.wav"));
        ADD_FAILURE() << "no error for a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("gone.wav"), std::string::npos) << e.what();
    }
}

} // namespace
