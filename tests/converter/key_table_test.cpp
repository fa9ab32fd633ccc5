// The keys the rows of the mode table take: which reach a row, and install/Keys.tsv, from
// which README.md, ReadMe.txt and the manual page list them, against the rows.
#include "ModeTable.h"
#include "shell/Dispatcher.h"
#include "support/TempDir.h"
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace halvicor::test {
namespace {

namespace vk = platform::vk;
using platform::ModAlt;
using platform::ModCtrl;
using platform::ModShift;

TEST(KeyTable, ARowIsGivenTheKeysItTakesAndTheStatesOfCtrlAndShift) {
    static constexpr KeyRun listKeys[] = {vk::Up, {vk::LetterA, vk::LetterZ}, vk::Ctrl};
    static constexpr KeyRun otherKeys[] = {vk::Esc, vk::Shift};
    const ModeBlock table[] = {
        {.name = "list", .takes = listKeys, .opensScreens = true},
        {.name = "other", .takes = otherKeys, .openKey = vk::F6},
    };
    struct Case {
        int row;
        uint16_t key;
        uint8_t modifiers;
        bool taken;
    } cases[] = {
        {0, vk::Up, 0, true},
        {0, vk::Up, ModAlt, true}, // its own keys whatever is held
        {0, vk::Down, 0, false},
        {0, 'A', 0, true},
        {0, 'Z', 0, true},
        {0, '0', 0, false},
        {0, vk::Ctrl, ModCtrl, true},
        {0, vk::F9, ModCtrl, true}, // the Ctrl state
        {0, vk::F9, ModCtrl | ModShift, false},
        {0, vk::F6, 0, true}, // another row's openKey: the list opens it
        {0, vk::Esc, 0, false},
        {1, vk::F6, 0, false}, // its own openKey is the list's
        {1, vk::Esc, 0, true},
        {1, vk::Home, ModShift, true}, // the Shift state
        {1, vk::Home, ModCtrl, false},
        {1, 0, 0, false}, // a key an earlier row has taken away
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowTakesKey(table, table[c.row], c.key, c.modifiers), c.taken)
            << table[c.row].name << " " << c.key << " " << int(c.modifiers);
}

// One screen of install/Keys.tsv: its heading, the name of its rows, and its keys.
struct ListedScreen {
    std::string heading, name;
    std::set<uint16_t> keys;
};

uint16_t CodeOf(const std::string& name) {
    for (uint16_t code = 1; code < 256; ++code)
        if (platform::KeyName(code) == name) return code;
    return 0;
}

// "Up, Down", "A to Z, 0 to 9": the keys of a line's first field.
std::set<uint16_t> KeysOf(const std::string& field, std::vector<std::string>& unknown) {
    std::set<uint16_t> keys;
    std::string rest = field;
    while (!rest.empty()) {
        const size_t comma = rest.find(", ");
        const std::string part = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 2);
        const size_t to = part.find(" to ");
        const uint16_t first = CodeOf(part.substr(0, to));
        const uint16_t last = to == std::string::npos ? first : CodeOf(part.substr(to + 4));
        if (first == 0 || last < first) {
            unknown.push_back(part);
            continue;
        }
        for (uint16_t k = first; k <= last; ++k)
            keys.insert(k);
    }
    return keys;
}

std::vector<ListedScreen> ListedScreens(std::vector<std::string>& unknown) {
    std::vector<ListedScreen> screens;
    std::istringstream in(test_support::ReadAll(HALVICOR_KEYS_TABLE));
    bool ours = false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
        if (fields[0] == "screen") {
            ours = fields.size() > 2 && fields[1] == "halvicor2";
            if (ours) screens.push_back({fields[2], fields.size() > 3 ? fields[3] : "", {}});
        } else if (ours) {
            screens.back().keys.merge(KeysOf(fields[0], unknown));
        }
    }
    return screens;
}

std::string Names(const std::set<uint16_t>& keys) {
    std::string names;
    for (uint16_t k : keys)
        names += (names.empty() ? "" : ", ") + platform::KeyName(k);
    return names;
}

// A new screen's keys, a new key of a screen, or one that went, must be in the documents.
TEST(KeyTable, KeysTsvListsTheKeysOfEveryRowAndNoOther) {
    const ModeTableView table = ModeTable();
    std::vector<std::string> unknown;
    const auto screens = ListedScreens(unknown);
    EXPECT_EQ(unknown, std::vector<std::string>{}) << "keys platform::KeyName has no code for";

    std::map<std::string, std::set<uint16_t>> taken; // by the name of the rows
    for (const ModeBlock& row : table) {
        if (!row.keys) continue;
        EXPECT_FALSE(row.name.empty()) << "a row with keys and no name in install/Keys.tsv";
        for (uint16_t k = 1; k < 256; ++k)
            if (RowTakesKey(table, row, k, 0)) taken[std::string(row.name)].insert(k);
    }
    for (const ListedScreen& screen : screens) {
        SCOPED_TRACE("install/Keys.tsv: \"" + screen.heading + "\"");
        const auto rows = taken.find(screen.name);
        if (rows == taken.end()) {
            ADD_FAILURE() << "names rows \"" << screen.name << "\", which the table has not";
            continue;
        }
        std::set<uint16_t> missing, extra;
        for (uint16_t k : rows->second)
            if (!screen.keys.count(k)) missing.insert(k);
        for (uint16_t k : screen.keys)
            if (!rows->second.count(k)) extra.insert(k);
        EXPECT_EQ(Names(missing), "")
            << "keys the rows \"" << screen.name << "\" take, missing from the list";
        EXPECT_EQ(Names(extra), "") << "keys listed that no row \"" << screen.name << "\" takes";
        taken.erase(rows);
    }
    for (const auto& [name, keys] : taken)
        ADD_FAILURE() << "install/Keys.tsv has no screen for the rows \"" << name << "\" ("
                      << Names(keys) << "): add one, then run `make keys`";
}

} // namespace
} // namespace halvicor::test
