// The key lists of ReadMe.txt and README.md, both made from one table of every key of
// every screen (install/Keys.tsv), so that the two cannot tell different stories.
//
//   make_keys KEYS readme TEMPLATE OUTPUT   ReadMe.txt: TEMPLATE with each line
//                                           "@KEYS program@" replaced by that program's
//                                           screens, as plain text
//   make_keys KEYS man TEMPLATE OUTPUT      a manual page: TEMPLATE (roff) with each line
//                                           "@KEYS program@" replaced by that program's
//                                           screens as roff; a program may be left out
//   make_keys KEYS check README             fails when README's key section differs
//   make_keys KEYS update README            rewrites README's key section
#include "tools/common/ReadmeSection.h"
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using doctools::Failure;
using doctools::Lines;
using doctools::ReadAll;
using doctools::WriteAll;

struct Key {
    std::string keys, what;
};

struct Screen {
    std::string program, heading;
    std::vector<Key> keys;
};

// README.md's key section lies between these two lines.
const std::string kBegin =
    "<!-- Made from install/Keys.tsv by tools/keys: edit that file, then run `make keys`. -->";
const std::string kEnd = "<!-- End of the key lists. -->";

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        fields.push_back(line.substr(from, tab - from));
    fields.push_back(line.substr(from));
    return fields;
}

std::vector<Screen> ReadKeys(const std::string& path) {
    std::vector<Screen> screens;
    int number = 0;
    for (const std::string& line : Lines(ReadAll(path))) {
        ++number;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (line.empty() || line[0] == '#') continue;
        if (line.find('\r') != std::string::npos) throw Failure{where + "a carriage return"};
        const auto fields = Split(line);
        for (const auto& f : fields)
            if (f.empty() || f.front() == ' ' || f.back() == ' ')
                throw Failure{where + "an empty field, or blanks around a tab"};
        size_t ticks = 0;
        for (char c : line)
            ticks += c == '`';
        if (ticks % 2 != 0) throw Failure{where + "a backtick without its pair"};
        if (fields[0] == "screen") {
            // The screen's name (a fourth field) is the program's own business.
            if (fields.size() != 3 && fields.size() != 4)
                throw Failure{where + "want screen<TAB>PROGRAM<TAB>HEADING[<TAB>NAME]"};
            screens.push_back({fields[1], fields[2], {}});
        } else {
            if (fields.size() != 2) throw Failure{where + "want KEYS<TAB>WHAT THEY DO"};
            if (screens.empty()) throw Failure{where + "a key before the first screen"};
            screens.back().keys.push_back({fields[0], fields[1]});
        }
    }
    for (const Screen& s : screens)
        if (s.keys.empty()) throw Failure{path + ": the screen \"" + s.heading + "\" has no keys"};
    if (screens.empty()) throw Failure{path + ": no screens"};
    return screens;
}

// Plain text for a screen reader: a name in backticks is put in double quotes.
std::string Plain(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '`' ? '"' : c;
    return out;
}

// A Markdown table cell: a bar would end the cell.
std::string Cell(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

// One line a key: a screen reader reads it through without the jumps of a table.
std::string PlainScreens(const std::vector<Screen>& screens, const std::string& program) {
    std::string out;
    for (const Screen& s : screens) {
        if (s.program != program) continue;
        if (!out.empty()) out += "\n";
        out += Plain(s.heading) + ":\n";
        for (const Key& k : s.keys)
            out += "  " + Plain(k.keys) + ": " + Plain(k.what) + "\n";
    }
    return out;
}

// A roff text line: backslashes escaped, a name in backticks in bold, and a line that
// would start with a control character held off by a zero-width space.
std::string Roff(const std::string& text) {
    std::string out;
    bool bold = false;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '`')
            out += (bold = !bold) ? "\\fB" : "\\fR";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// One subsection a screen, one tagged paragraph a key.
std::string ManScreens(const std::vector<Screen>& screens, const std::string& program) {
    std::string out;
    for (const Screen& s : screens) {
        if (s.program != program) continue;
        std::string heading;
        for (char c : Roff(s.heading))
            heading += c == '"' ? std::string("\\(dq") : std::string(1, c);
        out += ".SS \"" + heading + "\"\n";
        for (const Key& k : s.keys)
            out += ".TP\n\\fB" + Roff(k.keys) + "\\fR\n" + Roff(k.what) + "\n";
    }
    return out;
}

std::string MarkdownSection(const std::vector<Screen>& screens) {
    std::string out;
    for (const Screen& s : screens) {
        out += "\n" + s.heading + ":\n\n| Key | What it does |\n|---|---|\n";
        for (const Key& k : s.keys)
            out += "| " + Cell(k.keys) + " | " + Cell(k.what) + " |\n";
    }
    return out + "\n";
}

// TEMPLATE with each "@KEYS program@" line replaced by that program's screens in the form
// `screensOf` gives; with `everyProgram`, each program of the table must be placed.
std::string Fill(const std::vector<Screen>& screens, const std::string& templatePath,
                 std::string (*screensOf)(const std::vector<Screen>&, const std::string&),
                 bool everyProgram) {
    std::set<std::string> programs, placed;
    for (const Screen& s : screens)
        programs.insert(s.program);
    std::string out;
    int number = 0;
    for (const std::string& line : Lines(ReadAll(templatePath))) {
        ++number;
        const std::string open = "@KEYS ";
        if (line.rfind(open, 0) == 0 && line.size() > open.size() + 1 && line.back() == '@') {
            const std::string program = line.substr(open.size(), line.size() - open.size() - 1);
            const std::string where = templatePath + ":" + std::to_string(number) + ": ";
            if (!programs.count(program)) throw Failure{where + "no screen of " + program};
            if (!placed.insert(program).second) throw Failure{where + program + " placed twice"};
            out += screensOf(screens, program);
        } else {
            out += line + "\n";
        }
    }
    for (const std::string& p : programs)
        if (everyProgram && !placed.count(p))
            throw Failure{templatePath + ": the keys of " + p + " are not placed"};
    if (placed.empty()) throw Failure{templatePath + ": no keys placed"};
    return out;
}

int Run(const std::vector<std::string>& args) {
    if (args.size() == 4 && (args[1] == "readme" || args[1] == "man")) {
        const bool man = args[1] == "man";
        WriteAll(args[3], Fill(ReadKeys(args[0]), args[2], man ? ManScreens : PlainScreens, !man));
        return 0;
    }
    if (args.size() == 3 && (args[1] == "check" || args[1] == "update"))
        return doctools::CheckOrUpdate({kBegin, kEnd, "key", "the key table", "make keys"},
                                       args[1] == "update", args[2],
                                       MarkdownSection(ReadKeys(args[0])), args[0]);
    std::cerr << "usage: make_keys KEYS readme|man TEMPLATE OUTPUT\n"
                 "       make_keys KEYS check|update README\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Failure& f) {
        std::cerr << "make_keys: " << f.text << "\n";
        return 1;
    }
}
