/*
 * Turns the program's arguments and environment into a Request, and writes the help and version
 * texts. Three constant tables hold the options, variables and exit statuses; Parse and HelpText
 * walk the same option and variable tables, so an entry added there is both understood and
 * documented. An entry's apply function only records what was asked in the Request. Parse runs the
 * variables first and the options second, so an option overrides a variable, and looks up the
 * speech name last. A mistake comes back as a Request with the action Refuse and its reason;
 * nothing is printed here.
 */
#include "CommandLine.h"

namespace halvicor::cli {

namespace {

// The default is recognised by address, not by name: this works only while DefaultSpeechBackend
// refers to an element of the very sequence that SpeechBackends gives.
std::vector<Choice> SpeechChoices() {
    std::vector<Choice> choices;
    for (const platform::SpeechBackend& backend : platform::SpeechBackends())
        choices.push_back(
            {backend.name, backend.description, &backend == &platform::DefaultSpeechBackend()});
    return choices;
}

// Shared by `--speech` and HALVICOR_SPEECH. The name is stored unchecked and replaces an earlier
// one, so the last one given counts; Parse looks it up at the end.
void NameSpeech(Request& request, std::string_view name) {
    request.speechName = std::string(name);
}

void AskForHelp(Request& request, std::string_view) {
    request.action = Request::Action::Help;
}

void AskForVersion(Request& request, std::string_view) {
    request.action = Request::Action::Version;
}

// An empty second field means that the option takes no value, and Parse then refuses one. The
// choices are a function rather than a list, so the back ends are asked for only when the help is
// written.
const Option kOptions[] = {
    {"--speech", "NAME",
     "Who speaks: one of the names below. Without it `HALVICOR_SPEECH` chooses, else the "
     "first. When the back end cannot be reached at start, the built-in voice speaks and the "
     "window and the error output say why; any other name is refused.",
     SpeechChoices, NameSpeech},
    {"--help", "", "Prints the options, the environment variables and the exit statuses, and ends.",
     nullptr, AskForHelp},
    {"--version", "", "Prints the program's name and version, and ends.", nullptr, AskForVersion},
};

// Only an entry with an apply function is read by Parse; the others are here for their
// descriptions. The order is the order in the help.
const Variable kVariables[] = {
    {"HALVICOR_SPEECH", "NAME", "Who speaks, as `--speech=NAME`, which wins over it.", NameSpeech},
    {"HALVICOR_EVENT_LOG", "FILE",
     "A file to which the program appends one line for each event: each text it speaks or "
     "writes to a braille display, each sound, playback and conversion, and its end.",
     nullptr},
    {"HALVICOR_BRAILLE_TABLE", "TABLE",
     "A liblouis table (such as `en-us-g2.ctb`, or a path) with which the braille display "
     "shows the texts contracted; without it, brltty's contraction table when it is one of "
     "liblouis's (`louis:...`), else computer braille.",
     nullptr},
    {"SPEECHD_ADDRESS", "ADDRESS",
     "The speech-dispatcher service that `--speech=system` speaks through "
     "(`unix_socket:PATH` or `inet_socket:HOST:PORT`); without it the user's own, which is "
     "started when it is not running.",
     nullptr},
    {"BRLAPI_HOST", "HOST",
     "Read by BrlAPI: the BRLTTY server whose braille display shows the program's texts; "
     "without it the local one.",
     nullptr},
    {"BRLAPI_AUTH", "METHOD",
     "Read by BrlAPI: how the program proves its right to that server's display (such as "
     "`keyfile:/etc/brlapi.key`).",
     nullptr},
    {"XDG_CONFIG_HOME", "FOLDER",
     "The folder of the user's settings, when it holds an absolute path; otherwise "
     "`~/.config`.",
     nullptr},
    {"HOME", "FOLDER",
     "The user's home folder, for `~/.config` when `XDG_CONFIG_HOME` does not name one.", nullptr},
    {"USER", "NAME",
     "The user's name, which the system's speech service is told as the program's client "
     "name; without it the account's name.",
     nullptr},
    {"DBUS_SESSION_BUS_ADDRESS", "ADDRESS",
     "The session bus on which the program looks for a running Orca at start, to say once "
     "how to keep the two voices apart; without it `$XDG_RUNTIME_DIR/bus`.",
     nullptr},
    {"XDG_RUNTIME_DIR", "FOLDER",
     "The user's runtime folder, whose `bus` is the session bus when "
     "`DBUS_SESSION_BUS_ADDRESS` names none.",
     nullptr},
    {"PATH", "FOLDERS",
     "Where the `lame` tool of the MP3 to WAV decoding and `xdg-open`, which opens the help "
     "menu's web pages, are looked for.",
     nullptr},
    {"TMPDIR", "FOLDER",
     "The folder in which the MP3 to WAV decoding makes its private working folder "
     "(`halvicor-decode-*`), removed when the decoding ends; without it `/tmp`.",
     nullptr},
    {"ESPEAK_DATA_PATH", "FOLDER",
     "Read by espeak-ng, the built-in voice: the folder that holds its `espeak-ng-data`; "
     "without it espeak-ng's own.",
     nullptr},
    {"DISPLAY", "DISPLAY", "Read by SDL: the X display the window opens on.", nullptr},
    {"WAYLAND_DISPLAY", "DISPLAY",
     "Read by SDL when it draws through Wayland (`SDL_VIDEODRIVER=wayland`): the Wayland "
     "display the window opens on.",
     nullptr},
    {"SDL_AUDIODRIVER", "DRIVER",
     "Read by SDL: the sound system to play through, such as `pulseaudio`, `pipewire` or "
     "`alsa`, or `dummy` for none.",
     nullptr},
    {"SDL_VIDEODRIVER", "DRIVER",
     "Read by SDL: the window system to draw through, such as `x11` or `wayland`; an "
     "invisible one (`offscreen`, `dummy`) only when it is named here.",
     nullptr},
};

// Describes the statuses and sets none: when the program ends with a status for a new reason, its
// text here has to follow.
const ExitStatus kExitStatuses[] = {
    {kExitDone, "The window was closed by the desktop, or the program was asked to end (`SIGTERM`, "
                "`SIGINT`); and after `--help` and `--version`."},
    {1, "The user left the program through its exit question (Esc, then yes)."},
    {kExitCannotStart,
     "The command line or `HALVICOR_SPEECH` asked for something the program does not know, "
     "or the window could not be opened, or the launcher found no program or could not make "
     "or enter the settings folder; the reason is written to the standard error."},
};

// The name must match in full, without "=" and value: "--spe" finds nothing. The pointer leads
// into the constant table, so it stays valid; nullptr means no such option.
const Option* FindOption(std::string_view name) {
    for (const Option& option : kOptions)
        if (option.name == name) return &option;
    return nullptr;
}

// In quotes, for the error output: a control character is shown as "?", so that what
// the user typed cannot steer their terminal.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    // The cast matters where char is signed: the bytes of a UTF-8 letter such as "é" would be
    // negative, hence below 0x20, and would turn into "?".
    for (char c : text)
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return out + "\"";
}

// Starts from a fresh Request, so nothing gathered before the mistake is carried along: speechName
// is empty and speech is the default again.
Request Refused(std::string refusal) {
    Request request;
    request.action = Request::Action::Refuse;
    request.refusal = std::move(refusal);
    return request;
}

// "unknown speech "X": use --speech=a (…), --speech=b (…) or --speech=c (…)"
std::string UnknownSpeech(const std::string& name) {
    std::string text = "unknown speech " + Quoted(name) + ": use ";
    const auto backends = platform::SpeechBackends();
    for (size_t i = 0; i < backends.size(); ++i) {
        // With three back ends the second follows ", " and the third " or "; a single one gets no
        // separator.
        if (i > 0) text += i + 1 == backends.size() ? " or " : ", ";
        text += "--speech=" + std::string(backends[i].name) + " (" +
                std::string(backends[i].description) + ")";
    }
    return text;
}

// Begins with "; " because it is appended to a reason. UnknownSpeech goes without it, as it lists
// the valid choices itself. Being a std::string set up at start, it must not be used from another
// file's static initialiser.
const std::string kSeeHelp = "; halvicor2 --help lists the options";

// `text` broken into lines of at most `width` characters after `indent` blanks.
std::string Wrapped(std::string_view text, size_t indent, size_t width = 79) {
    std::string out, line;
    size_t from = 0;
    while (from < text.size()) {
        size_t blank = text.find(' ', from);
        // The last word has no blank after it and ends with the text; `from` then lands past the
        // end and stops the loop.
        if (blank == std::string_view::npos) blank = text.size();
        const std::string_view word = text.substr(from, blank - from);
        // The indent counts towards the width. With indent 6 and 70 characters in the line, a word
        // of 2 makes 79 and fits, while one of 3 makes 80 and starts a new line. Lengths are in
        // bytes. A word too long for any line is kept whole on its own; the test for an empty line
        // keeps an empty line from being put out before it.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        from = blank + 1;
    }
    // Puts out the line still being filled; an empty text gives no line at all.
    if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
    return out;
}

} // namespace

// This span and the two below view constant tables that last as long as the program, so callers
// may keep them.
std::span<const Option> Options() {
    return kOptions;
}

std::span<const Variable> Variables() {
    return kVariables;
}

std::span<const ExitStatus> ExitStatuses() {
    return kExitStatuses;
}

Request Parse(const std::vector<std::string>& args,
              const std::function<const char*(const char*)>& environment) {
    Request request;
    for (const Variable& variable : kVariables) {
        if (!variable.apply) continue;
        // The name is a string_view, which does not promise the closing zero that a getenv-like
        // function needs, hence the copy.
        const char* value = environment(std::string(variable.name).c_str());
        // A variable set to nothing counts as not set, so an empty HALVICOR_SPEECH leaves the
        // default voice.
        if (value && *value) variable.apply(request, value);
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is refused here like a file name. "--" and "-h" pass this test and are then
        // refused as unknown options.
        if (arg.empty() || arg[0] != '-' || arg == "-")
            return Refused("unexpected argument " + Quoted(arg) +
                           " (the program takes no file names)" + kSeeHelp);
        // Only the first "=" divides, so "--speech=a=b" has the value "a=b". Without one, substr
        // takes the whole argument as the name.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const Option* option = FindOption(name);
        if (!option) return Refused("unknown option " + Quoted(name) + kSeeHelp);
        std::string value;
        if (option->value.empty()) {
            // Even "--help=" with nothing after it is refused.
            if (equals != std::string::npos)
                return Refused(name + " takes no value (" + Quoted(arg) + ")" + kSeeHelp);
        } else if (equals != std::string::npos) {
            // May be empty: "--speech=" still sets speechName, so the empty name is looked up
            // below, unlike an empty variable.
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is the value whatever it looks like, and is skipped as an option:
            // in "--speech --help" the name is "--help".
            value = args[++i];
        } else {
            return Refused(name + " needs a value: " + name + "=" + std::string(option->value) +
                           kSeeHelp);
        }
        option->apply(request, value);
        // Later arguments are not looked at: "--help --wrong" shows the help, while "--wrong
        // --help" is refused.
        if (request.action != Request::Action::Run) return request;
    }
    // Looked up only now, so a wrong name in HALVICOR_SPEECH does no harm when `--speech` gives a
    // good one, or when help or version was asked for. With no name at all, speech keeps the
    // default from Request.
    if (request.speechName) {
        request.speech = platform::FindSpeechBackend(*request.speechName);
        if (!request.speech) return Refused(UnknownSpeech(*request.speechName));
    }
    return request;
}

std::string Plain(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '`') out += c;
    return out;
}

// One heading line an entry and its text indented below it: a screen reader reads it
// through without the jumps of columns.
std::string HelpText() {
    std::string out = "Usage: halvicor2 [OPTION]...\n";
    out += Wrapped("Halvicor 2, a self-voicing audio converter and player for blind and "
                   "partially sighted people, worked from the keyboard alone. Its keys are "
                   "in its manual page, halvicor2(1), and in ReadMe.txt.",
                   0);
    out += "\nOptions:\n";
    for (const Option& option : kOptions) {
        out += "  " + std::string(option.name);
        if (!option.value.empty()) out += "=" + std::string(option.value);
        // Backticks go before wrapping, so that the width counts only characters that are printed.
        out += "\n" + Wrapped(Plain(option.description), 6);
        // Choice texts do not pass through Plain: a backtick in a back end's description would be
        // printed.
        if (option.choices)
            for (const Choice& choice : option.choices())
                out += Wrapped(std::string(choice.name) + ": " + std::string(choice.description) +
                                   (choice.isDefault ? " (the default)" : ""),
                               8);
    }
    out += "\nEnvironment:\n";
    // The "=" is written unconditionally here, so each variable needs a value word in the table.
    for (const Variable& variable : kVariables)
        out += "  " + std::string(variable.name) + "=" + std::string(variable.value) + "\n" +
               Wrapped(Plain(variable.description), 6);
    out += "\nExit status:\n";
    for (const ExitStatus& status : kExitStatuses)
        out += "  " + std::to_string(status.code) + "\n" + Wrapped(Plain(status.description), 6);
    return out;
}

// Starting with a std::string makes + join texts; two plain literals could not be added.
std::string VersionText() {
    return std::string("halvicor2 ") + HALVICOR_VERSION + "\n";
}

} // namespace halvicor::cli
