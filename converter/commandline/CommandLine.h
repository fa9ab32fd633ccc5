#pragma once
// The program's command line, its environment and its exit statuses, as one table
// (CommandLine.cpp): the parser handles exactly the options of the table, and --help, the
// manual page and README's list are made from it.
#include "platform/SpeechBackends.h"
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvicor::cli {

// The exit statuses the program itself chooses at start (1 comes from the exit question).
constexpr int kExitDone = 0;        // after --help and --version
constexpr int kExitCannotStart = 2; // an unknown option or name, or no window

// What the command line and the environment ask for.
struct Request {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    std::optional<std::string> speechName; // as named, before it is looked up
    const platform::SpeechBackend* speech = &platform::DefaultSpeechBackend();
    std::string refusal; // Refuse: why, a line for the error output
};

// One of the few values an option takes.
struct Choice {
    std::string_view name, description;
    bool isDefault = false;
};

// Texts are sentences; names in `backticks` are shown as code, in bold, or as they are.
struct Option {
    std::string_view name;  // "--speech"
    std::string_view value; // what it takes, "NAME" in --speech=NAME; "" for none
    std::string_view description;
    std::vector<Choice> (*choices)(); // the values it takes, when they are few; or nullptr
    void (*apply)(Request& request, std::string_view value);
};

struct Variable {
    std::string_view name;  // "HALVICOR_EVENT_LOG"
    std::string_view value; // what it holds, "FILE"
    std::string_view description;
    // Read here, before the options, when set and not empty; nullptr for a variable read
    // where it is used (or by a library).
    void (*apply)(Request& request, std::string_view value);
};

struct ExitStatus {
    int code;
    std::string_view description;
};

std::span<const Option> Options();
std::span<const Variable> Variables();
std::span<const ExitStatus> ExitStatuses();

// The arguments after the program's name, and the environment as getenv reads it. The
// variables come first and the options after them, left to right; --help or --version
// answers at once, and an argument no option takes is refused.
Request Parse(const std::vector<std::string>& args,
              const std::function<const char*(const char*)>& environment);

// What --help and --version print.
std::string HelpText();
std::string VersionText();

// `text` without its backticks.
std::string Plain(std::string_view text);

} // namespace halvicor::cli
