// The delete and exit questions, their screens, and the program's exit.
#include "Media.h"
#include "Pictures.h"
#include "conversion/Conversion.h"
#include "questions/Questions.h"
#include "shell/Entries.h"
#include "shell/Voice.h"
#include "support/Program.h"

namespace halvicor::test {
namespace {

namespace vk = platform::vk;
using platform::Color;

// The tests drive the running program through Key and read the results back from its state, the
// fake speech, the fake window and the real files in the work folder. The WAV and the MP3 file are
// both needed because the delete question takes its colour from the kind of file; the folder is
// there to be refused.
class Questions : public Converter {
  protected:
    void SetUp() override {
        work.Write("song.wav", WavFile(16, 2, 44100, 0)); // a header the player takes
        work.Write("tune.mp3", "x");
        work.Folder("dir");
        Start();
        Silence();
    }
    void On(const std::string& name) { test_support::Select(s, name); }
    // Takes the texts out as it reads them, so each call returns what was spoken since the
    // previous call or ClearHeard, and a second call in a row returns nothing.
    std::vector<std::string> Said() {
        auto t = fp.speech.Texts();
        fp.speech.ClearHeard();
        return t;
    }
    // A pixel of the upper picture as the window shows it (1920 x 880, stretched from 900 x 450).
    Color At(int x, int y) const { return fp.window.Pixel(x * 1920 / 900, y * (1080 - 200) / 450); }
};

TEST_F(Questions, DeleteAsksInEnglishAndSwitchesWithEveryArrow) {
    // The expected texts are the same for both values: this question and its answers do not follow
    // the interface language.
    for (int lang : {0, 1}) {
        s.UiLanguage = lang;
        On("song.wav");
        fp.speech.ClearHeard();
        Key(vk::F8);
        EXPECT_EQ(s.ScreenMode, ModeDeleteConfirm);
        // The comparison is exact, including the missing space between the file name and "choose".
        EXPECT_EQ(Said(), std::vector<std::string>{"delete file song.wavchoose. yes or no."});
        // The question opens on no, so the first press of a key gives YES and the second NO: four
        // keys pressed twice make the eight answers below.
        for (uint16_t k : {vk::Up, vk::Down, vk::Left, vk::Right}) {
            Key(k);
            Key(k);
        }
        EXPECT_FALSE(s.Delete.Choice) << "two presses return to the first answer";
        EXPECT_EQ(Said(),
                  (std::vector<std::string>{"YES", "NO", "YES", "NO", "YES", "NO", "YES", "NO"}));
        Key(vk::Ctrl, platform::ModCtrl);
        EXPECT_EQ(Said(), std::vector<std::string>{"NO"}) << "Ctrl repeats the answer";
        Key(vk::Esc);
        EXPECT_EQ(s.ScreenMode, ModeBrowse);
        // Said emptied the list after the Ctrl check, so this covers Esc alone: leaving the
        // question is silent.
        EXPECT_TRUE(Said().empty());
    }
    EXPECT_TRUE(fs::exists(work.Path() / "song.wav"));
}

TEST_F(Questions, UpThenEnterDeletesUpUpThenEnterKeeps) {
    On("song.wav");
    Key(vk::F8);
    Key(vk::Up);
    // The second Up turns yes back into no, so Enter returns to the list and the file stays for
    // the second half of the test.
    Key(vk::Up);
    Key(vk::Enter);
    EXPECT_TRUE(fs::exists(work.Path() / "song.wav"));
    On("song.wav");
    Key(vk::F8);
    Key(vk::Up);
    // Drops the question and the YES already spoken, so the empty check at the end covers just the
    // deletion.
    fp.speech.ClearHeard();
    Key(vk::Enter);
    EXPECT_EQ(s.ScreenMode, ModeBrowse);
    EXPECT_FALSE(fs::exists(work.Path() / "song.wav"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"dir", "tune.mp3"}));
    EXPECT_TRUE(Said().empty());
}

TEST_F(Questions, AFolderIsRefusedAndAVanishedFileAskedInSilence) {
    for (int lang : {0, 1}) {
        s.UiLanguage = lang;
        On("dir");
        fp.speech.ClearHeard();
        Key(vk::F8);
        EXPECT_EQ(s.ScreenMode, ModeBrowse);
        EXPECT_EQ(Said(), std::vector<std::string>{lang ? "Wybierz plik" : "Select file"});
    }
    On("tune.mp3");
    fs::remove(work.Path() / "tune.mp3");
    fp.speech.ClearHeard();
    // The file was removed behind the program's back, so the list still has its entry. The
    // question opens for it all the same, but without the spoken text.
    Key(vk::F8);
    EXPECT_EQ(s.ScreenMode, ModeDeleteConfirm);
    EXPECT_TRUE(Said().empty());
    Key(vk::Up);
    Key(vk::Enter); // nothing to delete: only back to the list
    EXPECT_EQ(s.ScreenMode, ModeBrowse);
}

// The question acts on the file it named when it opened. Here that file goes, and the
// conversion's last tick reads the folder again under the question: the cursor then
// stands on the next file, which must be neither drawn nor deleted.
TEST_F(Questions, TheQuestionKeepsTheFileItNamedWhenTheListChangesUnderIt) {
    On("song.wav");
    Key(vk::F8);
    fs::remove(work.Path() / "song.wav");
    // Sets up the state of a finished conversion, so that the direct call of the timer handler
    // takes the path that reads the folder again.
    s.EncodeProgress = 100;
    s.Timer2.Enabled = true;
    Timer2Timer(s);
    // Confirms that the cursor really moved; without this the checks below could pass with the
    // list unchanged.
    EXPECT_EQ(CurrentEntry(s).Name, "tune.mp3");
    // Wipes the earlier drawing, so the green found next must come from this repaint. A question
    // about the MP3 file would be blue at the same point.
    fp.window.FillBlack();
    form.Dispatch({platform::EventType::Paint});
    EXPECT_EQ(At(450, 440), platform::colors::Green) << "the WAV file's question";
    Key(vk::Ctrl, platform::ModCtrl);
    EXPECT_EQ(At(450, 440), platform::colors::Green);
    Key(vk::Up);
    Key(vk::Enter);
    // Yes was chosen for a file that is gone: no deletion may reach the file system, not even one
    // for the entry now under the cursor.
    EXPECT_TRUE(fp.fs.Deleted.empty());
    EXPECT_TRUE(fs::exists(work.Path() / "tune.mp3"));
}

// The answers are drawn in the language's words, but spoken in English in both.
TEST_F(Questions, ThePolishQuestionDrawsTakNieAndSaysYesNo) {
    struct {
        int lang;
        const char *yes, *no;
    } langs[] = {{0, "YES", "NO"}, {1, "TAK", "NIE"}};
    for (const auto& l : langs) {
        SCOPED_TRACE(l.lang);
        s.UiLanguage = l.lang;
        On("song.wav");
        fp.speech.ClearHeard();
        Key(vk::F8);
        const auto& c = *s.ListBitmap;
        EXPECT_TRUE(Shows(fp.window, c, 10, 50, 63, "Delete file: ", platform::colors::White));
        // The chosen answer is white and drawn with 400, the other black and with 100. Up swaps
        // these roles, and the places change with them.
        EXPECT_TRUE(Shows(fp.window, c, 250, 100, 400, l.no, platform::colors::White));
        EXPECT_TRUE(Shows(fp.window, c, 20, 250, 100, l.yes, platform::colors::Black));
        Key(vk::Up);
        EXPECT_TRUE(Shows(fp.window, c, 20, 100, 400, l.yes, platform::colors::White));
        EXPECT_TRUE(Shows(fp.window, c, 750, 250, 100, l.no, platform::colors::Black));
        Key(vk::Down);
        EXPECT_EQ(Said(), (std::vector<std::string>{"delete file song.wavchoose. yes or no.", "YES",
                                                    "NO"}));
        Key(vk::Esc);
    }
    // The words of one language are not those of the other.
    s.UiLanguage = 1;
    // Esc left the cursor on song.wav, so the same question opens again. The English word is
    // looked for at the very place, size and colour where the first pass found it.
    Key(vk::F8);
    EXPECT_FALSE(Shows(fp.window, *s.ListBitmap, 250, 100, 400, "NO", platform::colors::White));
}

TEST_F(Questions, ARefusedDeletionIsSaid) {
    fp.fs.RefuseDelete = true;
    for (auto [lang, text] : {std::pair{0, "The file could not be deleted."},
                              std::pair{1, "Nie można usunąć pliku."}}) {
        s.UiLanguage = lang;
        On("song.wav");
        Key(vk::F8);
        // Right moves from the initial no to yes; without it Enter would just close the question
        // and no deletion would be tried.
        Key(vk::Right);
        fp.speech.ClearHeard();
        Key(vk::Enter);
        EXPECT_EQ(Said(), std::vector<std::string>{text});
        EXPECT_EQ(s.ScreenMode, ModeBrowse);
        EXPECT_TRUE(fs::exists(work.Path() / "song.wav"));
    }
}

TEST_F(Questions, ExitAsksAndSwitchesWithoutCtrlRepeats) {
    struct {
        int lang;
        const char* question;
        const char* yes;
        const char* no;
    } langs[] = {{0, "Exit program? no ", "YES", "NO"},
                 {1, "WYJŚCIE Z PROGRAMU? nie", "TAK", "NIE"}};
    for (const auto& l : langs) {
        s.UiLanguage = l.lang;
        fp.speech.ClearHeard();
        Key(vk::Esc);
        EXPECT_EQ(s.ScreenMode, ModeExitConfirm) << "the same Esc does not answer it";
        // Each arrow flips the answer: yes, no, yes, no. The question thus ends on no, which the
        // Enter below relies on. Unlike in the delete question, the answers are spoken in the
        // interface language.
        for (uint16_t k : {vk::Left, vk::Right, vk::Up, vk::Down})
            Key(k);
        // Adds nothing to what is heard: the expected list ends with the fourth arrow's answer.
        Key(vk::Ctrl, platform::ModCtrl);
        EXPECT_EQ(Said(), (std::vector<std::string>{l.question, l.yes, l.no, l.yes, l.no}));
        Key(vk::Enter); // no: back to the list
        EXPECT_EQ(s.ScreenMode, ModeBrowse);
        Key(vk::Esc);
        Key(vk::Esc);
        EXPECT_EQ(s.ScreenMode, ModeBrowse);
    }
}

TEST_F(Questions, EscCutsOffSpeechAtOnceAndPlaybackGoesOn) {
    fp.player.Lengths[work.Dir() + "song.wav"] = 60000;
    On("song.wav");
    Key(vk::Enter);
    // The text is long enough to be still sounding when Esc comes, as the clock is not advanced in
    // between.
    SpeakText(s, 0, std::string(200, 'a'));
    const uint64_t now = fp.clock.NowMs();
    Key(vk::Esc);
    const auto& heard = fp.speech.Heard();
    ASSERT_GE(heard.size(), 2u);
    // The last entry is the exit question, so the one before it is the long text that Esc
    // interrupted.
    EXPECT_TRUE(heard[heard.size() - 2].cutOff);
    EXPECT_EQ(heard[heard.size() - 2].endMs, now) << "released, not paused";
    EXPECT_TRUE(fp.player.Sounding());
}

TEST_F(Questions, YesEndsTheProgramWithCodeOneAfterTheExitSound) {
    fp.player.Lengths[work.Dir() + "song.wav"] = 60000;
    On("song.wav");
    Key(vk::Enter);
    // Switched on by hand, so that the check after the exit shows that the program turned it off.
    s.Timer3.Enabled = true;
    Key(vk::Esc);
    Key(vk::Right);
    fp.effects.ClearHeard();
    const uint64_t before = fp.clock.NowMs();
    // Starts at 0, so the check for 1 also fails if Enter returns without throwing.
    int code = 0;
    // Under test the program's end arrives as an exception, which leaves the state and the fakes
    // available for the checks below.
    try {
        Key(vk::Enter);
    } catch (const ProgramEnd& end) {
        code = end.Code;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(s.ScreenMode, ModeExiting);
    EXPECT_FALSE(s.Timer3.Enabled);
    ASSERT_EQ(fp.effects.Heard().size(), 1u);
    EXPECT_EQ(fp.effects.Heard()[0].wav.size(), 272u);
    EXPECT_TRUE(fp.effects.Heard()[0].wait);
    // 272 bytes less the 44 of the header leave 228 bytes of sound; 228 * 1000 / 8000 is 28 ms in
    // whole numbers. The virtual clock must have moved by exactly that.
    EXPECT_EQ(fp.clock.NowMs() - before, uint64_t((272 - 44) * 1000 / 8000))
        << "the sound is heard to its end";
    EXPECT_TRUE(s.SoundStreams.empty());
    EXPECT_FALSE(s.ListBitmap);
    EXPECT_TRUE(fp.player.Sounding()) << "playback ends only with the process";
}

TEST_F(Questions, TheScreensShowTheAnswerInItsColours) {
    struct {
        const char* entry;
        Color no;
    } cases[] = {{"song.wav", platform::colors::Green}, {"tune.mp3", platform::colors::Blue}};
    for (const auto& c : cases) {
        On(c.entry);
        Key(vk::F8);
        // The point lies near the lower edge of the picture: 450, 440 becomes 960, 860 in the
        // window. Its colour tells the answer: green or blue for no, by the kind of file, and red
        // for yes.
        EXPECT_EQ(At(450, 440), c.no);
        EXPECT_EQ(At(2, 2), platform::colors::Black) << "outside the rounded corner";
        Key(vk::Up);
        EXPECT_EQ(At(450, 440), (Color{255, 0, 0}));
        Key(vk::Esc);
    }
    // The Esc in the loop closed the delete question, so this one opens the exit question, whose
    // no is green whatever file is selected.
    Key(vk::Esc);
    EXPECT_EQ(At(450, 440), platform::colors::Green);
    Key(vk::Left);
    EXPECT_EQ(At(450, 440), (Color{255, 0, 0}));
    // The large answer is drawn white on its gray and black shadow.
    bool white = false;
    // Looks for any white point in the area of the large answer, in steps of two pixels, so the
    // check does not depend on the exact shape of the letters.
    for (int y = 150; y < 400 && !white; y += 2)
        for (int x = 30; x < 400 && !white; x += 2)
            white = At(x, y) == platform::colors::White;
    EXPECT_TRUE(white);
    // A repaint draws the question again.
    fp.window.FillBlack();
    form.Dispatch({platform::EventType::Paint});
    EXPECT_EQ(At(450, 440), (Color{255, 0, 0}));
}

} // namespace
} // namespace halvicor::test
