/*
 * Checks the fake process launcher against the POSIX one, then its scripted programs in virtual
 * time, then the opener that starts a handler through it. The fake looks up the first argument in
 * Programs, plays that entry as its FakeClock advances, and records successful starts in Runs. An
 * entry has to be in place before Start is called. Poll hands out an end once and spends the id,
 * whereas HasEnded only looks.
 */
#include "platform/fake/FakePlatform.h"
#include "platform/posix/PosixOpener.h"
#include "platform/posix/PosixProcessLauncher.h"
#include "support/TempDir.h"
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;
using namespace platform::fake;

namespace {

using test_support::ReadAll;
using test_support::TempDir;

// How the program ended, once it has; the fake clock moves a second between looks.
ProcessStatus EndOf(IProcessLauncher& launcher, ProcessId id, FakeClock& clock) {
    // At most 500 looks: about 5 s of real time for a real program, and 500 s of virtual time for
    // a scripted one. Both have to pass, since the launcher may be running either kind.
    for (int i = 0; i < 500; ++i) {
        const ProcessStatus status = launcher.Poll(id);
        if (status.kind != ProcessStatus::Running) return status;
        clock.Advance(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "still running";
    return {};
}

TEST(FakeProcessLauncher, AnswersAsTheRealOneDoes) {
    TempDir bin;
    FakeClock clock;
    std::atomic<int> ends{0}; // the real launcher tells them from its own thread
    FakeProcessLauncher fake(clock);
    PosixProcessLauncher real;
    // The name is both the key in Programs and the script's file name. The expected end is not
    // read for a case without a script, as its start fails.
    struct Case {
        const char* name;
        std::string script; // the real program; empty: none on PATH
        FakeProgram program;
        ProcessStatus end;
    } cases[] = {
        {"fails", "exit 3\n", {.endsAtMs = 2000, .exitStatus = 3}, {ProcessStatus::Exited, 3}},
        {"killed", "kill -9 $$\n", {.signal = SIGKILL}, {ProcessStatus::Signalled, SIGKILL}},
        {"missing", "", {.startError = ENOENT}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.script.empty()) bin.Script(c.name, c.script);
        fake.Programs[c.name] = c.program;
        for (IProcessLauncher* launcher :
             {static_cast<IProcessLauncher*>(&fake), static_cast<IProcessLauncher*>(&real)}) {
            launcher->SetEndListener([&ends] { ++ends; });
            // The fake matches the bare name; the real launcher gets the full path, which for
            // "missing" leads to no file and so gives ENOENT.
            const std::string name = launcher == &fake ? c.name : bin / c.name;
            const ProcessStart started = launcher->Start({name, "an argument"});
            if (c.script.empty()) {
                EXPECT_EQ(started.id, 0);
                EXPECT_EQ(started.error, ENOENT);
                continue;
            }
            ASSERT_EQ(started.error, 0);
            // Its end is told, and a look at it collects nothing.
            for (int i = 0; i < 500 && !launcher->HasEnded(started.id); ++i) {
                // "fails" ends at 2000 ms, so two of these steps bring the fake to its end.
                clock.Advance(1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_TRUE(launcher->HasEnded(started.id));
            // The real launcher's listener runs on another thread and may come after HasEnded is
            // already true, so the count is awaited separately.
            for (int i = 0; i < 500 && ends == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Reading and zeroing in one step lets the next launcher or case count from 0 again.
            EXPECT_EQ(ends.exchange(0), 1);
            const ProcessStatus end = EndOf(*launcher, started.id, clock);
            EXPECT_EQ(end.kind, c.end.kind);
            EXPECT_EQ(end.value, c.end.value);
            EXPECT_EQ(launcher->Poll(started.id).kind, ProcessStatus::Lost) << "the id is spent";
        }
    }
    EXPECT_EQ(fake.Start({}).error, EINVAL);
    // Only "fails" and "killed" count: "missing" and the empty vector never started.
    EXPECT_EQ(fake.Runs.size(), 2u) << "a start that failed is no run";
}

TEST(FakeProcessLauncher, RunsATestsProgramOnTheClockAndAnyOtherForReal) {
    TempDir dir;
    FakeClock clock;
    FakeProcessLauncher launcher(clock);
    // Argument 2, counting the name as 0, is the output path. Times run from the start, so the
    // write at 9000 falls after the end at 3000 and must not appear.
    launcher.Programs["tool"] = {
        .outputArg = 2, .writes = {{0, "RIFF"}, {1500, "WAVE"}, {9000, "late"}}, .endsAtMs = 3000};
    launcher.Programs["hangs"] = {.endsAtMs = std::nullopt};
    const std::string out = dir / "out";
    const ProcessId tool = launcher.Start({"tool", "--decode", out}).id;
    EXPECT_EQ(ReadAll(out), "RIFF") << "written as it starts";
    clock.Advance(1000);
    EXPECT_EQ(launcher.Poll(tool).kind, ProcessStatus::Running);
    EXPECT_EQ(ReadAll(out), "RIFF");
    // Now at 2000 ms: past the write at 1500, before the end at 3000.
    clock.Advance(1000);
    EXPECT_EQ(launcher.Poll(tool).kind, ProcessStatus::Running);
    EXPECT_EQ(ReadAll(out), "RIFFWAVE");
    // One jump to 12000 ms crosses both the end and the late write, so the fake has to stop
    // writing at the end, not at the time of the look.
    clock.Advance(10000);
    EXPECT_EQ(launcher.Poll(tool).kind, ProcessStatus::Exited);
    EXPECT_EQ(ReadAll(out), "RIFFWAVE") << "nothing after its end";

    const ProcessId hangs = launcher.Start({"hangs"}).id;
    clock.Advance(3600 * 1000);
    EXPECT_EQ(launcher.Poll(hangs).kind, ProcessStatus::Running);
    launcher.End(hangs);
    EXPECT_EQ(launcher.Poll(hangs).kind, ProcessStatus::Lost);

    dir.Script("real", "echo ran > \"$1\"\n");
    // This path has no entry in Programs, so a real process is started, and EndOf's real sleeps
    // are what let it finish.
    const ProcessId real = launcher.Start({dir / "real", dir / "ran"}).id;
    EXPECT_EQ(EndOf(launcher, real, clock).kind, ProcessStatus::Exited);
    EXPECT_EQ(ReadAll(dir / "ran"), "ran\n");

    ASSERT_EQ(launcher.Runs.size(), 3u);
    EXPECT_EQ(launcher.Runs[0].args, (std::vector<std::string>{"tool", "--decode", out}));
    EXPECT_EQ(launcher.Runs[0].state, FakeRun::Collected);
    EXPECT_EQ(launcher.Runs[1].state, FakeRun::Ended);
    // The state's time is that of End, an hour after the start; clock steps made later in EndOf do
    // not move it.
    EXPECT_EQ(launcher.Run(hangs)->stateMs, launcher.Run(hangs)->startMs + 3600 * 1000);
    EXPECT_TRUE(launcher.Runs[2].real);
    EXPECT_EQ(launcher.Runs[2].state, FakeRun::Collected);
}

TEST(PosixOpener, HandsTheAddressToTheHandlerAndLeavesItToRun) {
    FakeClock clock;
    FakeProcessLauncher launcher(clock);
    launcher.Programs["xdg-open"] = {.endsAtMs = std::nullopt};
    PosixOpener opener(launcher);
    // A leading dash could be taken by the handler as an option, so such text is dropped before
    // Start, as is an empty one.
    opener.Open("-e");
    opener.Open("");
    EXPECT_TRUE(launcher.Runs.empty()) << "no address";
    opener.Open("https://lame.sourceforge.io/");
    ASSERT_EQ(launcher.Runs.size(), 1u);
    EXPECT_EQ(launcher.Runs[0].args,
              (std::vector<std::string>{"xdg-open", "https://lame.sourceforge.io/"}));
    EXPECT_EQ(launcher.Runs[0].state, FakeRun::Detached);
    EXPECT_TRUE(launcher.Runs[0].outlivesUs) << "the page may show after we have ended";
}

} // namespace
