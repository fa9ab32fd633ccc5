#include "ConversionFixture.h"
#include "conversion/Conversion.h"
#include "platform/Keys.h"

#include <chrono>
#include <thread>

namespace {

using namespace conversion_test;
using platform::ModShift;
namespace vk = platform::vk;

class Decode : public Program {
  protected:
    void SetUp() override {
        Start();
        work.Write("Song.mp3", std::string("not really an mp3"));
        form.Dispatch({platform::EventType::Paint});
        Select("Song.mp3");
    }
    // Ticks Timer1 about every 100 ms until the decoding has ended (10 s at most).
    int TickUntilDone() {
        int ticks = 0;
        for (; s.Timer1.Enabled && ticks < 100; ++ticks) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            halvicor::Timer1Timer(s);
        }
        return ticks;
    }
    std::string Tools() const { return tools.Dir(); }
    TempDir tools;
};

TEST_F(Decode, AToolStillWritingIsWaitedForHoweverSlowly) {
    // The output stands still for a second while the tool still works.
    tools.Script("lame", "printf 'RIFF' > \"$3\"; sleep 1; printf 'WAVEfmt rest' >> \"$3\"\n");
    ScopedPath path(Tools());
    Key(vk::Shift, ModShift);
    EXPECT_EQ(Heard().back(), "converting " + work / "Song.mp3" + " to wav");
    EXPECT_EQ(s.ScreenMode, halvicor::ModeBusy);
    EXPECT_EQ(s.DecodeParams, "--decode " + halvicor::DecodeFolder(s) + "/TMP.MP3 " +
                                  halvicor::DecodeFolder(s) + "/TMP.WAV");
    Key(vk::Esc);
    Key(vk::Up);
    EXPECT_EQ(s.ScreenMode, halvicor::ModeBusy) << "keys do nothing meanwhile";

    EXPECT_GT(TickUntilDone(), 3);
    EXPECT_EQ(ReadAll(work / "Song.wav"), "RIFFWAVEfmt rest") << "not cut off";
    EXPECT_EQ(Heard().back(), "finish");
    EXPECT_EQ(s.ScreenMode, halvicor::ModeBrowse);
    EXPECT_TRUE(Logged("convert\t" + work / "Song.mp3" + "\t" + work / "Song.wav"));
    EXPECT_TRUE(Logged("converted\t" + work / "Song.wav"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"..", "Song.mp3", "Song.wav"}));

    struct stat st {};
    ASSERT_EQ(::stat(halvicor::DecodeFolder(s).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Decode, EveryFailureIsSpokenAndLeadsBackToTheList) {
    struct Case {
        const char* what;
        const char* script; // nullptr: no lame at all
        std::string reason;
    } cases[] = {
        {"the tool fails", "echo oops >&2; exit 3\n", "lame ended with error 3."},
        {"no output", "exit 0\n", "lame wrote no WAV file."},
        {"an empty output", ": > \"$3\"\n", "lame wrote no WAV file."},
        {"no tool", nullptr, "The lame tool was not found."},
    };
    work.Write("Song.wav", std::string("the user's own"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir bin;
        if (c.script) bin.Script("lame", c.script);
        ScopedPath path(bin.Dir());
        Select("Song.mp3");
        Key(vk::Shift, ModShift);
        TickUntilDone();
        EXPECT_EQ(Heard().back(), "Conversion failed. " + c.reason);
        EXPECT_EQ(s.ScreenMode, halvicor::ModeBrowse);
        EXPECT_FALSE(s.Timer1.Enabled);
        EXPECT_EQ(ReadAll(work / "Song.wav"), "the user's own");
    }
    // A source that cannot be read ends it before the tool starts.
    fs::remove(work / "Song.mp3");
    Select("Song.mp3");
    s.UiLanguage = 1;
    Key(vk::Shift, ModShift);
    EXPECT_EQ(Heard().back().rfind("Konwersja nie powiodła się. ", 0), 0u) << Heard().back();
    EXPECT_EQ(s.ScreenMode, halvicor::ModeBrowse);
    EXPECT_FALSE(s.Timer1.Enabled);
}

TEST_F(Decode, TheMeterRunsAndConvertingIsSaidEveryTwentyFirstTick) {
    tools.Script("lame", "sleep 2; exit 1\n");
    ScopedPath path(Tools());
    Key(vk::Shift, ModShift);
    std::vector<int> spokenAt;
    for (int i = 1; i <= 42; ++i) {
        size_t before = Heard().size();
        halvicor::Timer1Timer(s);
        if (Heard().size() > before) spokenAt.push_back(i);
        if (i == 3) {
            EXPECT_EQ(s.TimerTicks, 3);
        }
    }
    EXPECT_EQ(spokenAt, (std::vector<int>{21, 42}));
    EXPECT_EQ(Heard().back(), "converting");
    EXPECT_EQ(s.TimerTicks, 0);
    TickUntilDone(); // the tool ends on its own
}

TEST_F(Decode, TheRealToolGivesWhatItGivesByItself) {
    // A real MP3 first, made by lame itself.
    work.Write("tone.wav", MakeWav({}, Tone16(2, 44100, 1.5)));
    Output("lame --quiet -b 128 '" + work / "tone.wav" + "' '" + work / "Song.mp3" + "' 2>&1");
    Output("lame --quiet --decode '" + work / "Song.mp3" + "' '" + work / "peer.wav" + "' 2>&1");
    ASSERT_GT(ReadAll(work / "peer.wav").size(), 44u);
    Key(vk::Shift, ModShift);
    TickUntilDone();
    EXPECT_EQ(Heard().back(), "finish");
    const std::string ours = ReadAll(work / "Song.wav"), peer = ReadAll(work / "peer.wav");
    EXPECT_EQ(ours.size(), peer.size());
    EXPECT_TRUE(ours == peer) << "sample for sample";
}

} // namespace
