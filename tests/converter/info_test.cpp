// The MP3 and WAV information screens: what F3 and the arrows show and say.
#include "Media.h"
#include "info/InfoScreens.h"
#include "shell/Entries.h"

namespace halvicor::test {
namespace {

namespace vk = platform::vk;
namespace colors = platform::colors;
using platform::ModCtrl;

// Writes small WAV and MP3 files into the work folder, opens them with F3 and compares what is
// drawn with what is said, line by line. OpenWith, from the base fixture, sets the language, lists
// the folder again, puts the cursor on the file and presses the key, so a file has to be written
// before that call. Value and Label read the recorded texts of the list picture, and Said reads
// the last speech. Some expectations come from headers built here by hand, others from files made
// by lame and ffmpeg; tests that need those tools are skipped without them.
class Info : public RecordingConverter {
  protected:
    // F3 on `name`, in `language`.
    void OpenOn(const std::string& name, int language = 0) { OpenWith(vk::F3, name, language); }
    std::string Value(int line) {
        auto t = List().At(300, 100 + 50 * line);
        return t ? t->text : "<none>";
    }
    std::string Label(int line) {
        auto t = List().At(100, 100 + 50 * line);
        return t ? t->text : "<none>";
    }
    std::string Said() { return Last().second; }
};

TEST_F(Info, WavLinesInBothLanguages) {
    // The header takes 44 bytes, so the file has 1044: drawn in full, but said as 1 kilo.
    work.Write("a.wav", WavFile(16, 2, 44100, 1000));
    struct Case {
        int language;
        std::vector<std::string> said, labels, values;
    } cases[] = {
        {0,
         {" 16 bits per sample", " 2 channels", " 44100 samples per second",
          " File size 1kilo bytes"},
         {"Bits Per Sample - ", "MP3 Channels - ", "Samples Per Sec - ", "File size - "},
         {"16 bits", "2 channels", "44100 samples per second", "1044"}},
        {1,
         {" 16 bitów na sampel", " 2 kanały", " 44100 sampli na sekunde",
          " Rozmiar pliku 1kilo bajtów"},
         {"Bity na Sampel - ", "MP3 kanały - ", "Sample na Sekunde - ", "Rozmiar pliku - "},
         {"16 bitów", "2 kanały", "44100 sampli na sekunde", "1044"}},
    };
    for (const auto& c : cases) {
        OpenOn("a.wav", c.language);
        ASSERT_EQ(s.ScreenMode, ModeWavInfo);
        EXPECT_EQ(List().At(300, 20)->text, "WAV INFO:");
        EXPECT_EQ(List().At(300, 20)->height, 63);
        for (int line = 1; line <= 4; ++line) {
            if (line > 1) Key(vk::Down);
            EXPECT_EQ(Said(), c.said[size_t(line - 1)]);
            EXPECT_EQ(BottomLine(), c.labels[size_t(line - 1)]);
            // All four lines are checked at each stop, because moving the cursor must change only
            // which label is white, not the texts.
            for (int other = 1; other <= 4; ++other) {
                EXPECT_EQ(Label(other), c.labels[size_t(other - 1)]);
                EXPECT_EQ(Value(other), c.values[size_t(other - 1)]);
                EXPECT_EQ(List().At(100, 100 + 50 * other)->color,
                          other == line ? colors::White : colors::Gray);
            }
        }
        Key(vk::Esc);
        EXPECT_EQ(s.ScreenMode, ModeBrowse);
    }
}

// The header of a WAV file: `format` (1 PCM, 3 float, ...) in a 16-byte "fmt " chunk, or
// named by the sub-format of a 40-byte extensible one; a JUNK chunk before it if asked.
std::string FormatFile(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                       bool extensible = false, bool junkFirst = false) {
    // `fmt` is built apart from the rest because its length, 16 or 40 bytes, has to be written
    // before it.
    std::string fmt, w;
    // Appends the low `n` bytes of `v`, lowest first, the byte order of RIFF files.
    auto put = [](std::string& to, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            to += char((v >> (8 * i)) & 0xFF);
    };
    // The sample size is rounded up to whole bytes: 12 bits mono gives 2 bytes a frame, 24 bits
    // stereo gives 6. Zero bits or zero channels give 0.
    const uint16_t align = uint16_t(channels * ((bits + 7) / 8));
    // An extensible header has 0xFFFE in the format field; the real format then stands in the
    // sub-format further on.
    put(fmt, extensible ? 0xFFFE : format, 2), put(fmt, channels, 2), put(fmt, rate, 4);
    put(fmt, rate * align, 4), put(fmt, align, 2), put(fmt, bits, 2);
    if (extensible) {
        // The extension is 22 bytes long: 2 for the valid bits, 4 for the speakers and 16 for the
        // sub-format, whose first two bytes are the format. With its own 2-byte length it brings
        // the chunk from 16 to 40.
        put(fmt, 22, 2), put(fmt, bits, 2), put(fmt, 3, 4), put(fmt, format, 2);
        // The length is given because the literal contains zero bytes, at which a plain C string
        // would end.
        fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    w = "WAVE";
    // The chunk's length, 0x1C, is the 28 zero bytes that follow. A reader that expects "fmt " at
    // a fixed place would miss it.
    if (junkFirst) w += std::string("JUNK\x1C\0\0\0", 8) + std::string(28, '\0');
    w += "fmt ";
    put(w, uint32_t(fmt.size()), 4);
    w += fmt + "data";
    // Four frames of silence: 24 bytes for 24-bit stereo, none when the fields are zero.
    put(w, 4 * align, 4);
    w += std::string(4 * align, '\0');
    std::string riff = "RIFF";
    // `w` starts at "WAVE", so its size is what RIFF asks for: all that follows the size field.
    put(riff, uint32_t(w.size()), 4);
    return riff + w;
}

// Lines 1 to 3 as drawn and as said; the Polish nouns agree with their numbers.
TEST_F(Info, WavValuesOfAnyFormat) {
    // The spoken bits have a column of their own because "per sample" is added in speech only;
    // channels and rate read the same both ways. The Polish cases cover the noun forms: 1 kanał, 2
    // and 3 kanały, 6 kanałów, and 12, which takes the form of 6 although it ends in 2. 44101
    // shows that the rate is given as read. Zero fields and a file that is no WAV leave blank
    // values.
    struct Case {
        const char* what;
        std::string file;
        int language;
        const char *bits, *bitsSaid, *channels, *rate;
    } cases[] = {
        {"24-bit", FormatFile(1, 2, 44100, 24), 0, "24 bits", "24 bits per sample", "2 channels",
         "44100 samples per second"},
        {"24-bit", FormatFile(1, 2, 44100, 24), 1, "24 bity", "24 bity na sampel", "2 kanały",
         "44100 sampli na sekunde"},
        {"32-bit, extensible", FormatFile(1, 2, 48000, 32, true), 0, "32 bits",
         "32 bits per sample", "2 channels", "48000 samples per second"},
        {"12-bit", FormatFile(1, 1, 8000, 12), 1, "12 bitów", "12 bitów na sampel", "1 kanał ",
         "8000 sampli na sekunde"},
        {"float", FormatFile(3, 2, 44100, 32), 0, "32 bits float", "32 bits float per sample",
         "2 channels", "44100 samples per second"},
        {"float, extensible", FormatFile(3, 2, 44100, 32, true), 1, "32 bity float",
         "32 bity float na sampel", "2 kanały", "44100 sampli na sekunde"},
        {"64-bit float", FormatFile(3, 1, 44100, 64, true), 1, "64 bity float",
         "64 bity float na sampel", "1 kanał ", "44100 sampli na sekunde"},
        {"96 kHz, extensible", FormatFile(1, 2, 96000, 16, true), 0, "16 bits",
         "16 bits per sample", "2 channels", "96000 samples per second"},
        {"JUNK before fmt", FormatFile(1, 1, 22050, 16, false, true), 0, "16 bits",
         "16 bits per sample", "1 channel ", "22050 samples per second"},
        {"an odd rate", FormatFile(1, 2, 44101, 8), 0, "8 bits", "8 bits per sample", "2 channels",
         "44101 samples per second"},
        {"3 channels", FormatFile(1, 3, 44100, 16), 0, "16 bits", "16 bits per sample",
         "3 channels", "44100 samples per second"},
        {"3 channels", FormatFile(1, 3, 44100, 16), 1, "16 bitów", "16 bitów na sampel", "3 kanały",
         "44100 sampli na sekunde"},
        {"6 channels, extensible", FormatFile(1, 6, 48000, 16, true), 1, "16 bitów",
         "16 bitów na sampel", "6 kanałów", "48000 sampli na sekunde"},
        {"12 channels", FormatFile(1, 12, 48000, 16), 1, "16 bitów", "16 bitów na sampel",
         "12 kanałów", "48000 sampli na sekunde"},
        {"A-law", FormatFile(6, 1, 8000, 8), 0, "8 bits", "8 bits per sample", "1 channel ",
         "8000 samples per second"},
        {"zero fields", FormatFile(1, 0, 0, 0), 0, " ", " ", " ", " "},
        {"not a WAV file", "just text, but long enough for a header of a WAV file", 0, " ", " ",
         " ", " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", language " << c.language);
        work.Write("a.wav", c.file);
        OpenOn("a.wav", c.language);
        EXPECT_EQ(Value(1), c.bits);
        // Speech puts a blank before the text, so a blank value is said as two blanks.
        EXPECT_EQ(Said(), std::string(" ") + c.bitsSaid);
        EXPECT_EQ(Value(2), c.channels);
        EXPECT_EQ(Value(3), c.rate);
        Key(vk::Down);
        EXPECT_EQ(Said(), std::string(" ") + c.channels);
        Key(vk::Down);
        EXPECT_EQ(Said(), std::string(" ") + c.rate);
        Key(vk::Esc);
    }
}

// The nine rates of the old table keep their whole texts.
TEST_F(Info, TheUsualRatesInBothLanguages) {
    struct Case {
        uint32_t rate;
        const char *english, *polish;
    } cases[] = {
        {8000, "8000 samples per second", "8000 sampli na sekunde"},
        {11025, "11025 samples per second", "11025 sampli na sekunde"},
        {12000, "12000 samples per second", "12000 sampli na sekunde"},
        {16000, "16000 samples per second", "16000 sampli na sekunde"},
        {22050, "22050 samples per second", "22050 sampli na sekunde"},
        {24000, "24000 samples per second", "24000 sampli na sekunde"},
        {32000, "32000 samples per second", "32000 sampli na sekunde"},
        {44100, "44100 samples per second", "44100 sampli na sekunde"},
        {48000, "48000 samples per second", "48000 sampli na sekunde"},
    };
    for (const auto& c : cases) {
        // The same name is written anew for each rate, and OpenOn lists the folder again before
        // F3.
        work.Write("a.wav", WavFile(16, 1, c.rate, 8));
        for (int language : {0, 1}) {
            OpenOn("a.wav", language);
            Key(vk::Down);
            Key(vk::Down);
            const std::string want = language ? c.polish : c.english;
            EXPECT_EQ(Value(3), want);
            EXPECT_EQ(Said(), " " + want);
            Key(vk::Esc);
        }
    }
    // One channel keeps its trailing blank.
    OpenOn("a.wav");
    // The file is still the last one written, mono at 48000, and one press reaches the channels.
    Key(vk::Down);
    EXPECT_EQ(Said(), " 1 channel ");
}

// Files as ffmpeg writes them (extensible for 24-bit, float, more than 2 channels and rates
// above 48 kHz; a LIST chunk before the data).
TEST_F(Info, WavValuesOfAPeersFiles) {
    if (std::system("command -v ffmpeg >/dev/null") != 0) GTEST_SKIP() << "ffmpeg is needed";
    // The expected texts follow from the arguments: the codec gives the bits, -ac the channels and
    // -ar the rate.
    struct Case {
        const char* args;
        const char *bits, *channels, *rate;
    } cases[] = {
        {"-ac 2 -ar 44100 -c:a pcm_s24le", "24 bits", "2 channels", "44100 samples per second"},
        {"-ac 2 -ar 44100 -c:a pcm_f32le", "32 bits float", "2 channels",
         "44100 samples per second"},
        {"-ac 1 -ar 96000 -c:a pcm_s16le", "16 bits", "1 channel ", "96000 samples per second"},
        {"-ac 6 -ar 48000 -c:a pcm_s16le", "16 bits", "6 channels", "48000 samples per second"},
        {"-ac 2 -ar 48000 -c:a pcm_s32le", "32 bits", "2 channels", "48000 samples per second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string path = work.Dir() + "peer.wav";
        std::string out;
        // The -y lets ffmpeg replace the file of the previous round without asking.
        ASSERT_TRUE(RunCommand("ffmpeg -loglevel error -f lavfi -i sine=duration=0.1 " +
                                   std::string(c.args) + " -y " + ShellQuote(path),
                               out))
            << out;
        OpenOn("peer.wav");
        EXPECT_EQ(Value(1), c.bits);
        EXPECT_EQ(Value(2), c.channels);
        EXPECT_EQ(Value(3), c.rate);
        Key(vk::Esc);
    }
}

TEST_F(Info, FileSizeWording) {
    // Below 1000 the plain count is said; from there the units go by thousands, so 999499 is still
    // 999 kilo and 3600000 is 4 Mega. An exact half goes to the even number: 2.5 gives 2 and 3.5
    // gives 4. The unit is chosen for the rounded number, so 1400 takes the singular in French. In
    // Russian 1, 4 and 5 take three different forms, and 21 takes that of 1.
    struct Case {
        uint64_t size;
        int language;
        const char* said;
    } cases[] = {
        {999, 0, " File size 999"},
        {1500, 0, " File size 2kilo bytes"},
        {2500, 0, " File size 2kilo bytes"}, // halves go to the even number
        {3500, 0, " File size 4kilo bytes"},
        {999499, 0, " File size 999kilo bytes"},
        {3600000, 0, " File size 4Mega bytes"},
        {2500000, 1, " Rozmiar pliku 2Mega bajtów"},
        {1500, 1, " Rozmiar pliku 2kilo bajtów"},
        // The unit takes the number's form where the language has forms.
        {1400, 3, " Taille du fichier 1 kilooctet"},
        {2500, 3, " Taille du fichier 2 kilooctets"},
        {1400, 6, " Размер файла: 1 килобайт"},
        {3500, 6, " Размер файла: 4 килобайта"},
        {5000, 6, " Размер файла: 5 килобайт"},
        {21000000, 6, " Размер файла: 21 мегабайт"},
    };
    for (const auto& c : cases) {
        work.Write("a.wav", WavFile(16, 2, 44100, 0));
        // Stretching the file gives large sizes without writing the data. The 44-byte header
        // survives in each case and still states no data, so the size has to come from the file
        // system.
        fs::resize_file(work.Path() / "a.wav", c.size);
        OpenOn("a.wav", c.language);
        for (int i = 0; i < 3; ++i)
            Key(vk::Down);
        EXPECT_EQ(Said(), c.said) << c.size;
        // Values sit at x 300 in the two languages placed by hand.
        if (c.language < 2) {
            EXPECT_EQ(Value(4), std::to_string(c.size)) << "the exact count is shown";
        }
        Key(vk::Esc);
    }
}

TEST_F(Info, TheEndsRepeatTheirLineAfterTheEffect) {
    work.Write("a.wav", WavFile(16, 2, 44100, 100));
    // An MP3 file without frames still gets its screen of six lines, so this test does not need
    // lame.
    work.Write("a.mp3", "no frames here");
    // `up` and `down` are effect numbers counted from 1, which is why the checks take one off to
    // index SoundStreams.
    struct Case {
        const char* file;
        int lines, up, down;
    } cases[] = {{"a.wav", 4, 2, 3}, {"a.mp3", 6, 4, 5}};
    for (const auto& c : cases) {
        OpenOn(c.file);
        const std::string first = Said();
        // Cleared so that the effect found next belongs to the key at the end of the list.
        fp.effects.ClearHeard();
        Key(vk::Up);
        ASSERT_EQ(fp.effects.Heard().size(), 1u);
        EXPECT_EQ(fp.effects.Heard()[0].wav, s.SoundStreams[size_t(c.up - 1)].Data);
        EXPECT_EQ(Said(), first) << c.file << ": line 1 again";
        EXPECT_GE(fp.speech.Heard().back().startMs, fp.effects.Heard()[0].endMs)
            << "the effect ends before the line is said";
        // One press fewer than there are lines, which stops on the last line without running into
        // the end.
        for (int i = 1; i < c.lines; ++i)
            Key(vk::Down);
        const std::string last = Said();
        fp.effects.ClearHeard();
        Key(vk::Down);
        EXPECT_EQ(fp.effects.Heard().at(0).wav, s.SoundStreams[size_t(c.down - 1)].Data);
        EXPECT_EQ(Said(), last) << c.file << ": the last line again";
        // The two screens keep separate positions; the line count tells which one this file used.
        EXPECT_EQ(c.lines == 4 ? s.Info.WavItem : s.Info.Mp3Item, c.lines);
        Key(vk::Esc);
    }
}

TEST_F(Info, CtrlRepeatsAndEscReturnsSilently) {
    work.Write("a.wav", WavFile(16, 1, 22050, 10));
    OpenOn("a.wav");
    Key(vk::Down);
    const size_t before = fp.speech.Heard().size();
    Key(vk::Ctrl, ModCtrl);
    // Exactly one more entry: the line is said once, and by this key.
    EXPECT_EQ(fp.speech.Heard().size(), before + 1);
    EXPECT_EQ(Said(), " 1 channel ");
    Key(vk::Esc);
    EXPECT_EQ(s.ScreenMode, ModeBrowse);
    EXPECT_EQ(fp.speech.Heard().size(), before + 1) << "nothing is said on the way back";
    EXPECT_EQ(s.Info.WavItem, 2) << "kept until the next F3";
    // Other keys do nothing on the screen.
    OpenOn("a.wav");
    // F3 is among them: pressed on the screen itself it does not open the file anew.
    for (uint16_t k : {vk::Left, vk::Enter, vk::F3, vk::Space})
        Key(k);
    EXPECT_EQ(s.ScreenMode, ModeWavInfo);
    EXPECT_EQ(s.Info.WavItem, 1);
}

TEST_F(Info, F3AndF4StopPlaybackFirst) {
    // 441000 bytes at 176400 a second are 2.5 seconds of sound, so playback is still going when
    // the next key comes.
    work.Write("a.wav", WavFile(16, 2, 44100, 441000));
    for (uint16_t k : {vk::F3, vk::F4}) {
        Select("a.wav");
        Key(vk::Enter);
        ASSERT_TRUE(fp.player.Sounding());
        Key(k);
        EXPECT_FALSE(fp.player.Sounding()) << k;
        EXPECT_FALSE(s.Playback.Playing);
        // Esc is sent only if the key opened a screen; either way the next round starts from the
        // list.
        if (s.ScreenMode != ModeBrowse) Key(vk::Esc);
    }
}

TEST_F(Info, WhatF3DoesOnOtherEntries) {
    // A folder with a file's ending: being a folder decides, not the name, and the user is asked
    // to select a file.
    work.Folder("x.mp3");
    OpenOn("x.mp3");
    EXPECT_EQ(Said(), "File info. Select file.");
    EXPECT_EQ(s.ScreenMode, ModeBrowse);
    OpenOn("x.mp3", 1);
    EXPECT_EQ(Said(), "Informacje o pliku. Wybierz plik.");
}

// The values of a file made by lame agree with what ffprobe says of it.
TEST_F(Info, Mp3ValuesAgreeWithFfprobe) {
    if (std::system("command -v lame >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "lame and ffprobe are needed";
    // The mode and version follow from the arguments: -m m is mono, -m s is plain stereo, and
    // 22.05 kHz is one of the lower rates that belong to MPEG 2.
    struct Case {
        const char* args;
        const char* mode;
        const char* version;
    } cases[] = {{"-b 256", "Joint Stereo", "MPEG 1"},
                 {"-b 64 -m m --resample 22.05", "Mono", "MPEG 2"},
                 {"-b 128 -m s", "Stereo", "MPEG 1"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(MakeMp3(work, "song.mp3", c.args));
        const std::string path = work.Dir() + "song.mp3";
        std::string probe;
        // The format options leave bare values, one to a line, which the stream below reads as
        // numbers.
        ASSERT_TRUE(RunCommand("ffprobe -v error -select_streams a:0 -show_entries "
                               "stream=bit_rate,sample_rate -of default=nw=1:nk=1 " +
                                   ShellQuote(path),
                               probe));
        std::istringstream in(probe);
        // ffprobe prints fields in its own order, sample_rate first, whatever the order of the
        // request.
        long rate = 0, bitRate = 0;
        in >> rate >> bitRate;
        OpenOn("song.mp3");
        ASSERT_EQ(s.ScreenMode, ModeMp3Info);
        EXPECT_EQ(List().At(300, 20)->text, "MP3 INFO:");
        // ffprobe counts bits per second, the screen thousands of them: 256000 is said as 256.
        EXPECT_EQ(Said(), "MP3 Bit Rate " + std::to_string(bitRate / 1000)) << c.args;
        EXPECT_EQ(Value(2), c.mode);
        EXPECT_EQ(Value(3), std::to_string(rate));
        EXPECT_EQ(Value(4), c.version);
        EXPECT_EQ(Value(5), std::to_string(fs::file_size(path)));
        EXPECT_EQ(Value(6), "Layer III");
        Key(vk::Esc);
    }
}

TEST_F(Info, Mp3LabelsAndTheLayerWording) {
    if (std::system("command -v lame >/dev/null") != 0) GTEST_SKIP() << "lame is needed";
    ASSERT_TRUE(MakeMp3(work, "song.mp3", "-b 256"));
    struct Case {
        int language;
        std::vector<std::string> said, labels;
    } cases[] = {
        {0,
         {"MP3 Bit Rate 256", "MP3 Channels Joint Stereo", "MP3 Sample Rate 44100",
          "MP3 version MPEG 1", "", "MP3 Layer LAYER 3"},
         {"MP3 Bit Rate - ", "MP3 Channels - ", "MP3 Sample Rate - ", "MP3 version - ",
          "MP3 File Length - ", "MP3 Layer - "}},
        {1,
         {"MP3 Bit Rata 256", "MP3 kanały Joint Stereo", "MP3 Sample Rata 44100",
          "MP3 wersja MPEG 1", "", "MP3 warstwa warstwa 3"},
         {"MP3 Bit Rate - ", "MP3 kanały - ", "MP3 Sample Raty - ", "MP3 wersja - ",
          "MP3 wielkość pliku - ", "MP3 warstwa - "}},
    };
    const std::string size = std::to_string(fs::file_size(work.Path() / "song.mp3"));
    for (const auto& c : cases) {
        OpenOn("song.mp3", c.language);
        for (int line = 1; line <= 6; ++line) {
            if (line > 1) Key(vk::Down);
            std::string want = c.said[size_t(line - 1)];
            if (line == 5) want = (c.language ? "MP3 wielkość pliku " : "MP3 File Length ") + size;
            EXPECT_EQ(Said(), want);
            EXPECT_EQ(BottomLine(), c.labels[size_t(line - 1)]);
            EXPECT_EQ(Label(line), c.labels[size_t(line - 1)]);
        }
        EXPECT_EQ(Value(6), "Layer III") << "drawn as the reader says";
        Key(vk::Esc);
    }
}

TEST_F(Info, AFileWithoutFramesShowsTheClearedValues) {
    // An MP3 frame begins with a byte of 0xFF, which this text never has, so no frame can be
    // found.
    work.Write("junk.mp3", std::string(5000, 'x'));
    OpenOn("junk.mp3");
    EXPECT_EQ(Said(), "MP3 Bit Rate 0");
    const char* values[] = {"0", "Unknown", "0", "MPEG ?", "0", "Layer ?"};
    for (int line = 1; line <= 6; ++line)
        EXPECT_EQ(Value(line), values[line - 1]);
    Key(vk::Up);
    EXPECT_EQ(s.Info.Mp3Header, nullptr) << "the reader lives only while the screen is drawn";
}

// The file is opened by the bytes of its name, which need not be UTF-8.
TEST_F(Info, ANameThatIsNotUtf8) {
    // In UTF-8 the byte E9 must be followed by two continuation bytes; here an "s" comes next, so
    // the name is not valid.
    const std::string raw = "t\xe9st.wav";
    std::ofstream(work.Path() / raw, std::ios::binary) << WavFile(16, 2, 48000, 8);
    s.UiLanguage = 0;
    ReadDirectoryAgain();
    // The row is looked up by RawName, which holds the bytes as they are on the disk.
    for (int32_t i = 0; i <= s.LastIndex; ++i)
        if (s.FileList[size_t(i)].RawName == raw) s.ListRow = i;
    // Stops the test here if the loop found no such row, since F3 would then open another entry.
    ASSERT_EQ(CurrentEntry(s).RawName, raw);
    Key(vk::F3);
    EXPECT_EQ(Value(3), "48000 samples per second");
    // 44 bytes of header and 8 of data.
    EXPECT_EQ(Value(4), "52");
}

TEST_F(Info, AFileGoneAfterTheListing) {
    work.Write("gone.wav", WavFile(16, 2, 44100, 8));
    work.Write("gone.mp3", "x");
    Select("gone.wav");
    // Removed only after Select, which lists the folder again; the entry has to stay in the list
    // for F3 to find its file gone.
    fs::remove(work.Path() / "gone.wav");
    Silence();
    Key(vk::F3);
    // Two boxes are expected: first that the file does not exist, then the system's reason.
    ASSERT_GE(fp.messageBox.Texts.size(), 2u);
    EXPECT_EQ(fp.messageBox.Texts[0], "The file does not exist...");
    auto said = Heard();
    EXPECT_NE(std::find(said.begin(), said.end(), "The file does not exist..."), said.end());
    EXPECT_EQ(said.back(), fp.messageBox.Texts.back()) << "the error is said too";
    EXPECT_EQ(said.back(), "There is no such file or folder.") << "the system's reason";
    // A repaint does not bring the error back for ever: the list replaces the screen.
    form.Dispatch({platform::EventType::Paint});
    EXPECT_EQ(s.ScreenMode, ModeBrowse);
    // Counted after the list is back, so that a second repaint can be shown to add no box.
    const size_t boxes = fp.messageBox.Texts.size();
    form.Dispatch({platform::EventType::Paint});
    EXPECT_EQ(fp.messageBox.Texts.size(), boxes);

    Select("gone.mp3");
    fs::remove(work.Path() / "gone.mp3");
    Key(vk::F3);
    // Unlike the WAV screen, the MP3 screen opens for a missing file and shows cleared values, as
    // for a file without frames.
    EXPECT_EQ(s.ScreenMode, ModeMp3Info);
    EXPECT_EQ(Said(), "MP3 Bit Rate 0");
}

TEST_F(Info, ARepaintReadsAndSpeaksAgain) {
    work.Write("a.wav", WavFile(16, 2, 44100, 8));
    OpenOn("a.wav");
    Key(vk::Down);
    Key(vk::Down);
    Key(vk::Down);
    fs::resize_file(work.Path() / "a.wav", 2000);
    Silence();
    form.Dispatch({platform::EventType::Resize});
    EXPECT_EQ(Said(), " File size 2kilo bytes") << "the size is read anew";
    // The repaint says the line again but keeps the position.
    EXPECT_EQ(s.Info.WavItem, 4);
}

} // namespace
} // namespace halvicor::test
