// The documents against the code: the manual page's options, environment and exit
// statuses are the table's; every option README.md, the manual page or a menu entry names
// is one the parser takes; every variable the program reads is in the table; the menu
// entries' actions are the speech back ends'.
#include "commandline/CommandLine.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace cli = halvicor::cli;
namespace fs = std::filesystem;

namespace {

// Splits at line breaks and drops them. Empty lines are kept, which the README line numbers rely
// on, and a last line without a line break still counts.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A roff text as it reads: fonts dropped, escapes undone.
std::string Unroff(const std::string& text) {
    // No entry is the beginning of another, so their order does not matter.
    static const std::vector<std::pair<std::string, std::string>> escapes = {
        {"\\fB", ""}, {"\\fI", ""}, {"\\fR", ""},    {"\\fP", ""},
        {"\\-", "-"}, {"\\&", ""},  {"\\(dq", "\""}, {"\\e", "\\"}};
    std::string out;
    // Goes through the source once and never looks at its own output again, so `\e-` reads as `\-`
    // and is not undone a second time to `-`. An escape missing from the table stays in the text
    // as it is and shows up as a difference in the comparisons.
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [from, to] : escapes)
            if (text.compare(i, from.size(), from) == 0) {
                out += to;
                i += from.size();
                replaced = true;
                break;
            }
        if (!replaced) out += text[i++];
    }
    return out;
}

// One tagged paragraph of a section: its tag, its text, and the paragraphs indented below.
struct Entry {
    std::string tag, text;
    std::vector<Entry> inner;
};

struct Manual {
    std::map<std::string, std::vector<Entry>> sections;
    // How often each heading occurs. Two sections of the same name would run together in
    // `sections`, so only this count reveals the second one.
    std::map<std::string, int> sectionCount;
    std::string text; // the whole page as it reads
};

// Walks the page line by line. `.SH` opens a section, `.TP` takes the following line as a tag, and
// plain lines after it are joined with single spaces into that entry's text. Other requests end
// the entry, so descriptions must set fonts with inline escapes: a line such as `.B word` would be
// dropped together with the text after it.
Manual ReadManual() {
    Manual manual;
    const std::string page = test_support::ReadAll(HALVICOR_MANUAL);
    manual.text = Unroff(page);
    std::string section;
    int depth = 0;
    // The entry that text lines are added to; null means they are skipped. It points into a vector
    // that may move when it grows, so it is set anew after each `push_back`.
    Entry* current = nullptr;
    const auto lines = Lines(page);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind(".SH ", 0) == 0) {
            section = line.substr(4);
            ++manual.sectionCount[section];
            depth = 0;
            current = nullptr;
        } else if (line == ".RS") {
            ++depth;
        } else if (line == ".RE") {
            --depth;
        } else if (line == ".TP" && i + 1 < lines.size()) {
            // Creates the section's list on first use, so a section without any tagged paragraph
            // has no key in `sections` even though its heading is counted.
            auto& entries = manual.sections[section];
            // Inside `.RS` a tag belongs to the latest outer entry. Deeper levels are not told
            // apart: every depth above zero lands in the same `inner` list.
            if (depth > 0 && !entries.empty()) {
                // `++i` uses up the tag line, so the loop does not read it again as text.
                entries.back().inner.push_back({Unroff(lines[++i]), "", {}});
                current = &entries.back().inner.back();
            } else {
                entries.push_back({Unroff(lines[++i]), "", {}});
                current = &entries.back();
            }
        } else if (line.rfind(".", 0) == 0) {
            current = nullptr; // another paragraph
        } else if (current) {
            current->text += (current->text.empty() ? "" : " ") + Unroff(line);
        }
    }
    return manual;
}

// Joins a name and its value as the manual writes a tag: `--speech` and `NAME` give
// `--speech=NAME`, and an empty value leaves the name alone.
std::string Tag(std::string_view name, std::string_view value) {
    return std::string(name) + (value.empty() ? "" : "=" + std::string(value));
}

// An option as a document names it, and where.
struct Named {
    std::string option, where;
};

// Every "--word" or "--word=value" in `text`.
void OptionsIn(const std::string& text, const std::string& where, std::vector<Named>& out) {
    // The first group demands the start or a character that is neither letter, digit nor hyphen,
    // so dashes inside a word do not count. A value ends at white space or one of the listed
    // marks, so `(--speech=system)` gives `--speech=system`. A full stop is not among them:
    // written straight after a value it becomes part of it, and the parser then refuses that
    // value.
    static const std::regex option(R"((^|[^A-Za-z0-9-])(--[a-z][a-z0-9-]*(=[^\s`|,;)]*)?))");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
        out.push_back({(*it)[2].str(), where});
}

// The options README names as the program's: in its text, in code that starts with
// halvicor2 or with an option, but not in the commands of other programs.
std::vector<Named> ReadmeOptions(const std::string& readme) {
    std::vector<Named> named;
    int number = 0;
    bool fenced = false;
    // The blank after `halvicor2` keeps out longer names that merely begin with it; the bare name
    // is therefore compared separately. Blank code is not ours.
    const auto ours = [](const std::string& code) {
        const size_t start = code.find_first_not_of(' ');
        if (start == std::string::npos) return false;
        return code.compare(start, 2, "--") == 0 || code.compare(start, 10, "halvicor2 ") == 0 ||
               code.substr(start) == "halvicor2";
    };
    for (const std::string& line : Lines(readme)) {
        // Counts every line before any of them is skipped, fence lines included, so the number
        // matches the line in the file.
        const std::string where = "README.md:" + std::to_string(++number);
        if (line.rfind("```", 0) == 0) {
            fenced = !fenced;
            continue;
        }
        // Four leading blanks mark an indented code block. A code line counts as a whole or not at
        // all, judged by how it starts.
        if (fenced || line.rfind("    ", 0) == 0) {
            if (ours(line)) OptionsIn(line, where, named);
            continue;
        }
        // Outside backticks, and inside them when the code is ours.
        size_t from = 0;
        // Pieces between backticks alternate between text and code. "Use `--help` or `grep
        // --color`" splits into text, our code, text and foreign code, and only the last is passed
        // over. Each line starts as text, so a code span has to open and close on the same line.
        for (bool code = false;; code = !code) {
            const size_t tick = line.find('`', from);
            // Without another backtick, `tick - from` is a huge count, which `substr` cuts down to
            // the rest of the line.
            const std::string part = line.substr(from, tick - from);
            if (!code || ours(part)) OptionsIn(part, where, named);
            if (tick == std::string::npos) break;
            from = tick + 1;
        }
    }
    return named;
}

struct DesktopAction {
    std::string id, name, exec;
};

struct DesktopEntry {
    std::string path;
    // Kept apart from the action groups, because an action needs both its own group and its id in
    // this list.
    std::set<std::string> listed; // Actions=
    std::vector<DesktopAction> actions;
};

// Reads each file of the colon-separated `HALVICOR_DESKTOP_ENTRIES`. The current group decides
// where a key belongs: `Actions=` counts only in the main group, and `Name=` and `Exec=` only
// outside it, where they go to the latest action.
std::vector<DesktopEntry> DesktopEntries() {
    std::vector<DesktopEntry> entries;
    std::istringstream paths(HALVICOR_DESKTOP_ENTRIES);
    for (std::string path; std::getline(paths, path, ':');) {
        if (path.empty()) continue;
        DesktopEntry entry{path, {}, {}};
        std::string group;
        for (const std::string& line : Lines(test_support::ReadAll(path))) {
            if (line.rfind("[", 0) == 0) {
                group = line;
                const std::string open = "[Desktop Action ";
                // The id is what stands between the prefix and the closing bracket: `[Desktop
                // Action Foo]` has 20 characters, the prefix 16, so 20 - 16 - 1 = 3 are taken.
                if (line.rfind(open, 0) == 0)
                    entry.actions.push_back(
                        {line.substr(open.size(), line.size() - open.size() - 1), "", ""});
            } else if (group == "[Desktop Entry]" && line.rfind("Actions=", 0) == 0) {
                std::istringstream ids(line.substr(8));
                for (std::string id; std::getline(ids, id, ';');)
                    if (!id.empty()) entry.listed.insert(id);
            } else if (!entry.actions.empty() && group != "[Desktop Entry]") {
                // Only the plain key matches, so a translated `Name[de]=` does not replace the
                // name.
                if (line.rfind("Name=", 0) == 0) entry.actions.back().name = line.substr(5);
                if (line.rfind("Exec=", 0) == 0) entry.actions.back().exec = line.substr(5);
            }
        }
        entries.push_back(entry);
    }
    return entries;
}

} // namespace

TEST(Documents, TheManualsOptionsEnvironmentAndExitStatusesAreTheTables) {
    const Manual manual = ReadManual();
    // The headings are compared exactly as they follow `.SH `, so they must be written without
    // quotes.
    for (const char* section : {"OPTIONS", "ENVIRONMENT", "EXIT STATUS"})
        EXPECT_EQ(manual.sectionCount.count(section) ? manual.sectionCount.at(section) : 0, 1)
            << section;

    // Each entry in the table's order, with its text as the table words it.
    std::vector<Entry> want;
    for (const auto& o : cli::Options()) {
        Entry e{Tag(o.name, o.value), cli::Plain(o.description), {}};
        // Only an option with a fixed set of values has `choices`; the manual must list these as
        // indented paragraphs, in the same order and with the default marked.
        if (o.choices)
            for (const auto& c : o.choices())
                e.inner.push_back(
                    {std::string(c.name),
                     std::string(c.description) + (c.isDefault ? " (the default)" : ""),
                     {}});
        want.push_back(e);
    }
    // An `ASSERT` leaves only this lambda, so the sections after a failed one are still compared.
    // The size checks come first because the loops index both lists with the same number.
    const auto same = [](const std::vector<Entry>& have, const std::vector<Entry>& wanted,
                         const std::string& section) {
        ASSERT_EQ(have.size(), wanted.size()) << section;
        for (size_t i = 0; i < have.size(); ++i) {
            EXPECT_EQ(have[i].tag, wanted[i].tag) << section;
            EXPECT_EQ(have[i].text, wanted[i].text) << section << " " << wanted[i].tag;
            ASSERT_EQ(have[i].inner.size(), wanted[i].inner.size()) << wanted[i].tag;
            for (size_t j = 0; j < have[i].inner.size(); ++j) {
                EXPECT_EQ(have[i].inner[j].tag, wanted[i].inner[j].tag) << wanted[i].tag;
                EXPECT_EQ(have[i].inner[j].text, wanted[i].inner[j].text) << wanted[i].tag;
            }
        }
    };
    // `at` throws when the section has no tagged paragraph, which fails the test instead of
    // comparing with an empty list.
    same(manual.sections.at("OPTIONS"), want, "OPTIONS");
    want.clear();
    // Variables and exit statuses are given no inner entries, so an indented tagged paragraph in
    // those sections of the manual is a failure.
    for (const auto& v : cli::Variables())
        want.push_back({Tag(v.name, v.value), cli::Plain(v.description), {}});
    same(manual.sections.at("ENVIRONMENT"), want, "ENVIRONMENT");
    want.clear();
    for (const auto& s : cli::ExitStatuses())
        want.push_back({std::to_string(s.code), cli::Plain(s.description), {}});
    same(manual.sections.at("EXIT STATUS"), want, "EXIT STATUS");
}

TEST(Documents, TheManualsEventLogHasEveryLineReadmeLists) {
    // README's converter lines: `kind<TAB>…`, before the uninstaller's paragraph.
    const std::string readme = test_support::ReadAll(HALVICOR_SOURCE_DIR "/README.md");
    const size_t from = readme.find("## The event log");
    ASSERT_NE(from, std::string::npos);
    // If the uninstaller's paragraph is not found, the length is cut down to the rest of the
    // README.
    const std::string part = readme.substr(from, readme.find("The uninstaller", from) - from);
    std::set<std::string> want, have;
    static const std::regex kind("`([a-z]+)<TAB>");
    for (std::sregex_iterator it(part.begin(), part.end(), kind), end; it != end; ++it)
        want.insert((*it)[1].str());
    // Makes sure the pattern still finds something; otherwise two empty sets would count as equal.
    ASSERT_TRUE(want.count("braille"));
    // The manual's tags: "effect N, cue ROW" names two.
    Manual manual = ReadManual();
    for (const Entry& e : manual.sections["EVENT LOG"]) {
        std::istringstream parts(e.tag);
        // "effect N, cue ROW" splits into "effect N" and " cue ROW". Reading one word with `>>`
        // skips the leading blank, which leaves `effect` and `cue`.
        for (std::string p; std::getline(parts, p, ',');) {
            std::string first;
            std::istringstream(p) >> first;
            have.insert(first);
        }
    }
    // Equal sets check both directions: a kind that only the manual lists fails too.
    EXPECT_EQ(have, want);
}

TEST(Documents, EveryOptionTheDocumentsNameIsOneTheParserTakes) {
    std::vector<Named> named =
        ReadmeOptions(test_support::ReadAll(HALVICOR_SOURCE_DIR "/README.md"));
    // Uses the text with its escapes undone, because the pattern would not recognise an option
    // whose hyphens are written `\-`.
    OptionsIn(ReadManual().text, "the manual page", named);
    for (const DesktopEntry& entry : DesktopEntries())
        for (const std::string& line : Lines(test_support::ReadAll(entry.path)))
            if (line.rfind("Exec=", 0) == 0) OptionsIn(line, entry.path, named);
    std::set<std::string> seen;
    for (const Named& n : named) {
        seen.insert(n.option.substr(0, n.option.find('=')));
        // Each option is parsed alone and with no variable set, so neither its neighbours nor the
        // environment of the test run can change the answer.
        const cli::Request r = cli::Parse({n.option}, [](const char*) { return nullptr; });
        const size_t equals = n.option.find('=');
        const std::string value = equals == std::string::npos ? "" : n.option.substr(equals + 1);
        // A name alone or with a value in capitals names the option; any other value must
        // be one the program takes.
        const bool placeholder = value.empty() || std::regex_match(value, std::regex("[A-Z_]+"));
        if (placeholder)
            EXPECT_TRUE(r.action != cli::Request::Action::Refuse ||
                        (r.refusal.rfind("unknown option", 0) != 0 &&
                         r.refusal.find("takes no value") == std::string::npos))
                << n.where << ": " << n.option << ": " << r.refusal;
        else
            EXPECT_NE(r.action, cli::Request::Action::Refuse)
                << n.where << ": " << n.option << ": " << r.refusal;
    }
    // And every option of the parser is named in them.
    for (const auto& o : cli::Options())
        EXPECT_TRUE(seen.count(std::string(o.name))) << o.name;
}

TEST(Documents, EveryVariableTheProgramReadsIsInTheTable) {
    std::set<std::string> table;
    for (const auto& v : cli::Variables())
        table.insert(std::string(v.name));
    // Read by the XDG look-ups for the uninstaller's desktop shortcut only.
    const std::set<std::string> uninstallers = {"XDG_DESKTOP_DIR"};
    // The raw string needs the delimiter `re` because the pattern itself contains `)"`. Only a
    // name written as a literal inside the call is seen; one passed through a variable or constant
    // escapes the scan.
    static const std::regex read(R"re(getenv\("([A-Za-z_][A-Za-z0-9_]*)"\))re");
    std::set<std::string> found;
    for (const char* tree : {"converter", "platform"})
        for (const auto& f :
             fs::recursive_directory_iterator(fs::path(HALVICOR_SOURCE_DIR) / tree)) {
            const std::string ext = f.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            // The fake platform is not held to the table.
            if (f.path().string().find("/platform/fake/") != std::string::npos) continue;
            const std::string text = test_support::ReadAll(f.path());
            for (std::sregex_iterator it(text.begin(), text.end(), read), end; it != end; ++it) {
                const std::string name = (*it)[1].str();
                found.insert(name);
                if (uninstallers.count(name)) continue;
                EXPECT_TRUE(table.count(name))
                    << f.path().string() << " reads " << name << ", which the table of "
                    << "converter/commandline/CommandLine.cpp does not list";
            }
        }
    EXPECT_TRUE(found.count("HALVICOR_EVENT_LOG")); // the scan sees what it should
}

// Checks both directions in every desktop file: each back end with a `menuAction` has exactly one
// action of that name, and each action that chooses a speech names a back end whose `menuAction`
// is its own name. An action without `--speech=` is left alone.
TEST(Documents, TheMenuEntriesActionsAreTheSpeechBackEnds) {
    const auto entries = DesktopEntries();
    ASSERT_FALSE(entries.empty());
    for (const DesktopEntry& entry : entries) {
        SCOPED_TRACE(entry.path);
        for (const auto& backend : platform::SpeechBackends()) {
            // An empty `menuAction` means the back end has no menu entry.
            if (backend.menuAction.empty()) continue;
            int found = 0;
            for (const DesktopAction& a : entry.actions) {
                if (a.name != backend.menuAction) continue;
                ++found;
                const std::string option = " --speech=" + std::string(backend.name);
                // Compares the end of the command. The size check comes first because the
                // subtraction would otherwise wrap around, and the leading blank in `option` makes
                // it an argument of its own.
                EXPECT_TRUE(a.exec.size() > option.size() &&
                            a.exec.compare(a.exec.size() - option.size(), option.size(), option) ==
                                0)
                    << a.exec;
                EXPECT_TRUE(entry.listed.count(a.id)) << a.id << " is not in Actions=";
            }
            EXPECT_EQ(found, 1) << backend.menuAction;
        }
        // And no action starts a back end the table does not offer there.
        for (const DesktopAction& a : entry.actions) {
            const size_t at = a.exec.find("--speech=");
            if (at == std::string::npos) continue;
            // `--speech=` has 9 characters and everything after it is taken as the name, so
            // nothing may follow the option in `Exec=`.
            const auto* backend = platform::FindSpeechBackend(a.exec.substr(at + 9));
            ASSERT_NE(backend, nullptr) << a.exec;
            EXPECT_EQ(backend->menuAction, a.name) << a.exec;
        }
    }
}

TEST(SpeechBackends, EachHasANameOfItsOwnThatTheCommandLineCanTake) {
    std::set<std::string> names;
    for (const auto& backend : platform::SpeechBackends()) {
        // Lower case also keeps a real name apart from the capitals that the documents use as a
        // placeholder.
        EXPECT_TRUE(std::regex_match(std::string(backend.name), std::regex("[a-z][a-z0-9-]*")))
            << backend.name;
        EXPECT_TRUE(names.insert(std::string(backend.name)).second) << backend.name;
        EXPECT_FALSE(backend.description.empty()) << backend.name;
        // Compares addresses: the look-up must return the table's own element, not an equal copy,
        // and the table must stay the same object between calls.
        EXPECT_EQ(platform::FindSpeechBackend(backend.name), &backend);
    }
    EXPECT_EQ(&platform::SpeechBackends().front(), &platform::DefaultSpeechBackend());
}
