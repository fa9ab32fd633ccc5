// The braille display beside the user's screen reader: the program's only while its window
// has the focus. A real brltty, a second BrlAPI client of the test's own in the screen
// reader's place (and, where asked, a focus teller in xbrlapi's), and the program's real SDL
// window on an X server of the test's own, whose focus xdotool moves to another window and
// back.
#include "AppState.h"
#include "BrlttyServer.h"
#include "TForm1.h"
#include "platform/Keys.h"
#include "platform/brlapi/BrlapiBraille.h"
#include "platform/fake/FakePlatform.h"
#include "platform/sdl/SdlWindow.h"
#include "support/EndChild.h"
#include "support/Program.h"
#include "support/Shell.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace platform;
using Clock = std::chrono::steady_clock;
using test_support::TempDir;

// A program of the test's own in the background, gone with the test.
class Child {
  public:
    Child() = default;
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Starts `args` with nothing of the test's open but `keepFd`, which it gets as 3.
    bool Start(std::vector<std::string> args, int keepFd = -1) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (keepFd >= 0) ::dup2(keepFd, 3);
            ::close_range(keepFd >= 0 ? 4 : 3, ~0u, 0);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        return pid_ > 0;
    }
    void Stop() {
        test_support::EndChild(pid_, std::chrono::seconds(3));
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

// One of the ways a session places the program beside its screen reader.
struct Session {
    const char* name;
    bool windowPath; // WINDOWPATH names the session's terminal
    bool teller;     // a focus teller follows the X focus, as xbrlapi does
};

void PrintTo(const Session& session, std::ostream* out) {
    *out << session.name;
}

class BrailleFocus : public ::testing::TestWithParam<Session> {
  protected:
    void SetUp() override {
        if (!test_support::HaveBrltty()) GTEST_SKIP() << "brltty is needed";
        for (const char* tool : {"Xvfb", "xdotool", "xmessage"})
            if (std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) != 0)
                GTEST_SKIP() << tool << " is needed";
        ASSERT_TRUE(StartPrivateX());
        if (GetParam().windowPath) {
            setenv("WINDOWPATH", "7", 1);
        } else {
            unsetenv("WINDOWPATH");
        }
        unsetenv("XDG_VTNR");
        ASSERT_TRUE(server.Start(display)) << server.Log();
        // xbrlapi starts before the screen reader, and the program last.
        if (GetParam().teller) {
            ASSERT_TRUE(teller.Open(server));
        }
        ASSERT_TRUE(reader.Open(server));
        ASSERT_TRUE(reader.Write("ORCA: Firefox window"));
        ASSERT_TRUE(display.WaitFor("ORCA: Firefox window")) << display.Showing();

        work.Folder("alpha");
        work.Folder("beta");
        work.Write("x.wav", "RIFF");
        work.Write("y.wav", "RIFF");
        fp.fs.WorkDir = work.Path().string();
        fp.fs.MountTable = {{work.Path().string(), DriveType::Fixed}};
        for (const char* name : {"pic.dat", "efc.dat", "hrt2.dat"})
            fs::create_symlink(fs::path(HALVICOR_DATA_DIR) / name, work.Path() / name);
        braille = std::make_unique<BrlapiBraille>(
            fp.log, BrailleServer{.host = server.Host(), .auth = server.KeyFile()});
        window.SetBraille(braille.get());
        sys = std::make_unique<Platform>(Platform{window, fp.audio, fp.speech, fp.fs, fp.registry,
                                                  fp.clock, fp.messageBox, fp.log, fp.player,
                                                  fp.effects, fp.opener, fp.launcher, *braille});
        s = std::make_unique<halvicor::AppState>(*sys);
        form = std::make_unique<halvicor::TForm1>(*s);
        test_support::StartForm(*form);
        ours = window.XWindowId();
        ASSERT_NE(ours, 0u);
    }
    void TearDown() override { unsetenv("WINDOWPATH"); }

    // Xvfb on a display number of its own, which becomes the test's DISPLAY.
    bool StartPrivateX() {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        const bool started = xserver.Start(
            {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
            fds[1]);
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (started && ::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty()) return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    // The X focus to `window`, as a window manager or the user would move it; the focus
    // teller says so to brltty, as xbrlapi does.
    void Focus(uint64_t xid) {
        std::string out;
        ASSERT_TRUE(
            test_support::RunCommand("xdotool windowfocus --sync " + std::to_string(xid), out))
            << out;
        if (GetParam().teller) {
            ASSERT_TRUE(teller.SetFocus(int(xid)));
        }
    }

    // A window of another program, shown and found by its name.
    uint64_t OtherWindow() {
        if (!other.Start({"xmessage", "-name", "halvicor-other", "other window"})) return 0;
        const std::string id = test_support::Output(
            "xdotool search --sync --onlyvisible --classname halvicor-other 2>/dev/null");
        return id.empty() ? 0 : std::stoull(id);
    }

    // Runs the program's loop, as Run does, until `done` or `ms` have passed.
    bool RunUntil(const std::function<bool()>& done, int ms = 5000) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            if (done()) return true;
            if (auto e = window.WaitEvent(5)) {
                fp.clock.Advance(100000); // the fake voice has finished
                form->Dispatch(*e);
            }
        }
        return done();
    }
    // The display shows `text`, the program's loop running meanwhile.
    bool Shows(const std::string& text, int ms = 5000) {
        return RunUntil(
            [&] { return display.Showing() == text || display.WaitFor(text, 5).has_value(); }, ms);
    }

    std::string Current() const { return s->FileList[size_t(s->ListTop + s->ListRow)].Name; }

    Child xserver, other;
    TempDir work;
    fake::FakePlatform fp;
    test_support::BrlttyServer server;
    test_support::VirtualDisplay display;
    test_support::BrlapiClient teller, reader;
    SdlWindow window;
    std::unique_ptr<BrlapiBraille> braille; // goes before the window
    std::unique_ptr<Platform> sys;
    std::unique_ptr<halvicor::AppState> s;
    std::unique_ptr<halvicor::TForm1> form;
    uint64_t ours = 0;
};

TEST_P(BrailleFocus, TheDisplayFollowsTheFocus) {
    // Ours focused: our text and our keys.
    Focus(ours);
    ASSERT_TRUE(Shows("alpha")) << display.Showing(); // a drive's root: no ".."
    display.Send("LnDn");
    ASSERT_TRUE(RunUntil([&] { return Current() == "beta"; })) << Current();
    EXPECT_TRUE(Shows("beta")) << display.Showing();
    EXPECT_FALSE(reader.ReadKey(100));

    // Another window focused: the screen reader's text, and its keys.
    const uint64_t xmessage = OtherWindow();
    ASSERT_NE(xmessage, 0u);
    Focus(xmessage);
    ASSERT_TRUE(RunUntil([&] { return !braille->Connected(); })) << "the display is still ours";
    ASSERT_TRUE(reader.Write("ORCA: other window")); // as Orca does on every change of focus
    EXPECT_TRUE(Shows("ORCA: other window")) << display.Showing();
    display.Send("LnDn");
    EXPECT_TRUE(reader.ReadKey(2000)) << "the reader gets the display's keys";
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(Current(), "beta") << "a key of the reader's moved our cursor";
    test_support::PressKey(*form, vk::Down); // a change of ours meanwhile is not shown
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(display.Showing(), "ORCA: other window");

    // Ours focused again: our current text at once, and our keys.
    const auto t0 = Clock::now();
    Focus(ours);
    ASSERT_TRUE(Shows("x.wav")) << display.Showing();
    const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    RecordProperty("refocus_ms", std::to_string(ms)); // the budget is the benchmark's

    display.Send("LnDn");
    EXPECT_TRUE(RunUntil([&] { return Current() == "y.wav"; })) << Current();
    EXPECT_FALSE(reader.ReadKey(100));
}

INSTANTIATE_TEST_SUITE_P(Sessions, BrailleFocus,
                         ::testing::Values(Session{"AtTheRoot", false, false},
                                           Session{"UnderTheSessionsTerminal", true, false},
                                           Session{"WithAFocusTeller", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
