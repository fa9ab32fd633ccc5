// Halvicor 2: the converter program.
#include "AppState.h"
#include "TForm1.h"
#include "commandline/CommandLine.h"
#include "platform/RealPlatform.h"
#include "platform/speechd/ScreenReader.h"
#include "questions/Questions.h"
#include "shell/Messages.h"
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// --help and --version: the text on the standard output, which must take it whole.
int Print(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "halvicor2: cannot write to the standard output: %s\n",
                     std::strerror(errno));
        return halvicor::cli::kExitCannotStart;
    }
    return halvicor::cli::kExitDone;
}

} // namespace

int main(int argc, char** argv) {
    namespace cli = halvicor::cli;
    // Answered before anything is opened: no display, sound device or voice is needed.
    const cli::Request request =
        cli::Parse(std::vector<std::string>(argv + 1, argv + argc), std::getenv);
    switch (request.action) {
    case cli::Request::Action::Help:
        return Print(cli::HelpText());
    case cli::Request::Action::Version:
        return Print(cli::VersionText());
    case cli::Request::Action::Refuse:
        std::fprintf(stderr, "halvicor2: %s\n", request.refusal.c_str());
        return cli::kExitCannotStart;
    case cli::Request::Action::Run:
        break;
    }
    platform::ScreenReaderProbe screenReader; // looks while the platform starts
    platform::RealPlatform real(platform::EventLog::PathFromEnvironment(), "", *request.speech);
    if (!real.speechProblem.empty())
        std::fprintf(stderr, "halvicor2: %s\n", real.speechProblem.c_str());
    halvicor::AppState state(real.Get());
    state.ScreenReaderRunning = !screenReader.Found(std::chrono::milliseconds(500)).empty();
    halvicor::TForm1 form(state);
    std::string error;
    if (!form.Show(error)) {
        std::fprintf(stderr, "halvicor2: cannot open the window: %s\n", error.c_str());
        return cli::kExitCannotStart;
    }
    form.FormCreate();
    // Said after the title and shown, in the user's language, when the window is activated.
    state.SpeechProblem = real.speechReason;
    try {
        return form.Run();
    } catch (const halvicor::ProgramEnd& end) {
        return end.Code; // everything above closes on the way out
    }
}
