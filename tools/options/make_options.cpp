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
#include "tools/common/ReadmeSection.h"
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
using doctools::Failure;
using doctools::Lines;
using doctools::ReadAll;
using doctools::WriteAll;

const std::string kBegin = "<!-- Made from the command-line table "
                           "(converter/commandline/CommandLine.cpp) by tools/options: "
                           "run `make docs` after a change. -->";
const std::string kEnd = "<!-- End of the options. -->";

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

int Run(const std::vector<std::string>& args) {
    if (args.size() == 3 && args[0] == "man") {
        WriteAll(args[2], Man(args[1]));
        return 0;
    }
    if (args.size() == 2 && (args[0] == "check" || args[0] == "update"))
        return doctools::CheckOrUpdate({kBegin, kEnd, "options", "the table", "make docs"},
                                       args[0] == "update", args[1], MarkdownSection(),
                                       "the command-line table");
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
