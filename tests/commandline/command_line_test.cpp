// The command line: what the parser makes of arguments and environment, and what the real
// program answers before it opens anything.
#include "commandline/CommandLine.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace cli = halvicor::cli;
using Action = cli::Request::Action;

namespace {

// Stands in for the real environment with a map. Like `getenv`, the look-up gives null for a name
// that is not set and a pointer to text for one that is, so a test can tell an unset variable from
// an empty one. The pointers lead into `env` and hold until the call returns.
cli::Request Parsed(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env = {}) {
    return cli::Parse(args, [&](const char* name) -> const char* {
        const auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    });
}

} // namespace

TEST(CommandLine, ChoosesTheSpeechFromTheOptionElseTheEnvironmentElseTheDefault) {
    struct Case {
        std::vector<std::string> args;
        std::string env; // HALVICOR_SPEECH
        std::string speech;
    } cases[] = {
        {{}, "", "builtin"},
        {{"--speech=system"}, "", "system"},
        {{"--speech", "system"}, "", "system"},
        {{}, "system", "system"},
        {{"--speech=builtin"}, "system", "builtin"},
        {{"--speech=system", "--speech=builtin"}, "", "builtin"}, // the last one counts
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> env;
        // An empty `env` in a case means the variable is not set at all. The set but empty
        // variable is checked after the loop.
        if (!c.env.empty()) env["HALVICOR_SPEECH"] = c.env;
        const cli::Request r = Parsed(c.args, env);
        // Ends the test here on a refusal, because the next check reads through the `speech`
        // pointer.
        ASSERT_EQ(r.action, Action::Run) << r.refusal;
        EXPECT_EQ(r.speech->name, c.speech) << c.env;
    }
    // An empty variable is no choice.
    EXPECT_EQ(Parsed({}, {{"HALVICOR_SPEECH", ""}}).speech, &platform::DefaultSpeechBackend());
}

// The order of arguments matters: `--bogus` before `--help` is refused, while the help test below
// has them the other way round and gets the help. A valid environment does not rescue a bad option
// either, as the `--speech=nope` case with `system` shows.
TEST(CommandLine, RefusesWhatNoOptionTakesAndSaysWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string env;
        std::string refusal;
    } cases[] = {
        {{"--speech=loud"}, "", "unknown speech \"loud\": use "},
        {{"--speech="}, "", "unknown speech \"\": use "},
        {{}, "SAPI", "unknown speech \"SAPI\": use "},
        {{"--speech=nope"}, "system", "unknown speech \"nope\": use "},
        {{"--speech"}, "", "--speech needs a value: --speech=NAME"},
        {{"--bogus"}, "", "unknown option \"--bogus\"; halvicor2 --help lists the options"},
        {{"--bogus=1"}, "", "unknown option \"--bogus\""},
        {{"-h"}, "", "unknown option \"-h\""},
        {{"--help=yes"}, "", "--help takes no value"},
        {{"song.wav"}, "", "unexpected argument \"song.wav\" (the program takes no file names)"},
        {{"--", "x"}, "", "unknown option \"--\""},
        {{"--speech=\x1b[2J"}, "", "unknown speech \"?[2J\""}, // no escape reaches a terminal
        {{"--bogus", "--help"}, "", "unknown option \"--bogus\""},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> env;
        if (!c.env.empty()) env["HALVICOR_SPEECH"] = c.env;
        const cli::Request r = Parsed(c.args, env);
        ASSERT_EQ(r.action, Action::Refuse) << c.refusal;
        // `rfind` from position 0 can only match at the very start, so this is a prefix test. The
        // list of back ends after "use " can change without touching the cases.
        EXPECT_EQ(r.refusal.rfind(c.refusal, 0), 0u) << r.refusal;
    }
}

TEST(CommandLine, TheUnknownSpeechRefusalOffersEveryBackEnd) {
    const std::string refusal = Parsed({"--speech=loud"}).refusal;
    for (const auto& backend : platform::SpeechBackends())
        EXPECT_NE(refusal.find("--speech=" + std::string(backend.name) + " (" +
                               std::string(backend.description) + ")"),
                  std::string::npos)
            << refusal;
}

// Every case runs with `HALVICOR_SPEECH=SAPI`, which alone is refused. `--speech=loud --version`
// must still answer the version, so a bad speech value may not be refused before the remaining
// arguments are read, unlike an unknown option, which is refused where it stands.
TEST(CommandLine, HelpAndVersionAnswerAtOnceWhateverFollowsOrTheEnvironmentSays) {
    struct Case {
        std::vector<std::string> args;
        Action action;
    } cases[] = {
        {{"--help"}, Action::Help},
        {{"--version"}, Action::Version},
        {{"--help", "--bogus"}, Action::Help},
        {{"--speech=loud", "--version"}, Action::Version},
        {{"--version", "--help"}, Action::Version},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parsed(c.args, {{"HALVICOR_SPEECH", "SAPI"}}).action, c.action) << c.args.front();
}

TEST(CommandLine, HelpListsEveryOptionVariableSpeechAndExitStatus) {
    const std::string help = cli::HelpText();
    std::vector<std::string> names;
    // The line breaks and the indent are part of the text searched for, so a name must stand alone
    // on its line and cannot be found inside a longer name or a description.
    for (const auto& o : cli::Options())
        names.push_back("\n  " + std::string(o.name) + (o.value.empty() ? "" : "=") +
                        std::string(o.value) + "\n");
    for (const auto& v : cli::Variables())
        names.push_back("\n  " + std::string(v.name) + "=" + std::string(v.value) + "\n");
    for (const auto& b : platform::SpeechBackends())
        names.push_back("\n        " + std::string(b.name) + ": ");
    for (const auto& e : cli::ExitStatuses())
        names.push_back("\n  " + std::to_string(e.code) + "\n");
    for (const auto& name : names)
        EXPECT_NE(help.find(name), std::string::npos) << name;
    // No line is wider than a terminal.
    size_t from = 0;
    // Lengths are counted in bytes up to each line break; text after the last line break is not
    // measured.
    for (size_t end; (end = help.find('\n', from)) != std::string::npos; from = end + 1)
        EXPECT_LE(end - from, 79u) << help.substr(from, end - from);
}

// The real program.
namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
    bool logged = false; // the event log was opened
};

// Runs the built program in a child process and collects what it did. Output goes to files, not
// pipes, so the parent can wait first and read afterwards without a full pipe blocking the child.
// With a `stdoutPath` of its own, `out` stays empty because that path is not read back.
Outcome RunProgram(const std::vector<std::string>& args, const std::string& stdoutPath = "") {
    test_support::TempDir dir("halvicor-cli");
    const std::string out = stdoutPath.empty() ? (dir / "stdout") : stdoutPath;
    const std::string err = dir / "stderr", log = dir / "events.log";
    const pid_t pid = fork();
    if (pid == 0) {
        // Neither a display nor a sound device nor a voice: none is needed.
        unsetenv("DISPLAY");
        // These settings are made after the fork, so they change the child only and leave the
        // test's own environment alone.
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_AUDIODRIVER", "none-such", 1);
        setenv("SPEECHD_ADDRESS", ("unix_socket:" + (dir / "nothing")).c_str(), 1);
        setenv("HALVICOR_EVENT_LOG", log.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        // From here a relative `HALVICOR_PROGRAM` would be looked up in the temporary directory,
        // so the path has to be absolute. `_exit` skips the exit handlers and stream buffers the
        // child copied from the test process. The codes 126 and 127 differ from the 0 and 2 the
        // tests expect, so a failed start cannot pass for an answer.
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, STDOUT_FILENO);
        dup2(e, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(HALVICOR_PROGRAM)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // `execv` finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(HALVICOR_PROGRAM, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome run;
    // A program ended by a signal has no exit status and keeps the -1.
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (stdoutPath.empty()) run.out = test_support::ReadAll(out);
    run.err = test_support::ReadAll(err);
    run.logged = std::filesystem::exists(log);
    return run;
}

} // namespace

TEST(Program, HelpAndVersionAnswerWithoutADisplayOrASoundDevice) {
    const Outcome help = RunProgram({"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out, cli::HelpText());
    EXPECT_EQ(help.err, "");
    EXPECT_FALSE(help.logged); // nothing was opened, nothing said

    const Outcome version = RunProgram({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "halvicor2 " HALVICOR_VERSION "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_FALSE(version.logged);
}

TEST(Program, RefusesAnUnknownOptionOnItsErrorOutputWithStatus2) {
    for (const char* arg : {"--bogus", "song.wav", "--speech=loud"}) {
        const Outcome run = RunProgram({arg});
        EXPECT_EQ(run.status, 2) << arg;
        EXPECT_EQ(run.out, "") << arg;
        // The wording comes from the parser itself, so this checks the delivery: the error stream,
        // the program's name in front and one line break at the end.
        EXPECT_EQ(run.err, "halvicor2: " + Parsed({arg}).refusal + "\n");
        EXPECT_FALSE(run.logged) << arg;
    }
}

// `/dev/full` opens normally but fails every write with "no space left". Buffered output may meet
// that error only when it is flushed, so the program has to check the flush as well before it
// reports success.
TEST(Program, AHelpThatCannotBeWrittenIsAFailure) {
    const Outcome run = RunProgram({"--help"}, "/dev/full");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("halvicor2: cannot write to the standard output"), std::string::npos)
        << run.err;
}
