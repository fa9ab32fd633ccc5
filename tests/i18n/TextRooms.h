#pragma once
// Where the screens draw each text: the height of its cells and the width it has (the
// picture's width less the text's x). The catalogues' test draws every translation of each
// text listed here with the real font and fails on any that runs past its width.
#include <string>
#include <vector>

namespace i18n_test {

struct TextRoom {
    const char* context;       // nullptr: none
    const char* english;       // the text in the code (the singular of a plural one)
    const char* englishPlural; // nullptr for a text that is not plural
    int height;
    int width;
    // What fills {0}, {1}, ...: the widest value the screen shows there.
    std::vector<std::string> values;
};

// Filled in as the rooms' texts come into the catalogues, e.g.
//   {nullptr, "Options:", nullptr, 128, 900 - 300, {}},
//   {nullptr, "{0} bit", "{0} bits", 28, 900 - 450, {"32"}},
inline const std::vector<TextRoom> kTextRooms = {};

} // namespace i18n_test
