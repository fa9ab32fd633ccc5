/*
 * Converts whole folders of WAV or MP3 files by key presses on the form, then checks what is
 * spoken, logged and left on disk. Worker threads run in real time, while the fake tools and the
 * spoken progress follow the fake clock. The tests therefore drive the conversion by hand: a tick
 * waits for the workers' news, moves the clock by the amount asked and runs one turn of the
 * conversion. F7 asks the question, yes and Enter start the work, and the ticks carry it on until
 * Timer4 is off.
 */
#include "ConversionFixture.h"
#include "batch/FolderConversion.h"
#include "batch/Workers.h"
#include "platform/Keys.h"

#include <chrono>
#include <set>
#include <thread>

namespace {

using namespace conversion_test;
using platform::ModCtrl;
using platform::ModShift;
namespace vk = platform::vk;

class Folder : public Program {
  protected:
    void SetUp() override { Start(); }
    void List() { form.Dispatch({platform::EventType::Paint}); }
    // Whether a worker has a job: an encoding, or a decoding's copy.
    bool WorkersBusy() const {
        // A decoding at step 2 has no worker job, so it is left out. If it counted, a tick could
        // sleep through its whole wait for news that no worker is going to send.
        for (const auto& f : s.Batch.Files)
            if (f.step == halvicor::BatchFile::Working && (s.Batch.ToMp3 || f.decodeStep != 2))
                return true;
        return false;
    }
    // Waits (in real time) for the workers' news, then ticks as the loop would.
    void Tick(uint64_t advanceMs = 0) {
        // Gives up after 5000 sleeps of a millisecond, about five seconds, so a worker that never
        // reports can't hang the test. The tick below runs either way.
        for (int i = 0; i < 5000 && WorkersBusy() && !halvicor::FolderConversionNews(s); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fp.clock.Advance(advanceMs);
        halvicor::FolderConversionTick(s);
    }
    // Ticks a second at a time until the conversion has ended (200 ticks at most).
    void RunToEnd() {
        // News already waiting is taken up with the clock standing still. Without news the clock
        // moves a second, which is what brings a fake tool to its end time.
        for (int i = 0; i < 200 && s.Timer4.Enabled; ++i)
            Tick(halvicor::FolderConversionNews(s) ? 0 : 1000);
        ASSERT_FALSE(s.Timer4.Enabled);
    }
    // The text of the last message box in the log, without its "box" and tab, or an empty string
    // if there was none.
    std::string Box() const {
        std::string last;
        for (const auto& l : Log())
            if (l.rfind("box\t", 0) == 0) last = l.substr(4);
        return last;
    }
    // The fake tool writes to the path in its third argument, which a recorded run holds as
    // args[2].
    void Lame(platform::fake::FakeProgram program) {
        program.outputArg = 3;
        fp.launcher.Programs["lame"] = std::move(program);
    }
    const Bytes tone = MakeWav({}, Tone16(2, 44100, 0.3));
    const Bytes goodWav = MakeWav({}, Tone16(2, 44100, 0.1));
    // Built from goodWav, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    const std::string good{goodWav.begin(), goodWav.end()};
};

TEST_F(Folder, TheQuestionCountsTheFilesOfTheCurrentKindAndAsksAsTheDeleteQuestionDoes) {
    work.Write("a.wav", tone);
    work.Write("b.WAV", tone);
    work.Write("c.mp3", std::string("x"));
    work.Write("sub/d.wav", tone);
    work.Write("empty/notes.txt");
    List();
    // The selected file sets the kind. The count is 2 because the extension's case doesn't matter
    // and sub/d.wav, one folder down, is left out.
    Select("b.WAV");
    Key(vk::F7);
    EXPECT_EQ(s.ScreenMode, halvicor::ModeFolderConvert);
    EXPECT_EQ(Heard().back(), "Convert 2 WAV files to MP3? NO");
    Key(vk::Up);
    EXPECT_EQ(Heard().back(), "YES");
    Key(vk::Right);
    EXPECT_EQ(Heard().back(), "NO");
    Key(vk::Enter);
    EXPECT_EQ(s.ScreenMode, halvicor::ModeBrowse) << "no goes back";
    EXPECT_FALSE(fs::exists(work / "A.mp3"));

    Select("c.mp3");
    Key(vk::F7);
    EXPECT_EQ(Heard().back(), "Convert 1 MP3 file to WAV? NO");
    // Moves the answer to yes first, so that Esc is tried where Enter would have started the
    // conversion.
    Key(vk::Left);
    Key(vk::Esc);
    EXPECT_EQ(s.ScreenMode, halvicor::ModeBrowse) << "Esc goes back, even on yes";
    EXPECT_TRUE(fp.launcher.Runs.empty());

    Select("sub");
    Key(vk::F7);
    EXPECT_EQ(Heard().back(), "Select a WAV or MP3 file.");
    EXPECT_EQ(s.ScreenMode, halvicor::ModeBrowse);
    Select("empty");
    Key(vk::Enter);
    Key(vk::F7);
    EXPECT_EQ(Heard().back(), "There is no WAV or MP3 file here.");
}

TEST_F(Folder, EachMp3IsTheOneShiftMakesAndTheRefusalsAreSummedUp) {
    const Bytes mono8 = MakeWav({.channels = 1, .rate = 22050, .bits = 8}, Bytes(8000, 0x90));
    const Bytes adpcm = MakeWav({.format = 2}, Bytes(400, 1));
    work.Write("one.wav", tone);
    work.Write("two.wav", mono8);
    work.Write("bad.wav", adpcm);
    work.Write("Dup.wav", tone);
    // The two names differ only in case, so the test needs a file system that keeps them apart.
    work.Write("DUP.WAV", tone); // makes DUP.mp3 as Dup.wav does, and comes first
    List();
    Select("one.wav");
    Key(vk::F7);
    Key(vk::Down);
    Key(vk::Enter);
    EXPECT_EQ(s.ScreenMode, halvicor::ModeFolderConvert);
    EXPECT_EQ(Heard().back(), "converting 1 of 5") << "the second of the same target is done";
    RunToEnd();
    EXPECT_EQ(s.ScreenMode, halvicor::ModeBrowse);
    EXPECT_EQ(Box(), "3 converted, 2 could not be: bad.wav (It is compressed (ADPCM).), "
                     "Dup.wav (Another file of this folder is converted to DUP.mp3.)")
        << "the first in the list is converted";
    EXPECT_TRUE(Logged("convert\t" + work / "one.wav" + "\t" + work / "ONE.mp3"));
    EXPECT_TRUE(Logged("converted\t" + work / "TWO.mp3"));

    // Shift on each file again makes the same bytes.
    for (const char* name : {"ONE", "TWO", "DUP"}) {
        SCOPED_TRACE(name);
        const std::string batch = ReadAll(work / (std::string(name) + ".mp3"));
        // Moves the batch's file aside, so that the comparison below reads a file Shift has just
        // made and not the old one again.
        fs::rename(work / (std::string(name) + ".mp3"), work / "batch.out");
        List();
        Select(std::string(name) == "ONE"   ? "one.wav"
               : std::string(name) == "TWO" ? "two.wav"
                                            : "DUP.WAV");
        Key(vk::Shift, ModShift);
        // Two empty results would compare equal and prove nothing.
        ASSERT_FALSE(batch.empty());
        EXPECT_TRUE(ReadAll(work / (std::string(name) + ".mp3")) == batch);
    }
}

TEST_F(Folder, ToolsRunAtOnceTheProgressIsSaidEverySecondAndCtrlSaysItAtOnce) {
    Lame({.writes = {{0, good}}, .endsAtMs = 3000});
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        work.Write(name, std::string("mp3 of ") + name);
    List();
    Select("a.mp3");
    Key(vk::F7);
    Key(vk::Up);
    Key(vk::Enter);
    EXPECT_EQ(Heard().back(), "converting 0 of 3");
    const size_t atOnce = halvicor::WorkerCount(3);
    EXPECT_EQ(s.Batch.AtOnce, atOnce);
    // Ticks without moving the clock, so that no tool reaches its 3000 ms and the count stays at 0
    // of 3.
    Tick(); // the copies into the private folders are made
    while (fp.launcher.Runs.size() < atOnce)
        Tick();
    EXPECT_EQ(fp.launcher.Runs.size(), atOnce) << "as many tools as cores, never more than files";
    std::set<std::string> folders;
    for (const auto& run : fp.launcher.Runs) {
        EXPECT_FALSE(run.outlivesUs);
        // The set keeps one entry for each distinct folder, so two tools sharing one would make it
        // smaller than the number of runs.
        folders.insert(fs::path(run.args[2]).parent_path());
    }
    EXPECT_EQ(folders.size(), atOnce) << "a private folder per tool";

    const size_t heard = Heard().size();
    Key(vk::Up);
    Key(vk::Enter);
    EXPECT_EQ(Heard().size(), heard) << "other keys do nothing";
    Key(vk::Ctrl, ModCtrl);
    EXPECT_EQ(Heard().back(), "converting 0 of 3");
    fp.clock.Advance(1000);
    halvicor::FolderConversionTick(s);
    // One utterance is from Ctrl and one from the tick a second later; Up and Enter added none.
    EXPECT_EQ(Heard().size(), heard + 2) << "a second later, said again";
    RunToEnd();
    EXPECT_EQ(Heard().back(), "3 files converted");
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        EXPECT_TRUE(ReadAll(work / name) == good) << name;
    for (const auto& folder : folders)
        EXPECT_FALSE(fs::exists(fs::path(folder) / "TMP.WAV")) << "the scratch files go";
}

TEST_F(Folder, EscAsksAndYesFinishesTheFilesUnderWayAndStartsNoMore) {
    Lame({.writes = {{0, good}}, .endsAtMs = 5000});
    // Two files more than can be under way at once. With 8 workers n is 10: s100 to s107 start,
    // and s108 and s109 are still waiting when Esc is pressed.
    const size_t n = halvicor::WorkerCount(1000) + 2;
    for (size_t i = 0; i < n; ++i)
        work.Write("s" + std::to_string(100 + i) + ".mp3", std::string("mp3"));
    List();
    Select("s100.mp3");
    Key(vk::F7);
    Key(vk::Down);
    Key(vk::Enter);
    // The clock stands still here, so no tool ends and frees a place for one of the two waiting
    // files.
    while (fp.launcher.Runs.size() < n - 2)
        Tick();
    Key(vk::Esc);
    EXPECT_EQ(Heard().back(), "Stop converting? NO");
    Key(vk::Esc);
    EXPECT_EQ(Heard().back(), "converting 0 of " + std::to_string(n)) << "Esc: back to it";
    Key(vk::Esc);
    Key(vk::Enter);
    EXPECT_EQ(s.Batch.Phase, halvicor::BatchState::Running) << "no: it goes on";
    Key(vk::Esc);
    // The question opens on no each time, so yes has to be chosen before Enter.
    Key(vk::Left);
    Key(vk::Enter);
    EXPECT_EQ(Heard().back(), "The files under way are finished; no more are started.");
    RunToEnd();
    EXPECT_EQ(fp.launcher.Runs.size(), n - 2) << "no more started";
    EXPECT_EQ(Heard().back(), std::to_string(n - 2) + " files converted");
    EXPECT_FALSE(fs::exists(work / ("s" + std::to_string(100 + n - 1) + ".wav")));
}

TEST_F(Folder, AFailedDecodingIsNamedWithTheReasonOneFileWouldGive) {
    // The tool does write its output, but the text is no WAV file, so the decoding must fail and
    // leave no a.wav behind.
    Lame({.writes = {{0, "no sound here\n"}}});
    work.Write("a.mp3", std::string("x"));
    work.Write("b.mp3", std::string("y"));
    List();
    Select("a.mp3");
    Key(vk::F7);
    Key(vk::Down);
    fs::remove(work / "b.mp3"); // gone after the question counted it
    Key(vk::Enter);
    RunToEnd();
    EXPECT_EQ(Box(), "0 converted, 2 could not be: a.mp3 (the decoder wrote no valid WAV file.), "
                     "b.mp3 (There is no such file or folder.)");
    EXPECT_FALSE(fs::exists(work / "a.wav"));
}

TEST_F(Folder, TheCountFollowsTheLanguagesPluralRules) {
    // Two files take "pliki" and five take "plików", so one plural form for every count above one
    // would fail here.
    s.UiLanguage = 1; // Polish: one, two to four, five and more
    for (const char* name : {"a.wav", "b.wav"})
        work.Write(name, tone);
    List();
    Select("a.wav");
    Key(vk::F7);
    EXPECT_EQ(Heard().back(), "Przekonwertować 2 pliki WAV na MP3? NO");
    Key(vk::Esc);
    for (const char* name : {"c.wav", "d.wav", "e.wav"})
        work.Write(name, tone);
    List();
    Key(vk::F7);
    EXPECT_EQ(Heard().back(), "Przekonwertować 5 plików WAV na MP3? NO");
}

} // namespace
