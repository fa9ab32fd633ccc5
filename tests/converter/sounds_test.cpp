// The data files the build makes, their loaders, the cue tones and the two play calls.
#include "Fixture.h"
#include "sounds/DataFiles.h"
#include "sounds/Sounds.h"

namespace halvicor::test {
namespace {

namespace df = datafiles;

// Each byte is cast before its shift, because a byte of 0x80 or more shifted by 24 as a plain int
// would not fit. Nothing checks the bounds, so the tests assert the vector's size before they read
// from it.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
// Reads a signed 16-bit little-endian sample: the bytes 0x18 0xFC join to 0xFC18, which is -1000.
int16_t Sample(const std::vector<uint8_t>& b, size_t at) {
    return int16_t(uint16_t(b[at] | b[at + 1] << 8));
}

using Sounds = Converter;

// Start-up leaves 30 effect slots, of which only the first nine hold data. Effects are numbered
// from 1 and slots from 0, so effect 4 is SoundStreams[3].
TEST_F(Sounds, StartUpLoadsTheGeneratedFilesAsCompleteImages) {
    Start();
    EXPECT_TRUE(fp.messageBox.Texts.empty());
    ASSERT_EQ(s.SoundStreams.size(), 30u);
    for (size_t n = 0; n < df::kEffectCount; ++n) {
        const auto& w = s.SoundStreams[n].Data;
        ASSERT_EQ(w.size(), df::kEffectSizes[n]) << "effect " << n + 1;
        // A WAV image whose sizes agree with its length, once the offset is taken off.
        EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
        // The RIFF size leaves out the 8 bytes up to and including itself, and the data size
        // leaves out the whole 44-byte header.
        EXPECT_EQ(Le32(w, 4), w.size() - 8);
        EXPECT_EQ(std::string(w.begin() + 36, w.begin() + 40), "data");
        EXPECT_EQ(Le32(w, 40), w.size() - 44);
        EXPECT_TRUE(platform::fake::WavLengthMs(w.data(), w.size()).has_value());
    }
    // The slots past the ninth exist but stay empty, so a number up to 30 still indexes a valid
    // stream.
    for (size_t n = 9; n < 30; ++n)
        EXPECT_EQ(s.SoundStreams[n].Size(), 0u);

    // The source is mono and each tone is stereo, so the samples take twice the bytes: 2 x 78520 =
    // 157240. The header is 46 bytes, not 44, because its format chunk is 18 bytes long. That
    // gives a RIFF size of 46 - 8 + 157240, and a byte rate of 44100 x 4 = 176400.
    EXPECT_EQ(s.CueSource.size(), 78520u);
    ASSERT_EQ(s.CueTones.size(), 9u);
    for (const auto& tone : s.CueTones) {
        ASSERT_EQ(tone.Size(), 46u + 157240u);
        EXPECT_EQ(Le32(tone.Data, 4), 38u + 157240u);
        EXPECT_EQ(Le32(tone.Data, 16), 18u);
        EXPECT_EQ(Le32(tone.Data, 28), 176400u);
        EXPECT_EQ(Le32(tone.Data, 42), 157240u);
    }
    // Row 1 is left only, row 9 right only, row 5 the same on both sides.
    bool sounds = false;
    // One frame is 4 bytes, the left sample at f and the right one at f + 2. The checks are
    // ASSERTs so that a wrong tone stops at its first bad frame instead of reporting thousands.
    for (size_t f = 46; f < 46 + 157240; f += 4) {
        ASSERT_EQ(Sample(s.CueTones[0].Data, f + 2), 0);
        ASSERT_EQ(Sample(s.CueTones[8].Data, f), 0);
        ASSERT_EQ(Sample(s.CueTones[4].Data, f), Sample(s.CueTones[4].Data, f + 2));
        sounds = sounds || Sample(s.CueTones[0].Data, f) != 0;
    }
    // Tones of pure silence would pass every check in the loop, so at least one left sample of row
    // 1 must differ from zero.
    EXPECT_TRUE(sounds);

    ASSERT_EQ(s.PictureBitmap->Width(), 300);
    ASSERT_EQ(s.PictureBitmap->Height(), 400);
    EXPECT_EQ(s.PictureBitmap->Pixel(150, 280), platform::colors::Black);
    EXPECT_EQ(s.PictureBitmap->Pixel(150, 60), (platform::Color{255, 221, 0})) << "headband";
}

// Parts 8 and 16 of hrt2.dat have the same size: only their bytes tell which one the
// cue comes from.
TEST_F(Sounds, TheCueIsTheLastPartOfTheCueFile) {
    // Writing through a stream follows a link, so the old name is removed first and the bytes land
    // in a new file of the work folder.
    fs::remove(work.Path() / df::kCueFile);
    std::string stored;
    for (size_t part = 0; part < df::kCuePartCount; ++part) {
        // The header bytes get a value of their own. If the loader took the header for sound, the
        // source would begin with 0xEE and not with 0xF0.
        stored.append(df::kCuePartHeader, char(0xEE + df::kCueOffset));
        // Byte j of a part is 16 x part + j, wrapped at 256, so the part at index 7 starts with
        // 0x70 and the one at index 15 with 0xF0. The offset is added here because the loader
        // takes it off again.
        for (size_t j = 0; j < df::kCuePartSizes[part] - df::kCuePartHeader; ++j)
            stored += char(uint8_t(16 * part + j) + df::kCueOffset);
    }
    std::ofstream(work.Path() / df::kCueFile, std::ios::binary) << stored;
    Start();
    EXPECT_TRUE(fp.messageBox.Texts.empty());
    ASSERT_EQ(s.CueSource.size(), df::kCueSourceBytes);
    for (size_t j = 0; j < s.CueSource.size(); ++j)
        ASSERT_EQ(s.CueSource[j], uint8_t(16 * 15 + j)) << "byte " << j;
    // The middle row holds the source at 0.6 on both sides: 0xF1F0 x 0.6, truncated.
    EXPECT_EQ(Sample(s.CueTones[4].Data, 46), int16_t(-3600 * 6 / 10));
}

TEST(CueTone, PansTruncatesTowardZeroClampsAndRepeatsTheLastByte) {
    // Samples 1000, -1000, 7, -7, 32767, -32768, then a last byte 0x80.
    std::vector<uint8_t> src;
    for (int16_t v : {1000, -1000, 7, -7, 32767, -32768}) {
        // The low byte goes first. The cast to uint16_t makes the shift work on a value that is
        // not negative: -1000 gives 0x18, then 0xFC.
        src.push_back(uint8_t(uint16_t(v)));
        src.push_back(uint8_t(uint16_t(v) >> 8));
    }
    src.push_back(0x80);
    struct Case {
        int row;
        std::vector<std::pair<int16_t, int16_t>> frames; // left, right of frames 0 to 6
    };
    // The source has 13 bytes, so its last byte has no partner and is used for both halves of a
    // sample: 0x80 0x80, or -32640. Rows 1, 2 and 9 push that below the 16-bit range on their loud
    // side, hence the -32768 there.
    const int16_t past = int16_t(0x8080);
    const Case cases[] = {
        {1, {{1300, 0}, {-1300, 0}, {9, 0}, {-9, 0}, {32767, 0}, {-32768, 0}, {-32768, 0}}},
        {2,
         {{1050, 150},
          {-1050, -150},
          {7, 1},
          {-7, -1},
          {32767, 4915},
          {-32768, -4915},
          {-32768, int16_t(past * 0.15)}}},
        {5,
         {{600, 600},
          {-600, -600},
          {4, 4},
          {-4, -4},
          {19660, 19660},
          {-19660, -19660},
          {int16_t(past * 0.6), int16_t(past * 0.6)}}},
        {9, {{0, 1300}, {0, -1300}, {0, 9}, {0, -9}, {0, 32767}, {0, -32768}, {0, -32768}}},
    };
    for (const Case& c : cases) {
        const auto tone = BuildCueTone(src, c.row);
        // The tone's length is fixed and does not follow the source: 13 bytes in still give 157240
        // bytes of samples.
        ASSERT_EQ(tone.size(), 46u + 157240u);
        for (size_t k = 0; k < c.frames.size(); ++k) {
            EXPECT_EQ(Sample(tone, 46 + 4 * k), c.frames[k].first) << c.row << " frame " << k;
            EXPECT_EQ(Sample(tone, 48 + 4 * k), c.frames[k].second) << c.row << " frame " << k;
        }
        // Every frame past the source's end repeats it.
        EXPECT_EQ(Sample(tone, tone.size() - 4), c.frames.back().first);
    }
}

// One damaged data file and how far start-up gets with it.
struct BrokenFile {
    const char* name;
    long size; // -1: missing
    const char* error;
    // These tell which steps were done before the failing one: the voices described, the effects
    // in their slots, the version written to the registry.
    bool voicesSelected, effectsLoaded, registryWritten;
};

class BrokenDataFile : public Converter, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(BrokenDataFile, StopsStartUpAtItsStepAndTheProgramStaysUsable) {
    const BrokenFile& c = GetParam();
    fs::path path = work.Path() / c.name;
    fs::remove(path);
    // The file is cut by copying its first c.size bytes, so the size has to stay below that of the
    // real file for it to be short.
    if (c.size >= 0) {
        std::ifstream in(fs::path(HALVICOR_DATA_DIR) / c.name, std::ios::binary);
        std::string bytes(size_t(c.size), '\0');
        in.read(bytes.data(), c.size);
        std::ofstream(path, std::ios::binary) << bytes;
    }
    Start();
    // Exactly one box: the first failure ends the sequence, so no later step can add an error.
    ASSERT_EQ(fp.messageBox.Texts.size(), 1u);
    EXPECT_EQ(fp.messageBox.Texts[0], c.error);
    bool described = false, said = false;
    for (const auto& u : fp.speech.Heard()) {
        described = described || u.text == "English (Great Britain)";
        said = said || u.text == c.error;
    }
    EXPECT_TRUE(said) << "the error is spoken";
    EXPECT_EQ(described, c.voicesSelected);
    // The count is tested first, so that index 8 is never read in a list that was not filled. Slot
    // 8 is the last one that gets data, so its full size shows that the loading reached the end.
    EXPECT_EQ(s.SoundStreams.size() == 30 && s.SoundStreams[8].Size() == 4458, c.effectsLoaded);
    EXPECT_EQ(fp.registry.Values.count("\\Software\\Tovimark\\HalviApp|Version") == 1,
              c.registryWritten);
    // Effects never loaded are silent, and the list still works.
    PlayEffect(s, 4);
    Key(platform::vk::Down);
    EXPECT_EQ(s.ScreenMode, ModeBrowse);
}

// Together the flags fix the order of the steps: cue file, voices, effects, registry, picture. A
// step moved past another one changes a flag here.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenDataFile,
    ::testing::Values(
        BrokenFile{"hrt2.dat", 1006331, "hrt2.dat: read beyond end of file", false, false, false},
        BrokenFile{"hrt2.dat", -1, "hrt2.dat: No such file or directory", false, false, false},
        BrokenFile{"efc.dat", 59237, "efc.dat: read beyond end of file", true, false, false},
        BrokenFile{"pic.dat", -1, "pic.dat: No such file or directory", true, true, true}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so the name is cut before its
        // dot: "hrtShort", "hrtMissing", "efcShort", "picMissing". They must also differ from each
        // other.
        return std::string(info.param.name).substr(0, 3) +
               (info.param.size < 0 ? "Missing" : "Short");
    });

// An installed program runs in the user's own folder: the data files are the ones beside
// the program, never look-alikes in the working directory. A system that cannot name the
// program's folder has them looked for in the working directory.
TEST_F(Sounds, TheDataFilesAreTheOnesBesideTheProgram) {
    TempDir program;
    // Loading a look-alike would end in a "read beyond end of file" box, so the absence of a box
    // proves which folder was used.
    for (const char* name : {"pic.dat", "efc.dat", "hrt2.dat"}) {
        fs::create_symlink(fs::path(HALVICOR_DATA_DIR) / name, program.Path() / name);
        fs::remove(work.Path() / name);
        work.Write(name, "a look-alike, far too short");
    }
    fp.fs.ProgramDir = program.Path().string();
    Start();
    EXPECT_TRUE(fp.messageBox.Texts.empty());
    EXPECT_EQ(s.SoundStreams[8].Size(), 4458u);
    EXPECT_EQ(s.PictureBitmap->Width(), 300);

    // A second program on its own fake platform, where no ProgramDir is set.
    platform::fake::FakePlatform p;
    p.fs.WorkDir = program.Path().string();
    AppState state(p.Get());
    TForm1 f(state);
    test_support::StartForm(f);
    EXPECT_TRUE(p.messageBox.Texts.empty()) << "the working directory stands in";
    EXPECT_EQ(state.SoundStreams[8].Size(), 4458u);
}

// The package's layout: the program in PREFIX/libexec, its data files in
// PREFIX/share/halvicor2. A file beside the program still comes first, as it is, and a
// file in neither place is reported by its name.
TEST_F(Sounds, AnInstalledProgramFindsTheDataFilesInTheSharedFolder) {
    TempDir prefix;
    fs::create_directories(prefix.Path() / "libexec");
    fs::create_directories(prefix.Path() / "share/halvicor2");
    for (const char* name : {"pic.dat", "efc.dat", "hrt2.dat"}) {
        fs::create_symlink(fs::path(HALVICOR_DATA_DIR) / name,
                           prefix.Path() / "share/halvicor2" / name);
        fs::remove(work.Path() / name);
        work.Write(name, "a look-alike, far too short");
    }
    fp.fs.ProgramDir = (prefix.Path() / "libexec").string();
    Start();
    EXPECT_TRUE(fp.messageBox.Texts.empty());
    EXPECT_EQ(s.SoundStreams[8].Size(), 4458u);
    EXPECT_EQ(s.PictureBitmap->Width(), 300);

    // Each call starts a new program, because the data files are loaded at start-up. An ASSERT
    // that fails in here leaves only the lambda, not the test.
    const auto startWith = [&](const char* error) {
        platform::fake::FakePlatform p;
        p.fs.WorkDir = work.Path().string();
        p.fs.ProgramDir = (prefix.Path() / "libexec").string();
        AppState state(p.Get());
        TForm1 f(state);
        test_support::StartForm(f);
        ASSERT_EQ(p.messageBox.Texts.size(), 1u) << error;
        EXPECT_EQ(p.messageBox.Texts[0], error);
    };
    // The short file beside the program wins over the good one in the shared folder: a bad file is
    // reported, not passed over.
    std::ofstream(prefix.Path() / "libexec/efc.dat") << "short";
    startWith("efc.dat: read beyond end of file");
    fs::remove(prefix.Path() / "libexec/efc.dat");
    // A look-alike of hrt2.dat still lies in the working directory. The message "No such file"
    // rather than "read beyond end" shows that it was not tried.
    fs::remove(prefix.Path() / "share/halvicor2/hrt2.dat");
    startWith("hrt2.dat: No such file or directory");
}

TEST_F(Sounds, ALongerEffectsFileLoadsNormally) {
    fs::remove(work.Path() / "efc.dat");
    fs::copy_file(fs::path(HALVICOR_DATA_DIR) / "efc.dat", work.Path() / "efc.dat");
    // The tail goes into the copy made above. Appending through a link would change the build's
    // own data file.
    std::ofstream(work.Path() / "efc.dat", std::ios::binary | std::ios::app) << "tail";
    Start();
    EXPECT_TRUE(fp.messageBox.Texts.empty());
    EXPECT_EQ(s.SoundStreams[8].Size(), 4458u);
}

TEST_F(Sounds, AnEffectWaitsForItsEndAndCutsOffTheCueTone) {
    Start();
    const uint64_t t0 = fp.clock.NowMs();
    PlayCueTone(s, 3);
    EXPECT_EQ(fp.clock.NowMs(), t0) << "the cue returns at once";
    fp.clock.Advance(100);
    PlayEffect(s, 4);
    const auto& heard = fp.effects.Heard();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].wav, s.CueTones[2].Data);
    EXPECT_FALSE(heard[0].wait);
    EXPECT_EQ(heard[0].startMs, t0);
    EXPECT_TRUE(heard[0].cutOff);
    EXPECT_EQ(heard[0].endMs, t0 + 100) << "the effect cuts the cue off where it starts";
    EXPECT_EQ(heard[1].wav, s.SoundStreams[3].Data);
    EXPECT_TRUE(heard[1].wait);
    // 17648 bytes of 16-bit mono are 8824 samples, which last 200 whole milliseconds at 44100 a
    // second.
    EXPECT_EQ(fp.clock.NowMs() - heard[1].startMs, uint64_t(17648 / 2 * 1000 / 44100))
        << "returns when the effect has ended";

    fp.audio.Open = false; // no device: both return at once, silent
    const uint64_t t1 = fp.clock.NowMs();
    PlayEffect(s, 5);
    PlayCueTone(s, 1);
    EXPECT_EQ(fp.clock.NowMs(), t1);
    EXPECT_EQ(fp.effects.Heard().size(), 2u);
}

// The 35 steps make 3500 ms, so the timer is due at 1000, 2000 and 3000. The 3000 ms after it is
// switched off must add nothing to these three.
TEST_F(Sounds, Timer3PlaysTheCueOnceASecondWhileEnabled) {
    Start();
    s.Tag.EntryCue = 9;
    s.Timer3.Enabled = true;
    for (int i = 0; i < 35; ++i) {
        fp.clock.Advance(100);
        form.ProcessMessages();
    }
    s.Timer3.Enabled = false;
    fp.clock.Advance(3000);
    form.ProcessMessages();
    ASSERT_EQ(fp.effects.Heard().size(), 3u);
    EXPECT_EQ(fp.effects.Heard()[0].wav, s.CueTones[8].Data);
    EXPECT_EQ(fp.effects.Heard()[1].startMs - fp.effects.Heard()[0].startMs, 1000u);
}

// The streams are empty and no cue tone is loaded, yet both calls are logged: the log tells what
// was asked for, not what could be heard.
TEST(SoundLog, EffectAndCueLines) {
    TempDir dir;
    const std::string logPath = dir.Dir() + "events.log";
    platform::fake::FakePlatform fp(logPath);
    AppState s(fp.Get());
    s.SoundStreams.assign(30, MemoryStream{});
    PlayEffect(s, 1);
    PlayCueTone(s, 7);
    PlayCueTone(s, 0); // no such row: nothing
    std::ifstream in(logPath);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "effect\t1\ncue\t7\n");
}

} // namespace
} // namespace halvicor::test
