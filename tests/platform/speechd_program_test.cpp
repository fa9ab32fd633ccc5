// The program's choice of voice, from its command line and environment: the real program,
// read through its exit status, its error output and its event log.
#include "SpeechDaemon.h"
#include "speechd_bus.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Outcome {
    bool ended = false; // of itself, not stopped by the test
    int signal = 0;     // that ended it
    int status = -1;    // exit code, or -1 when it was stopped
    std::string err;
    std::string events;
};

// Starts the program in `dir` with `args` and `env` added; stops it once `enough` is true of
// its event log (or after 60 s), unless it ends by itself first. `started` is called with
// the program's process id once it runs.
Outcome Start(const test_support::TempDir& dir, const std::vector<std::string>& args,
              const std::vector<std::pair<std::string, std::string>>& env,
              const std::function<bool(const std::string& events)>& enough,
              const std::function<void(pid_t)>& started = nullptr) {
    const std::string events = dir / "events.log", err = dir / "stderr";
    // The data files the program opens by bare name, beside it in the build.
    namespace fs = std::filesystem;
    for (const char* name : {"pic.dat", "efc.dat", "hrt2.dat"})
        fs::copy_file(fs::path(HALVICOR_PROGRAM).parent_path() / name, dir.Path() / name,
                      fs::copy_options::overwrite_existing);
    fs::remove(events);
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        setenv("HALVICOR_EVENT_LOG", events.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(HALVICOR_PROGRAM)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(HALVICOR_PROGRAM, argv.data());
        _exit(127);
    }
    if (started) started(pid);
    Outcome run;
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 6000 && !ended; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        if (enough && enough(test_support::ReadAll(events))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    run.ended = ended;
    if (ended && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (ended && WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.err = test_support::ReadAll(err);
    run.events = test_support::ReadAll(events);
    return run;
}

} // namespace

TEST(SpeechChoice, AnUnknownNameIsRefusedAtStart) {
    test_support::TempDir dir("halvicor-choice");
    struct Case {
        std::vector<std::string> args;
        // Empty means that the test does not set the variable.
        std::string env; // HALVICOR_SPEECH
        std::string named;
    } cases[] = {{{"--speech=loud"}, "", "\"loud\""},
                 {{"--speech="}, "", "\"\""},
                 {{}, "SAPI", "\"SAPI\""},
                 // The command line wins over the environment.
                 {{"--speech=nope"}, "system", "\"nope\""}};
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> env;
        if (!c.env.empty()) env.emplace_back("HALVICOR_SPEECH", c.env);
        const Outcome run = Start(dir, c.args, env, nullptr);
        EXPECT_EQ(run.status, 2) << c.named;
        // The quotes are part of `named`, so `--speech=` has to produce `unknown speech ""`: an
        // empty value is refused, not taken as no choice.
        EXPECT_NE(run.err.find("unknown speech " + c.named), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--speech=system"), std::string::npos) << run.err;
        EXPECT_TRUE(run.events.empty()) << c.named;
    }
}

TEST(SpeechChoice, WithoutTheServiceTheBuiltInVoiceSpeaksAndSaysWhy) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/run-tests starts one)";
    test_support::TempDir dir("halvicor-choice");
    // Nothing creates this socket in the fresh directory, so connecting to it fails.
    const std::string nowhere = "unix_socket:" + (dir / "no-daemon.sock");
    // Both ways of asking for the system's service; and a user who reads Polish.
    const std::string english = "The system speech service cannot be reached (nothing answers "
                                "at " +
                                nowhere + "); the built-in voice speaks instead.",
                      polish = "Systemowa usługa mowy jest nieosiągalna (nothing answers at " +
                               nowhere + "); mówi wbudowany głos.";
    struct Case {
        std::vector<std::string> args;
        std::string variable, language, title, why;
    } cases[] = {
        {{"--speech=system"}, "", "0", "Halvicor for blinds", english},
        {{}, "system", "0", "Halvicor for blinds", english},
        {{"--speech=system"}, "", "1", "Halvicor dla niewidomych", polish},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The temporary stream is closed at the end of this statement, before the program starts.
        // The language is the tenth line: 0 gives the English texts, 1 the Polish ones.
        std::ofstream(dir / "config.ini")
            << "4\r\n2\r\nFALSE\r\nFALSE\r\nFALSE\r\nFALSE\r\n0\r\n0\r\n2\r\n"
            << c.language << "\r\n";
        std::vector<std::pair<std::string, std::string>> env{{"SPEECHD_ADDRESS", nowhere}};
        if (!c.variable.empty()) env.emplace_back("HALVICOR_SPEECH", c.variable);
        const Outcome run = Start(dir, c.args, env, [&](const std::string& events) {
            return events.find(c.why) != std::string::npos;
        });
        // The error output says it in English whatever the language.
        EXPECT_NE(run.err.find("halvicor2: " + english), std::string::npos) << run.err;
        // Spoken with the built-in voice: the title, then why.
        const size_t title = run.events.find("speak\t2\t" + c.title + "\n");
        const size_t why = run.events.find("speak\t2\t" + c.why + "\n");
        EXPECT_NE(title, std::string::npos) << run.events;
        EXPECT_NE(why, std::string::npos) << run.events;
        // Both are offsets into one log, so the smaller was logged first.
        EXPECT_LT(title, why);
    }
}

TEST(SpeechChoice, TheSystemServiceSpeaksWhenItAnswers) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/run-tests starts one)";
    test_support::TempDir dir("halvicor-choice");
    test_support::SpeechDaemon daemon(dir.Path() / "daemon");
    // Runs until the daemon has been given the title.
    const Outcome run = Start(dir, {"--speech=system"}, {{"SPEECHD_ADDRESS", daemon.Address()}},
                              [&](const std::string&) {
                                  for (const auto& text : daemon.Said())
                                      if (text == "Halvicor for blinds") return true;
                                  return false;
                              });
    EXPECT_TRUE(run.err.find("cannot be reached") == std::string::npos) << run.err;
    // Without config.ini every voice line starts at the user's own voice, voice 0.
    EXPECT_NE(run.events.find("speak\t0\tHalvicor for blinds\n"), std::string::npos) << run.events;
    bool said = false;
    for (const auto& text : daemon.Said())
        said = said || text == "Halvicor for blinds";
    EXPECT_TRUE(said) << run.err << run.events;
}

TEST(SpeechChoice, TheInstalledMenuEntryOffersTheSystemVoice) {
    test_support::TempDir dir("halvicor-choice");
    const std::string build = std::filesystem::path(HALVICOR_PROGRAM).parent_path().string();
    const std::string prefix = dir / "program folder";
    const std::string command = "HOME='" + dir.Path().string() + "' XDG_DATA_HOME='" +
                                (dir / "data") + "' XDG_CONFIG_HOME='" + (dir / "config") +
                                "' cmake --install '" + build + "' --prefix '" + prefix + "' >'" +
                                (dir / "install.txt") + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << test_support::ReadAll(dir / "install.txt");
    const std::string entry = dir / "data/applications/halvicor2/halvicor2.desktop";
    const std::string text = test_support::ReadAll(entry);
    const std::string exec = "Exec=\"" + prefix + "/halvicor2\"";
    EXPECT_NE(text.find("\n" + exec + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nActions=system-voice;\n"), std::string::npos) << text;
    // The action's own group, its name's translations before its English name.
    const size_t action = text.find("\n[Desktop Action system-voice]\n");
    ASSERT_NE(action, std::string::npos) << text;
    EXPECT_NE(text.find("\nName=Halvicor 2 with the system voice\n" + exec + " --speech=system\n",
                        action),
              std::string::npos)
        << text;
    if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
        EXPECT_EQ(std::system(("desktop-file-validate '" + entry + "'").c_str()), 0);
    }
}

// A service that takes the connection and answers nothing more: the start goes on within
// its bound, with the built-in voice saying why; and SIGTERM at any moment of the start
// ends the program.
TEST(SpeechChoice, AStuckServiceNeverHoldsTheStartNorItsEnd) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/run-tests starts one)";
    test_support::TempDir dir("halvicor-choice");
    using Fault = test_support::FaultyService::Fault;
    test_support::FaultyService stuck(dir.Path() / "stuck.sock", Fault::Silent, 1);
    const std::vector<std::pair<std::string, std::string>> env{
        {"SPEECHD_ADDRESS", stuck.Address()}};
    const Outcome run = Start(dir, {"--speech=system"}, env, [](const std::string& events) {
        return events.find("cannot be reached (it takes the connection but does not answer)") !=
               std::string::npos;
    });
    EXPECT_NE(run.events.find("speak\t2\tHalvicor for blinds\n"), std::string::npos)
        << run.err << run.events;
    // Before the service's start, while it waits on the service, and once the window runs.
    enum class When { Before, During, After };
    for (When when : {When::Before, When::During, When::After}) {
        SCOPED_TRACE(int(when));
        const std::string events = dir / "events.log";
        const int commands = stuck.Commands();
        const Outcome ended = Start(dir, {"--speech=system"}, env, nullptr, [&](pid_t pid) {
            for (int i = 0; i < 3000; ++i) {
                if (when == When::Before ||
                    (when == When::During && stuck.Commands() > commands + 1) ||
                    (when == When::After && test_support::ReadAll(events).find(
                                                "Halvicor for blinds") != std::string::npos))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            kill(pid, SIGTERM);
        });
        EXPECT_TRUE(ended.ended) << ended.err;
        EXPECT_TRUE(ended.status == 0 || ended.signal == SIGTERM)
            << ended.status << " " << ended.signal << ended.err;
        // Not after the start's bound: at once.
        if (when == When::During) {
            EXPECT_NE(ended.err.find("(the program was asked to end while it waited)"),
                      std::string::npos)
                << ended.err;
        }
    }
}

// A screen reader runs for the user (here Orca's name on a session bus of the test's own,
// which no other test's program sees): the title is followed by how to silence it here.
TEST(SpeechChoice, BesideARunningOrcaTheTitleSaysHowToSilenceIt) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/run-tests starts one)";
    test_support::TempDir dir("halvicor-choice");
    test_support::SessionBus bus(dir.Path());
    test_support::BusName orca(bus.Address(), "org.gnome.Orca.Service");
    ASSERT_TRUE(orca.Owned());
    const std::string notice = "A screen reader is running, so two voices may speak at once.";
    const Outcome run =
        Start(dir, {}, {{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}},
              [&](const std::string& events) { return events.find(notice) != std::string::npos; });
    const size_t title = run.events.find("speak\t2\tHalvicor for blinds\n");
    const size_t said = run.events.find("speak\t2\t" + notice);
    EXPECT_NE(title, std::string::npos) << run.events;
    EXPECT_NE(said, std::string::npos) << run.events;
    EXPECT_LT(title, said);
}
