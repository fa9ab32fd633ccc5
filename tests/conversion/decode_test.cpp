/*
 * Drives the decoding of an MP3 into a WAV beside it, from the key press to the spoken result. A
 * typical test describes a make-believe `lame` with Tool(), starts the decoding with Shift, then
 * moves the fake clock and calls Timer1Timer by hand until Timer1 is off, so no real time has to
 * pass. The outcome is read from the speech, the log, the files and the launcher's record of its
 * runs. One test starts the real tool and has to sleep instead. The last two start a second
 * program in the same process to see how its private folder is made and removed.
 */
#include "ConversionFixture.h"
#include "conversion/Conversion.h"
#include "platform/Keys.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace conversion_test;
using platform::ModShift;
namespace vk = platform::vk;

// A pid that no process has: a child's, collected.
pid_t DeadPid() {
    // The wait matters as much as the exit: until its parent collects it, an ended child is still
    // a zombie, and its pid still counts as taken.
    const pid_t pid = ::fork();
    // _exit skips the exit handlers and does not flush the output buffers that the child got as a
    // copy of the test's own, which would print them twice.
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

class Decode : public Program {
  protected:
    void SetUp() override {
        Start();
        work.Write("Song.mp3", std::string("not really an mp3"));
        // The Paint event makes the list read the folder, so it has to come after the file is
        // written and before Select looks for it.
        form.Dispatch({platform::EventType::Paint});
        Select("Song.mp3");
    }
    // The tool as the test describes it; it writes its third argument, TMP.WAV.
    void Tool(platform::fake::FakeProgram program) {
        // Counted from the program's name as argument 0: "lame", "--decode", the MP3, the WAV.
        program.outputArg = 3;
        // Assigning replaces an earlier description, so a loop can call Tool() again for each of
        // its cases.
        fp.launcher.Programs["lame"] = std::move(program);
    }
    // Ticks Timer1 every second of the fake clock until the decoding has ended (100 at most).
    int TickUntilDone() {
        // The clock moves before each look, so the count is also the seconds passed: a tool that
        // ends at 5000 ms gives 5. The result is 0 if Timer1 is already off, and 100 means that
        // the decoding did not end.
        int ticks = 0;
        for (; s.Timer1.Enabled && ticks < 100; ++ticks) {
            fp.clock.Advance(1000);
            halvicor::Timer1Timer(s);
        }
        return ticks;
    }
    // Whether the tool's two files are still in the private folder.
    bool TemporariesLeft() {
        const std::string folder = halvicor::DecodeFolder(s);
        return fs::exists(folder + "/TMP.MP3") || fs::exists(folder + "/TMP.WAV");
    }
    // Needs at least one run on record, since back() of an empty list is undefined.
    const platform::fake::FakeRun& LastRun() const { return fp.launcher.Runs.back(); }
    // A complete WAV file as a tool would write it.
    const Bytes goodWav = MakeWav({}, Tone16(2, 44100, 0.1));
    // Built from goodWav and therefore declared after it: members are initialised in the order of
    // their declaration.
    const std::string good{goodWav.begin(), goodWav.end()};
    // As `endsAtMs`, no value stands for a tool that does not end by itself and runs until the
    // program ends it.
    static constexpr auto kHangs = std::nullopt;
};

TEST_F(Decode, AToolStillWritingIsWaitedForHoweverSlowly) {
    // The output stands still for four seconds while the tool still works.
    Tool({.writes = {{0, good.substr(0, 30)}, {5000, good.substr(30)}}, .endsAtMs = 5000});
    Key(vk::Shift, ModShift);
    EXPECT_EQ(Heard().back(), "converting " + work / "Song.mp3" + " to wav");
    EXPECT_EQ(s.ScreenMode, halvicor::ModeBusy);
    const std::string mp3 = halvicor::DecodeFolder(s) + "/TMP.MP3",
                      wav = halvicor::DecodeFolder(s) + "/TMP.WAV";
    EXPECT_EQ(s.Decode.Params, "--decode " + mp3 + " " + wav);
    ASSERT_EQ(fp.launcher.Runs.size(), 1u);
    EXPECT_EQ(LastRun().args, (std::vector<std::string>{"lame", "--decode", mp3, wav}));
    EXPECT_FALSE(LastRun().outlivesUs) << "the tool ends with the program";
    // The tool is given a copy of the MP3 in the private folder, not the path of the user's file.
    EXPECT_EQ(ReadAll(mp3), "not really an mp3");
    // In the list Esc would ask whether to leave the program, so a key that got through would show
    // in ScreenMode.
    Key(vk::Esc);
    Key(vk::Up);
    EXPECT_EQ(s.ScreenMode, halvicor::ModeBusy) << "keys do nothing meanwhile";

    // The looks at 1 to 4 s find 30 bytes and a running tool. The one at 5 s finds the rest
    // written and the tool gone.
    EXPECT_EQ(TickUntilDone(), 5);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two binary files.
    EXPECT_TRUE(ReadAll(work / "Song.wav") == good) << "not cut off";
    EXPECT_EQ(Heard().back(), "finish");
    EXPECT_EQ(s.ScreenMode, halvicor::ModeBrowse);
    EXPECT_TRUE(Logged("convert\t" + work / "Song.mp3" + "\t" + work / "Song.wav"));
    EXPECT_TRUE(Logged("converted\t" + work / "Song.wav"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Song.mp3", "Song.wav"}));
    EXPECT_FALSE(TemporariesLeft()) << "removed as soon as the decoding ends";
    EXPECT_EQ(LastRun().state, platform::fake::FakeRun::Collected);

    struct stat st {};
    // The folder itself outlives the decoding; only the two files in it go. Its mode lets nobody
    // but the owner in.
    ASSERT_EQ(::stat(halvicor::DecodeFolder(s).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Decode, AToolThatEndsBetweenTwoLooksIsSeenWithAllItWrote) {
    // Both the output and the end fall at 500 ms, before the first look at 1000 ms, so the program
    // never sees this tool at work and must still take the whole output.
    Tool({.writes = {{500, good}}, .endsAtMs = 500});
    Key(vk::Shift, ModShift);
    EXPECT_EQ(TickUntilDone(), 1);
    EXPECT_EQ(Heard().back(), "finish");
    EXPECT_TRUE(ReadAll(work / "Song.wav") == good);
}

TEST_F(Decode, EveryFailureIsSpokenAndLeadsBackToTheList) {
    const Bytes silent = MakeWav({}, {});
    // The first n bytes of `bytes`, written at once, as by a tool cut off by a full disk.
    auto part = [](const auto& bytes, size_t n) {
        // `n` may not exceed the length of `bytes`. The lambda is generic because it is given both
        // a std::string and a Bytes.
        return std::vector<platform::fake::FakeProgram::Write>{
            {0, std::string(bytes.begin(), bytes.begin() + ptrdiff_t(n))}};
    };
    // The cut points follow the header: 36 bytes end just before the data chunk, 44 just after its
    // size field. Hence 44 bytes of `good` promise samples that are missing and count as cut
    // short, while the 44 bytes of `silent` promise none and count as no sound.
    struct Case {
        const char* what;
        platform::fake::FakeProgram tool;
        std::string reason;
    } cases[] = {
        {"the tool fails", {.writes = {{0, good}}, .exitStatus = 3}, "lame ended with error 3."},
        {"the tool is killed", {.signal = 9}, "lame was stopped by signal 9."},
        {"no output", {}, "lame wrote no WAV file."},
        {"an empty output", {.writes = {{0, ""}}}, "lame wrote no WAV file."},
        {"no tool", {.startError = ENOENT}, "The lame tool was not found."},
        {"a tool that cannot start",
         {.startError = EACCES},
         "lame cannot be started. Permission denied."},
        {"garbage", {.writes = {{0, "no sound here\n"}}}, "the decoder wrote no valid WAV file."},
        {"no data chunk", {.writes = part(good, 36)}, "the decoder wrote no valid WAV file."},
        {"an empty data chunk",
         {.writes = part(silent, 44)},
         "the decoded WAV file holds no sound."},
        {"the sound cut off",
         {.writes = part(good, good.size() - 100)},
         "the decoded WAV file is cut short."},
        {"the header alone", {.writes = part(good, 44)}, "the decoded WAV file is cut short."},
    };
    // Written once for all the cases, so it has to survive each failure in turn.
    work.Write("Song.wav", std::string("the user's own"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tool(c.tool);
        Select("Song.mp3");
        Key(vk::Shift, ModShift);
        TickUntilDone();
        EXPECT_EQ(Heard().back(), "Conversion failed. " + c.reason);
        EXPECT_EQ(s.ScreenMode, halvicor::ModeBrowse);
        EXPECT_FALSE(s.Timer1.Enabled);
        EXPECT_TRUE(ReadAll(work / "Song.wav") == "the user's own") << "the old WAV stays";
        EXPECT_FALSE(TemporariesLeft());
    }
    // A source that cannot be read ends it before the tool starts, with the system's reason
    // in the user's language.
    const size_t started = fp.launcher.Runs.size();
    // The file goes after it was listed, so it can still be chosen and the failure comes when the
    // conversion wants to read it.
    fs::remove(work / "Song.mp3");
    Select("Song.mp3");
    s.UiLanguage = 1;
    Key(vk::Shift, ModShift);
    EXPECT_EQ(Heard().back(), "Konwersja nie powiodła się. Nie ma takiego pliku ani katalogu.");
    EXPECT_EQ(s.ScreenMode, halvicor::ModeBrowse);
    EXPECT_FALSE(s.Timer1.Enabled);
    // Compared with the count taken before the key press, so it does not matter how many runs the
    // cases above left on record.
    EXPECT_EQ(fp.launcher.Runs.size(), started);
}

TEST_F(Decode, AToolWhoseOutputStopsGrowingForAMinuteIsEnded) {
    const std::string said[] = {"Conversion failed. the decoder stopped answering.",
                                "Konwersja nie powiodła się. dekoder przestał odpowiadać."};
    Tool({.endsAtMs = kHangs});
    work.Write("Song.wav", std::string("the user's own"));
    // The second round also shows that nothing of the first timeout is left over, since the fake
    // clock simply runs on.
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        s.UiLanguage = language;
        Select("Song.mp3");
        Key(vk::Shift, ModShift);
        const platform::ProcessId tool = s.Decode.Tool.Id;
        ASSERT_EQ(tool, LastRun().id);
        const std::string output = halvicor::DecodeFolder(s) + "/TMP.WAV";
        // The write at second 30 restarts the minute, so at second 89 the output has stood still
        // for 59 s and the tool is kept. The tick after the loop makes it 60 s and ends it.
        for (int second = 1; second <= 89; ++second) {
            // Written to at 30 s: the minute counts from then.
            if (second == 30) test_support::WriteAll(output, std::string("RIFF"));
            fp.clock.Advance(1000);
            halvicor::Timer1Timer(s);
        }
        EXPECT_EQ(s.ScreenMode, halvicor::ModeBusy);
        EXPECT_EQ(LastRun().state, platform::fake::FakeRun::Running) << "still waited for";
        fp.clock.Advance(1000);
        halvicor::Timer1Timer(s);
        EXPECT_EQ(Heard().back(), said[language]);
        EXPECT_EQ(s.ScreenMode, halvicor::ModeBrowse);
        EXPECT_FALSE(s.Timer1.Enabled);
        // Ended marks a tool that the program stopped; one that finished by itself becomes
        // Collected.
        EXPECT_EQ(LastRun().state, platform::fake::FakeRun::Ended);
        EXPECT_EQ(s.Decode.Tool.Id, 0);
        EXPECT_FALSE(TemporariesLeft());
        EXPECT_TRUE(ReadAll(work / "Song.wav") == "the user's own") << "the old WAV stays";
    }
    Key(vk::Esc);
    EXPECT_EQ(s.ScreenMode, halvicor::ModeExitConfirm) << "keys work again";
}

TEST_F(Decode, TheMeterRunsAndConvertingIsSaidEveryTwentyFirstTick) {
    // The output grows all the while, so that the tool is never taken for hung.
    std::vector<platform::fake::FakeProgram::Write> writes;
    // Makes 61 writes of one byte, from 0 to 60 s, which covers the 42 ticks below.
    for (uint64_t ms = 0; ms <= 60000; ms += 1000)
        writes.push_back({ms, "x"});
    Tool({.writes = writes, .endsAtMs = kHangs});
    Key(vk::Shift, ModShift);
    std::vector<int> spokenAt;
    for (int i = 1; i <= 42; ++i) {
        size_t before = Heard().size();
        fp.clock.Advance(1000);
        halvicor::Timer1Timer(s);
        if (Heard().size() > before) spokenAt.push_back(i);
        if (i == 3) {
            EXPECT_EQ(s.Convert.TimerTicks, 3);
        }
    }
    EXPECT_EQ(spokenAt, (std::vector<int>{21, 42}));
    EXPECT_EQ(Heard().back(), "converting");
    // The counter goes back to zero whenever the word is said, at tick 21 and again at tick 42, so
    // it is zero after the last one.
    EXPECT_EQ(s.Convert.TimerTicks, 0);
    EXPECT_EQ(s.ScreenMode, halvicor::ModeBusy);
}

TEST_F(Decode, TheRealToolGivesWhatItGivesByItself) {
    // A real MP3 first, made by lame itself.
    work.Write("tone.wav", MakeWav({}, Tone16(2, 44100, 1.5)));
    // Replaces the text that SetUp wrote under the same name, so the row selected there stays
    // valid.
    Output("lame --quiet -b 128 '" + work / "tone.wav" + "' '" + work / "Song.mp3" + "' 2>&1");
    Output("lame --quiet --decode '" + work / "Song.mp3" + "' '" + work / "peer.wav" + "' 2>&1");
    // Without this check, two files that hold no samples could pass as equal below.
    ASSERT_GT(ReadAll(work / "peer.wav").size(), 44u);
    Key(vk::Shift, ModShift);
    EXPECT_TRUE(LastRun().real);
    // Ticks about every 100 ms until the tool has ended (10 s at most).
    for (int ticks = 0; s.Timer1.Enabled && ticks < 100; ++ticks) {
        // A real process takes real time. The fake clock stands still here, so the minute's limit
        // cannot run out.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        halvicor::Timer1Timer(s);
    }
    EXPECT_EQ(Heard().back(), "finish");
    const std::string ours = ReadAll(work / "Song.wav"), peer = ReadAll(work / "peer.wav");
    EXPECT_EQ(ours.size(), peer.size());
    EXPECT_TRUE(ours == peer) << "sample for sample";
}

// A second run of the program beside the fixture's, on the same folder.
struct SecondRun {
    // The members are built in the order platform, state, form, each from the one before, and go
    // in the reverse order. The folder settings have to be in place before StartForm.
    SecondRun(const TempDir& work, const std::string& log) : fp(log), s(fp.Get()), form(s) {
        fp.fs.WorkDir = work.Dir();
        fp.fs.MountTable = {{work.Dir(), platform::DriveType::Fixed}};
        test_support::StartForm(form);
    }
    platform::fake::FakePlatform fp;
    halvicor::AppState s;
    halvicor::TForm1 form;
};

TEST_F(Decode, TheToolAndItsFolderEndWithTheProgram) {
    // Declared outside the inner block so that its record of runs can still be read after the
    // state and the form are gone.
    platform::fake::FakePlatform second(logDir / "second.log");
    second.fs.WorkDir = work.Dir();
    second.fs.MountTable = {{work.Dir(), platform::DriveType::Fixed}};
    second.launcher.Programs["lame"] = {.endsAtMs = kHangs};
    std::string folder;
    {
        halvicor::AppState run(second.Get());
        halvicor::TForm1 form2(run);
        test_support::StartForm(form2);
        test_support::Select(run, "Song.mp3");
        test_support::PressKey(form2, vk::Shift, ModShift);
        folder = halvicor::DecodeFolder(run);
        ASSERT_EQ(run.ScreenMode, halvicor::ModeBusy);
        ASSERT_EQ(second.launcher.Runs.size(), 1u);
        EXPECT_EQ(second.launcher.Runs[0].state, platform::fake::FakeRun::Running);
    }
    EXPECT_EQ(second.launcher.Runs[0].state, platform::fake::FakeRun::Ended);
    // symlink_status does not follow links, so even a dangling link left at that path would fail
    // the test.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
}

TEST_F(Decode, StartingRemovesOnlyTheFoldersOfRunsThatHaveEnded) {
    TempDir tmp{"halvicor-conv"};
    // Has to be set before the second run starts, since it is the start that looks for old folders
    // there.
    ScopedEnv env("TMPDIR", tmp.Path().string());
    const std::string dead = std::to_string(DeadPid()), alive = std::to_string(::getppid());
    const std::string ended = "halvicor-decode-" + dead + "-aB3xYz";
    auto folder = [&](const std::string& name, bool lockFile = true) {
        tmp.Write(name + "/TMP.MP3", std::string("mp3"));
        tmp.Write(name + "/TMP.WAV", std::string("wav"));
        if (lockFile) tmp.Write(name + "/lock");
        return name;
    };
    // A folder is removed only if its name is "halvicor-decode-", the pid of an ended process
    // without a leading zero, "-" and exactly six letters or digits, and if no process holds its
    // lock. "short" has five characters, "toolong" seven, and "a.cdef" a dot. A missing lock file
    // does not save a folder.
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {folder(ended), true},
        {folder("halvicor-decode-" + dead + "-nolock", false), true},
        {folder("halvicor-decode-" + dead + "-locked"), false},
        {folder("halvicor-decode-" + alive + "-living"), false},
        {folder("halvicor-decode-" + dead + "-short"), false},
        {folder("halvicor-decode-" + dead + "-toolong"), false},
        {folder("halvicor-decode-0" + dead + "-abcdef"), false},
        {folder("halvicor-decode--abcdef"), false},
        {folder("halvicor-decode-" + dead + "-a.cdef"), false},
        {folder("halvicor-" + dead + "-abcdef"), false},
        {"halvicor-decode-" + dead + "-linkto", false},
        {"halvicor-decode-" + dead + "-afile0", false},
        {"halvicor-decode-" + dead + "-others", false},
    };
    tmp.Write(ended + "/TMP.WAV.part", std::string("a temporary of a copy"));
    // A link with our name, to a folder that looks like an ended run's.
    const std::string other = folder("elsewhere");
    // Cases 10, 11 and 12 are made here and not in the table, and case 2 is locked below. All are
    // reached by index, so a new case belongs at the end.
    fs::create_symlink(tmp / other, tmp / cases[10].name);
    tmp.Write(cases[11].name, std::string("a file"));
    folder(cases[12].name);
    // Only root may give a folder to another user, so the expectation depends on who runs the
    // test.
    if (::geteuid() == 0)
        ASSERT_EQ(::chown((tmp / cases[12].name).c_str(), 65534, 65534), 0);
    else
        cases[12].removed = true; // nobody else's folder can be made: it is ours, and ended
    // A lock that some process holds, whatever its name says.
    const int held = ::open((tmp / cases[2].name + "/lock").c_str(), O_RDONLY);
    // The lock belongs to this opening of the file, not to the process, so the second run is kept
    // out although it shares our pid.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    {
        SecondRun run(work, logDir / "second.log");
        // Its own folder carries its pid and a lock that it holds.
        const std::string own = halvicor::DecodeFolder(run.s);
        EXPECT_EQ(fs::path(own).filename().string().rfind(
                      "halvicor-decode-" + std::to_string(::getpid()) + "-", 0),
                  0u);
        const int probe = ::open((own + "/lock").c_str(), O_RDONLY);
        // LOCK_NB makes the attempt fail at once; without it the test would wait for a lock that
        // `run` holds until the end of this block.
        EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
        ::close(probe);
    }
    ::close(held);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tmp.Has(c.name), !c.removed);
    }
    EXPECT_TRUE(fs::is_symlink(tmp / cases[10].name)) << "the link is left";
    EXPECT_TRUE(tmp.Has(other + "/TMP.WAV")) << "and not followed";
}

} // namespace
