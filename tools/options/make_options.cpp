// The manual page's OPTIONS, ENVIRONMENT and EXIT STATUS sections and README.md's list of
// options, all made from the program's own table of them (converter/commandline), so that
// the documents say what the parser does.
//
//   make_options man TEMPLATE OUTPUT   a manual page: TEMPLATE (roff) with the lines
//                                      "@TABLE OPTIONS@", "@TABLE ENVIRONMENT@" and
//                                      "@TABLE EXIT STATUS@" each replaced by that section
//   make_options check README          fails when README's options section differs
//   make_options update README         rewrites README's options section
#include "commandline/CommandLine.h"
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace cli = halvicor::cli;

const std::string kBegin = "<!-- Made from the command-line table "
                           "(converter/commandline/CommandLine.cpp) by tools/options: "
                           "run `make docs` after a change. -->";
const std::string kEnd = "<!-- End of the options. -->";

struct Failure {
    std::string text;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure{path + ": cannot be read"};
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Writes a temporary beside the file and renames it over, so a failed write leaves the
// old file whole; the new file keeps the old one's mode.
void WriteAll(const std::string& path, const std::string& text) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            std::remove(temp.c_str());
            throw Failure{temp + ": cannot be written"};
        }
    }
    std::error_code ignored;
    const auto old = std::filesystem::status(path, ignored);
    if (std::filesystem::exists(old))
        std::filesystem::permissions(temp, old.permissions(), ignored);
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        throw Failure{path + ": cannot be replaced"};
    }
}

std::string S(std::string_view text) {
    return std::string(text);
}

// roff: backslashes escaped, a name in backticks in bold with its hyphens as minus signs
// (so that it can be typed as shown), and a line that would start with a control
// character held off by a zero-width space.
std::string Roff(std::string_view text) {
    std::string out;
    bool code = false;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '`')
            out += (code = !code) ? "\\fB" : "\\fR";
        else if (c == '-' && code)
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// A name and what it takes: "\fB\-\-speech\fR=\fINAME\fR".
std::string RoffTag(std::string_view name, std::string_view value) {
    std::string tag = Roff("`" + S(name) + "`");
    if (!value.empty()) tag += "=\\fI" + Roff(value) + "\\fR";
    return tag;
}

std::string ChoiceText(const cli::Choice& choice) {
    return S(choice.description) + (choice.isDefault ? " (the default)" : "");
}

std::string ManSection(const std::string& section) {
    std::string out = ".SH " + section + "\n";
    if (section == "OPTIONS") {
        for (const cli::Option& option : cli::Options()) {
            out += ".TP\n" + RoffTag(option.name, option.value) + "\n" + Roff(option.description) +
                   "\n";
            if (!option.choices) continue;
            out += ".RS\n";
            for (const cli::Choice& choice : option.choices())
                out += ".TP\n" + RoffTag(choice.name, "") + "\n" + Roff(ChoiceText(choice)) + "\n";
            out += ".RE\n";
        }
    } else if (section == "ENVIRONMENT") {
        for (const cli::Variable& variable : cli::Variables())
            out += ".TP\n" + RoffTag(variable.name, variable.value) + "\n" +
                   Roff(variable.description) + "\n";
    } else {
        for (const cli::ExitStatus& status : cli::ExitStatuses())
            out += ".TP\n" + RoffTag(std::to_string(status.code), "") + "\n" +
                   Roff(status.description) + "\n";
    }
    return out;
}

std::string Man(const std::string& templatePath) {
    std::map<std::string, int> placed{{"OPTIONS", 0}, {"ENVIRONMENT", 0}, {"EXIT STATUS", 0}};
    std::string out;
    int number = 0;
    for (const std::string& line : Lines(ReadAll(templatePath))) {
        ++number;
        // With a blank inside, so that configure_file leaves it alone.
        const std::string open = "@TABLE ";
        const std::string name =
            line.rfind(open, 0) == 0 && line.size() > open.size() + 1 && line.back() == '@'
                ? line.substr(open.size(), line.size() - open.size() - 1)
                : "";
        if (!placed.count(name)) {
            out += line + "\n";
            continue;
        }
        if (++placed[name] > 1)
            throw Failure{templatePath + ":" + std::to_string(number) + ": " + name +
                          " placed twice"};
        out += ManSection(name);
    }
    for (const auto& [name, count] : placed)
        if (count == 0) throw Failure{templatePath + ": no line \"@TABLE " + name + "@\""};
    return out;
}

// A Markdown table cell: a bar would end the cell.
std::string Cell(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

std::string Code(std::string_view name, std::string_view value) {
    return "`" + S(name) + (value.empty() ? "" : "=" + S(value)) + "`";
}

std::string MarkdownSection() {
    std::string out = "\n| Option | What it does |\n|---|---|\n";
    for (const cli::Option& option : cli::Options()) {
        std::string what = S(option.description);
        if (option.choices) {
            std::string names;
            for (const cli::Choice& choice : option.choices())
                names +=
                    (names.empty() ? "" : "; ") + Code(choice.name, "") + ", " + ChoiceText(choice);
            what += " Names: " + names + ".";
        }
        out += "| " + Cell(Code(option.name, option.value)) + " | " + Cell(what) + " |\n";
    }
    out += "\n| Variable | What it holds |\n|---|---|\n";
    for (const cli::Variable& variable : cli::Variables())
        out += "| " + Cell(Code(variable.name, variable.value)) + " | " +
               Cell(variable.description) + " |\n";
    out += "\n| Exit status | When |\n|---|---|\n";
    for (const cli::ExitStatus& status : cli::ExitStatuses())
        out += "| " + std::to_string(status.code) + " | " + Cell(status.description) + " |\n";
    return out + "\n";
}

// README split at its options section: through the first marker, the section, and from
// the second marker on.
struct Parts {
    std::string before, section, after;
};

Parts SplitReadme(const std::string& text, const std::string& path) {
    const size_t begin = text.find("\n" + kBegin + "\n");
    const size_t end = text.find("\n" + kEnd + "\n");
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        throw Failure{path + ": the options section's two marker lines are missing:\n  " + kBegin +
                      "\n  " + kEnd};
    const size_t from = begin + kBegin.size() + 2;
    return {text.substr(0, from), text.substr(from, end + 1 - from), text.substr(end + 1)};
}

std::string FirstDifference(const std::string& have, const std::string& want) {
    const auto a = Lines(have), b = Lines(want);
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const std::string x = i < a.size() ? a[i] : "(nothing)";
        const std::string y = i < b.size() ? b[i] : "(nothing)";
        if (x != y)
            return "line " + std::to_string(i + 1) + " of the section is\n  " + x +
                   "\nbut the table makes it\n  " + y;
    }
    return "they differ in their line ends";
}

int Run(const std::vector<std::string>& args) {
    if (args.size() == 3 && args[0] == "man") {
        WriteAll(args[2], Man(args[1]));
        return 0;
    }
    if (args.size() == 2 && (args[0] == "check" || args[0] == "update")) {
        const std::string& path = args[1];
        const Parts parts = SplitReadme(ReadAll(path), path);
        const std::string want = MarkdownSection();
        if (parts.section == want) return 0;
        if (args[0] == "update") {
            WriteAll(path, parts.before + want + parts.after);
            std::cout << path << ": options section updated\n";
            return 0;
        }
        std::cerr << path << ": the options section is not the one the command-line table "
                  << "makes: " << FirstDifference(parts.section, want)
                  << "\nRun `make docs` to update it.\n";
        return 1;
    }
    std::cerr << "usage: make_options man TEMPLATE OUTPUT\n"
                 "       make_options check|update README\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Failure& f) {
        std::cerr << "make_options: " << f.text << "\n";
        return 1;
    }
}
