#include "ConversionFixture.h"
#include "conversion/Conversion.h"
#include "platform/Keys.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace conversion_test;
using platform::ModShift;
using test_support::ShellQuote;
namespace vk = platform::vk;

// A pid that no process has: a child's, collected.
pid_t DeadPid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Whether the process is gone (a zombie nobody collects counts as gone), waiting up to 2 s.
bool Gone(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
        const size_t paren = stat.rfind(')');
        if (stat.empty() || (paren != std::string::npos && stat.substr(paren + 2, 1) == "Z"))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The pid a script wrote into the file, once it is there (5 s at most).
pid_t PidFrom(const std::string& file) {
    for (int i = 0; i < 500; ++i) {
        const std::string text = ReadAll(file);
        if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "no pid in " << file;
    return 0;
}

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
    // Whether the tool's two files are still in the private folder.
    bool TemporariesLeft() {
        const std::string folder = halvicor::DecodeFolder(s);
        return fs::exists(folder + "/TMP.MP3") || fs::exists(folder + "/TMP.WAV");
    }
    // A tool that hangs after writing its pid and its child's pid into `pids`.
    void HangingTool(const std::string& pids) {
        tools.Script("lame", "sleep 300 & echo $$ > " + ShellQuote(pids + ".tool") +
                                 "; echo $! > " + ShellQuote(pids) + "; wait\n");
    }
    std::string Tools() const { return tools.Dir(); }
    TempDir tools;
    // A complete WAV file as a tool would write it.
    const Bytes goodWav = MakeWav({}, Tone16(2, 44100, 0.1));
};

TEST_F(Decode, AToolStillWritingIsWaitedForHoweverSlowly) {
    // The output stands still for a second while the tool still works.
    const std::string good = tools.Write("good.wav", goodWav);
    tools.Script("lame", "head -c 30 " + ShellQuote(good) + " > \"$3\"; sleep 1; tail -c +31 " +
                             ShellQuote(good) + " >> \"$3\"\n");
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
    EXPECT_TRUE(ReadAll(work / "Song.wav") == ReadAll(good)) << "not cut off";
    EXPECT_EQ(Heard().back(), "finish");
    EXPECT_EQ(s.ScreenMode, halvicor::ModeBrowse);
    EXPECT_TRUE(Logged("convert\t" + work / "Song.mp3" + "\t" + work / "Song.wav"));
    EXPECT_TRUE(Logged("converted\t" + work / "Song.wav"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"..", "Song.mp3", "Song.wav"}));
    EXPECT_FALSE(TemporariesLeft()) << "removed as soon as the decoding ends";

    struct stat st {};
    ASSERT_EQ(::stat(halvicor::DecodeFolder(s).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Decode, EveryFailureIsSpokenAndLeadsBackToTheList) {
    const std::string good = tools.Write("good.wav", goodWav);
    const std::string silent = tools.Write("silent.wav", MakeWav({}, {}));
    // Writes the first n bytes of `file` and ends well, as a tool cut off by a full disk.
    auto part = [](const std::string& file, size_t n) {
        return "head -c " + std::to_string(n) + " " + ShellQuote(file) + " > \"$3\"\n";
    };
    struct Case {
        const char* what;
        std::string script; // empty: no lame at all
        std::string reason;
    } cases[] = {
        {"the tool fails", "cat " + ShellQuote(good) + " > \"$3\"; echo oops >&2; exit 3\n",
         "lame ended with error 3."},
        {"the tool is killed", "kill -9 $$\n", "lame was stopped by signal 9."},
        {"no output", "exit 0\n", "lame wrote no WAV file."},
        {"an empty output", ": > \"$3\"\n", "lame wrote no WAV file."},
        {"no tool", "", "The lame tool was not found."},
        {"garbage", "echo 'no sound here' > \"$3\"\n", "the decoder wrote no valid WAV file."},
        {"no data chunk", part(good, 36), "the decoder wrote no valid WAV file."},
        {"an empty data chunk", part(silent, 44), "the decoded WAV file holds no sound."},
        {"the sound cut off", part(good, goodWav.size() - 100),
         "the decoded WAV file is cut short."},
        {"the header alone", part(good, 44), "the decoded WAV file is cut short."},
    };
    work.Write("Song.wav", std::string("the user's own"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir bin;
        if (!c.script.empty()) bin.Script("lame", c.script);
        ScopedPath path(bin.Dir());
        Select("Song.mp3");
        Key(vk::Shift, ModShift);
        TickUntilDone();
        EXPECT_EQ(Heard().back(), "Conversion failed. " + c.reason);
        EXPECT_EQ(s.ScreenMode, halvicor::ModeBrowse);
        EXPECT_FALSE(s.Timer1.Enabled);
        EXPECT_TRUE(ReadAll(work / "Song.wav") == "the user's own") << "the old WAV stays";
        EXPECT_FALSE(TemporariesLeft());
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

TEST_F(Decode, AToolWhoseOutputStopsGrowingForAMinuteIsEnded) {
    const std::string said[] = {"Conversion failed. the decoder stopped answering.",
                                "Konwersja nie powiodła się. dekoder przestał odpowiadać."};
    ScopedPath path(Tools());
    work.Write("Song.wav", std::string("the user's own"));
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        const std::string pids = tools / ("pids" + std::to_string(language));
        HangingTool(pids);
        s.UiLanguage = language;
        Select("Song.mp3");
        Key(vk::Shift, ModShift);
        const pid_t child = PidFrom(pids), tool = PidFrom(pids + ".tool");
        ASSERT_EQ(tool, s.DecodeTool.Pid);
        const std::string output = halvicor::DecodeFolder(s) + "/TMP.WAV";
        for (int second = 1; second <= 89; ++second) {
            // Written to at 30 s: the minute counts from then.
            if (second == 30) test_support::WriteAll(output, std::string("RIFF"));
            fp.clock.Advance(1000);
            halvicor::Timer1Timer(s);
        }
        EXPECT_EQ(s.ScreenMode, halvicor::ModeBusy);
        EXPECT_EQ(::kill(tool, 0), 0) << "still waited for";
        fp.clock.Advance(1000);
        halvicor::Timer1Timer(s);
        EXPECT_EQ(Heard().back(), said[language]);
        EXPECT_EQ(s.ScreenMode, halvicor::ModeBrowse);
        EXPECT_FALSE(s.Timer1.Enabled);
        EXPECT_TRUE(Gone(tool));
        EXPECT_TRUE(Gone(child)) << "with what it started";
        EXPECT_EQ(s.DecodeTool.Pid, 0);
        EXPECT_FALSE(TemporariesLeft());
        EXPECT_TRUE(ReadAll(work / "Song.wav") == "the user's own") << "the old WAV stays";
    }
    Key(vk::Esc);
    EXPECT_EQ(s.ScreenMode, halvicor::ModeExitConfirm) << "keys work again";
}

TEST_F(Decode, TheMeterRunsAndConvertingIsSaidEveryTwentyFirstTick) {
    // The tool runs until the test lets it go, however slowly the ticks come.
    const std::string release = tools.Dir() + "/release";
    tools.Script("lame",
                 "while [ ! -e " + ShellQuote(release) + " ]; do sleep 0.02; done; exit 1\n");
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
    tools.Write("release");
    TickUntilDone();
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

// A second run of the program beside the fixture's, on the same folder.
struct SecondRun {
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
    const std::string pids = tools / "pids";
    HangingTool(pids);
    ScopedPath path(Tools());
    pid_t tool = 0, child = 0;
    std::string folder;
    {
        SecondRun run(work, logDir / "second.log");
        test_support::Select(run.s, "Song.mp3");
        test_support::PressKey(run.form, vk::Shift, ModShift);
        child = PidFrom(pids);
        tool = run.s.DecodeTool.Pid;
        folder = halvicor::DecodeFolder(run.s);
        ASSERT_EQ(run.s.ScreenMode, halvicor::ModeBusy);
    }
    EXPECT_TRUE(Gone(tool));
    EXPECT_TRUE(Gone(child));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
}

TEST_F(Decode, StartingRemovesOnlyTheFoldersOfRunsThatHaveEnded) {
    TempDir tmp{"halvicor-conv"};
    ScopedEnv env("TMPDIR", tmp.Path().string());
    const std::string dead = std::to_string(DeadPid()), alive = std::to_string(::getppid());
    const std::string ended = "halvicor-decode-" + dead + "-aB3xYz";
    auto folder = [&](const std::string& name, bool lockFile = true) {
        tmp.Write(name + "/TMP.MP3", std::string("mp3"));
        tmp.Write(name + "/TMP.WAV", std::string("wav"));
        if (lockFile) tmp.Write(name + "/lock");
        return name;
    };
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
    fs::create_symlink(tmp / other, tmp / cases[10].name);
    tmp.Write(cases[11].name, std::string("a file"));
    folder(cases[12].name);
    if (::geteuid() == 0)
        ASSERT_EQ(::chown((tmp / cases[12].name).c_str(), 65534, 65534), 0);
    else
        cases[12].removed = true; // nobody else's folder can be made: it is ours, and ended
    // A lock that some process holds, whatever its name says.
    const int held = ::open((tmp / cases[2].name + "/lock").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    {
        SecondRun run(work, logDir / "second.log");
        // Its own folder carries its pid and a lock that it holds.
        const std::string own = halvicor::DecodeFolder(run.s);
        EXPECT_EQ(fs::path(own).filename().string().rfind(
                      "halvicor-decode-" + std::to_string(::getpid()) + "-", 0),
                  0u);
        const int probe = ::open((own + "/lock").c_str(), O_RDONLY);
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
