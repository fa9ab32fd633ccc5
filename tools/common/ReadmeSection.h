// What the document generators share: whole files read and written, and the sections of
// README.md they make, each between two marker lines of its own.
#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace doctools {

struct Failure {
    std::string text;
};

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure{path + ": cannot be read"};
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Writes a temporary beside the file and renames it over, so a failed write leaves the
// old file whole; the new file keeps the old one's mode.
inline void WriteAll(const std::string& path, const std::string& text) {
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

// A made section of README.md and how its messages name it.
struct ReadmeSection {
    std::string begin, end; // the marker lines around it
    std::string name;       // "key": "the key section"
    std::string maker;      // "the key table": "but the key table makes it"
    std::string command;    // "make keys": "Run `make keys` to update it."
};

// `check`: 0 when README's section is `want`, else 1 and the first line that differs on
// the error output, said to be made by `source`; `update`: the section rewritten.
inline int CheckOrUpdate(const ReadmeSection& s, bool update, const std::string& path,
                         const std::string& want, const std::string& source) {
    const std::string text = ReadAll(path);
    const size_t begin = text.find("\n" + s.begin + "\n");
    const size_t end = text.find("\n" + s.end + "\n");
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        throw Failure{path + ": the " + s.name + " section's two marker lines are missing:\n  " +
                      s.begin + "\n  " + s.end};
    const size_t from = begin + s.begin.size() + 2;
    const std::string before = text.substr(0, from), section = text.substr(from, end + 1 - from),
                      after = text.substr(end + 1);
    if (section == want) return 0;
    if (update) {
        WriteAll(path, before + want + after);
        std::cout << path << ": " << s.name << " section updated\n";
        return 0;
    }
    std::string difference = "they differ in their line ends";
    const auto a = Lines(section), b = Lines(want);
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const std::string x = i < a.size() ? a[i] : "(nothing)";
        const std::string y = i < b.size() ? b[i] : "(nothing)";
        if (x == y) continue;
        difference = "line " + std::to_string(i + 1) + " of the section is\n  " + x + "\nbut " +
                     s.maker + " makes it\n  " + y;
        break;
    }
    std::cerr << path << ": the " << s.name << " section is not the one " << source
              << " makes: " << difference << "\nRun `" << s.command << "` to update it.\n";
    return 1;
}

} // namespace doctools
