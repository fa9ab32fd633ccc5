// Playback from the file list, on the fake player's virtual time.
#include "Media.h"
#include "playback/Playback.h"
#include "shell/Dispatcher.h"
#include "shell/Entries.h"
#include "support/Fifo.h"
#include "support/Program.h"

namespace halvicor::test {
namespace {

namespace vk = platform::vk;

class Playback : public Converter {
  protected:
    // Two one-minute WAV files, an MP3 file, an MP3 file that cannot be decoded, a folder.
    void SetUp() override {
        for (const char* f : {"a.wav", "b.wav", "sub/d.wav"})
            work.Write(f, WavFile(16, 2, 44100, 0));
        for (const char* f : {"c.mp3", "bad.mp3"})
            work.Write(f, "x");
        for (const char* f : {"a.wav", "b.wav", "c.mp3", "sub/d.wav"})
            fp.player.Lengths[work.Dir() + f] = 60000;
        Start();
        Silence();
        fp.speech.ClearHeard();
    }
    void On(const std::string& name) { test_support::Select(s, name); }
    void Wait(uint64_t ms) { fp.clock.Advance(ms); }
    std::string Heard() const { return fp.player.Sounding() ? fp.player.FileName() : ""; }
    int32_t At() const { return fp.player.SoundingAt(); }
};

TEST_F(Playback, EnterStartsStopsAndSwitchesWithoutAWord) {
    On("a.wav");
    Key(vk::Enter);
    EXPECT_TRUE(s.Playback.Playing);
    EXPECT_EQ(Heard(), work.Dir() + "a.wav");
    Wait(1000);
    Key(vk::Enter);
    EXPECT_FALSE(s.Playback.Playing);
    EXPECT_EQ(Heard(), "");

    Key(vk::Enter);
    On("c.mp3");
    Key(vk::Enter);
    EXPECT_TRUE(s.Playback.Playing);
    EXPECT_EQ(Heard(), work.Dir() + "c.mp3");
    EXPECT_EQ(At(), 0);
    EXPECT_TRUE(fp.speech.Heard().empty()) << "playback says nothing";
    EXPECT_EQ(fp.player.FileName(), work.Dir() + "c.mp3");
}

TEST_F(Playback, AFilePlayedToItsEndIsStoppedByOneEnterAndRestartedByTheNext) {
    On("b.wav");
    Key(vk::Enter);
    Wait(61000);
    EXPECT_EQ(Heard(), "");
    EXPECT_TRUE(s.Playback.Playing) << "the end of the sound does not clear it";
    Key(vk::Enter);
    EXPECT_FALSE(s.Playback.Playing);
    EXPECT_EQ(Heard(), "");
    Key(vk::Enter);
    EXPECT_EQ(At(), 0);
}

struct SeekCase {
    const char* name;
    int startedAt;  // ms into the minute when the key comes; -1: never started
    bool stopFirst; // Enter stopped the file before the key
    uint16_t key;
    int32_t heardAt; // where the sound goes on; -1: silence
    std::vector<int32_t> seeks;
};

class Seeking : public Playback, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(Seeking, MovesByATenthOfTheFile) {
    const SeekCase& c = GetParam();
    On("a.wav");
    if (c.startedAt >= 0) {
        Key(vk::Enter);
        Wait(uint64_t(c.startedAt));
        if (c.stopFirst) Key(vk::Enter);
    }
    Key(c.key);
    EXPECT_EQ(At(), c.heardAt);
    EXPECT_EQ(fp.player.Seeks, c.seeks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Seeking,
    ::testing::Values(SeekCase{"LeftAt5sGoesToTheStart", 5000, false, vk::Left, 0, {0}},
                      SeekCase{"LeftAt30sGoesTo24s", 30000, false, vk::Left, 24000, {24000}},
                      SeekCase{"RightAt30sGoesTo36s", 30000, false, vk::Right, 36000, {36000}},
                      // 63 s is sent as it is; the refusal raises nothing, play goes on.
                      SeekCase{
                          "RightAt57sSendsPastTheEnd", 57000, false, vk::Right, 57000, {63000}},
                      SeekCase{"RightAtTheEndDoesNothing", 60000, false, vk::Right, -1, {}},
                      SeekCase{"LeftAfterStopDoesNothing", 30000, true, vk::Left, -1, {}},
                      SeekCase{"RightAfterStopDoesNothing", 30000, true, vk::Right, -1, {}},
                      SeekCase{"LeftBeforeAnyStartDoesNothing", -1, false, vk::Left, -1, {}},
                      SeekCase{"RightBeforeAnyStartDoesNothing", -1, false, vk::Right, -1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Playback, TheParentEntryLandingOnAWavFileStartsIt) {
    On("a.wav");
    const int32_t wavRow = s.ListRow;
    On("sub");
    Key(vk::Enter);
    ASSERT_EQ(s.CurrentDir, work.Dir() + "sub/");
    s.Browser.SavedListRow = wavRow; // the single slot, as a trip deeper down would leave it
    On("..");
    Key(vk::Enter);
    EXPECT_EQ(s.CurrentDir, work.Dir());
    EXPECT_EQ(CurrentEntry(s).Name, "a.wav");
    EXPECT_EQ(Heard(), work.Dir() + "a.wav");
}

TEST_F(Playback, ActionsOnAFileStopItAndMovesDoNot) {
    struct {
        uint16_t key;
        uint8_t modifiers;
        bool stops;
    } cases[] = {{vk::Down, 0, false}, {vk::Up, 0, false}, {vk::F2, 0, false},
                 {vk::Esc, 0, false},  {vk::F8, 0, true},  {vk::Shift, platform::ModShift, true},
                 {vk::F3, 0, true},    {vk::F4, 0, true}};
    for (const auto& c : cases) {
        ReturnToBrowse(s);
        On("a.wav");
        if (!s.Playback.Playing) Key(vk::Enter);
        ASSERT_TRUE(s.Playback.Playing);
        Key(c.key, c.modifiers);
        EXPECT_EQ(s.Playback.Playing, !c.stops) << "key " << c.key;
        EXPECT_EQ(Heard().empty(), c.stops) << "key " << c.key;
    }
}

// The decoder's own text never reaches the user: the reason is ours, in their language.
TEST_F(Playback, AnMp3ThatCannotBeOpenedShowsWhyAndPlaysNothing) {
    On("bad.mp3");
    for (const auto& [language, said] :
         {std::pair{0, "This file cannot be played. It is damaged: no MP3 sound was found in it."},
          std::pair{1, "Tego pliku nie można odtworzyć. Jest uszkodzony: nie znaleziono w nim "
                       "dźwięku MP3."}}) {
        s.UiLanguage = language;
        fp.messageBox.Texts.clear();
        Key(vk::Enter);
        ASSERT_EQ(fp.messageBox.Texts.size(), 1u);
        EXPECT_EQ(fp.messageBox.Texts[0], said);
        EXPECT_EQ(Last().second, said) << "spoken";
        EXPECT_FALSE(s.Playback.Playing);
        EXPECT_EQ(Heard(), "");
    }

    // A vanished MP3 file is passed over in silence.
    On("c.mp3");
    fs::remove(work.Path() / "c.mp3");
    Key(vk::Enter);
    EXPECT_EQ(fp.messageBox.Texts.size(), 1u);
    EXPECT_FALSE(s.Playback.Playing);
}

// A pipe would hold the program for good in its open, a device would be read without end:
// only regular files reach the player.
TEST_F(Playback, WhatIsNotARegularFileIsRefusedWithTheReason) {
    test_support::Fifo wavPipe(work / "pipe.wav"), mp3Pipe(work / "pipe.mp3");
    fs::create_symlink("/dev/null", work.Path() / "null.wav");
    form.Dispatch({platform::EventType::Paint}); // lists them
    struct {
        const char* name;
        const char* box;
    } cases[] = {{"pipe.wav", "This file cannot be played. It is not a regular file."},
                 {"null.wav", "This file cannot be played. It is not a regular file."},
                 {"pipe.mp3", "This file cannot be played. It is not a regular file."}};
    for (const auto& c : cases) {
        On(c.name);
        Key(vk::Enter);
        ASSERT_FALSE(fp.messageBox.Texts.empty()) << c.name;
        EXPECT_EQ(fp.messageBox.Texts.back(), c.box) << c.name;
        EXPECT_EQ(Last().second, c.box) << c.name << ": spoken";
        EXPECT_FALSE(s.Playback.Playing) << c.name;
    }
    EXPECT_FALSE(wavPipe.ReaderWasHeld());
    EXPECT_FALSE(mp3Pipe.ReaderWasHeld());

    // A refused file stops the one playing, as a file the player refuses does.
    On("a.wav");
    Key(vk::Enter);
    On("pipe.wav");
    Key(vk::Enter);
    EXPECT_EQ(Heard(), "");
}

// What the mixer cannot play never reaches it, and the user hears why: it divides by the
// channel count, refuses a rate of 0 and the compressed formats other than A-law and µ-law.
TEST_F(Playback, AWavFileThePlayerCannotPlayIsRefusedWithTheReason) {
    // The format tag, at byte 20 of the plain header, and the block align at 32.
    auto format = [](std::string wav, uint16_t tag, uint16_t align) {
        wav[20] = char(tag & 0xFF), wav[21] = char(tag >> 8);
        wav[32] = char(align & 0xFF), wav[33] = char(align >> 8);
        return wav;
    };
    std::string zero = WavFile(16, 0, 44100, 400);
    zero.replace(28, 4, std::string("\x10\xB1\x02\0", 4)); // a byte rate all the same
    // A chunk before "fmt ", which the reader does not take but the mixer plays.
    auto listFirst = [](std::string wav) {
        wav.insert(12, std::string("LIST\x04\0\0\0INFO", 12));
        const uint32_t riff = uint32_t(wav.size() - 8);
        for (int i = 0; i < 4; ++i)
            wav[size_t(4 + i)] = char((riff >> (8 * i)) & 0xFF);
        return wav;
    };
    const std::string damaged = "Its header is damaged.";
    struct {
        const char* name;
        std::string content;
        std::string why; // empty: it plays
    } cases[] = {
        {"zero.wav", zero, damaged},
        {"listzero.wav", listFirst(zero), damaged},
        {"rate0.wav", WavFile(16, 2, 0, 400), damaged},
        {"text.wav", "not a wave", "It is not a WAV file."},
        {"empty.wav", "", "It is not a WAV file."},
        {"adpcm.wav", format(WavFile(4, 1, 22050, 512), 2, 256),
         "It is compressed (ADPCM), which the player does not play."},
        {"gsm.wav", format(WavFile(0, 1, 8000, 650), 0x31, 65),
         "It is compressed (GSM), which the player does not play."},
        {"odd.wav", format(WavFile(8, 1, 8000, 650), 0x1234, 1),
         "It is compressed (format 4660), which the player does not play."},
        {"twelve.wav", format(WavFile(12, 1, 44100, 400), 1, 2),
         "It has 12-bit samples, which the player does not play."},
        {"nine.wav", WavFile(16, 9, 44100, 1800), "It has 9 channels; up to 8 can be played."},
        {"list.wav", listFirst(WavFile(16, 1, 22050, 4410)), ""},
        {"alaw.wav", format(WavFile(8, 1, 8000, 800), 6, 1), ""},
        {"float.wav", format(WavFile(64, 2, 44100, 1600), 3, 16), ""},
    };
    for (const auto& c : cases)
        work.Write(c.name, c.content);
    form.Dispatch({platform::EventType::Paint});
    for (const auto& c : cases) {
        StopPlayback(s);
        fp.messageBox.Texts.clear();
        On(c.name);
        Key(vk::Enter);
        if (!c.why.empty()) {
            ASSERT_EQ(fp.messageBox.Texts.size(), 1u) << c.name;
            EXPECT_EQ(fp.messageBox.Texts[0], "This file cannot be played. " + c.why) << c.name;
            EXPECT_FALSE(s.Playback.Playing) << c.name;
        } else {
            EXPECT_TRUE(fp.messageBox.Texts.empty()) << c.name;
            EXPECT_EQ(Heard(), work / c.name) << c.name;
        }
    }
    // In Polish.
    s.UiLanguage = 1;
    for (const auto& [name, said] :
         {std::pair{"adpcm.wav", "Tego pliku nie można odtworzyć. Jest skompresowany (ADPCM), a "
                                 "odtwarzacz nie odtwarza tego formatu."},
          std::pair{"nine.wav", "Tego pliku nie można odtworzyć. Ma 9 kanałów; można odtworzyć "
                                "najwyżej 8."},
          std::pair{"text.wav", "Tego pliku nie można odtworzyć. To nie jest plik WAV."}}) {
        On(name);
        Key(vk::Enter);
        EXPECT_EQ(Last().second, said);
    }
}

TEST_F(Playback, WithoutAnAudioDeviceOpenFailsWithAClearReason) {
    fp.audio.Open = false;
    On("a.wav");
    Key(vk::Enter);
    const std::string said = "This file cannot be played. There is no sound device.";
    ASSERT_EQ(fp.messageBox.Texts.size(), 1u);
    EXPECT_EQ(fp.messageBox.Texts[0], said);
    EXPECT_EQ(Last().second, said) << "the box is spoken";
    EXPECT_FALSE(s.Playback.Playing);
}

// After a failed open nothing is open while Playing still holds: Left and Right do nothing
// (no error about a device the user never heard of).
TEST_F(Playback, AfterAFailedOpenLeftAndRightDoNothing) {
    On("a.wav");
    Key(vk::Enter);
    On("bad.mp3");
    Key(vk::Enter); // the old device is closed, Playing stays
    EXPECT_TRUE(s.Playback.Playing);
    const size_t boxes = fp.messageBox.Texts.size();
    Key(vk::Left);
    Key(vk::Right);
    EXPECT_EQ(fp.messageBox.Texts.size(), boxes);
    EXPECT_TRUE(fp.player.Seeks.empty());
    Key(vk::Enter); // the same name: clears Playing
    EXPECT_FALSE(s.Playback.Playing);
}

TEST(PlaybackLog, OpenPlaySeekAndCloseLines) {
    TempDir dir;
    dir.Write("caf\xc3\xa9.wav", WavFile(16, 2, 44100, 0));
    const std::string logPath = dir.Dir() + "events.log";
    platform::fake::FakePlatform fp(logPath);
    fp.player.Lengths[dir.Dir() + "caf\xc3\xa9.wav"] = 10000;
    AppState s(fp.Get());
    s.CurrentDir = dir.Dir();
    s.FileList = {FileEntry{0, "caf\xc3\xa9.wav", "caf\xc3\xa9.wav"}};
    TogglePlayback(s);
    fp.clock.Advance(2500);
    SeekForward(s);
    StopPlayback(s);
    StopPlayback(s); // nothing open: no line
    std::ifstream in(logPath);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = dir.Dir() + "caf\xc3\xa9.wav";
    EXPECT_EQ(all, "open\t" + path + "\nplay\t0\nseek\t3500\nplay\t3500\nclose\t" + path + "\n");
}

} // namespace
} // namespace halvicor::test
