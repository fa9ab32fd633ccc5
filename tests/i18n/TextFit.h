#pragma once
// A text drawn with the program's own font: how wide it is at a height, and which of its
// characters the font has no picture for.
#include <string>
#include <vector>

namespace i18n_test {

// Width in pixels of `text` in cells of `height`, as the screens draw it.
int TextWidth(int height, const std::string& text);

// The characters of `text` the font does not have (drawn as empty boxes), in order.
std::vector<char32_t> MissingGlyphs(const std::string& text);

// "U+4E2D U+1F600", for a message.
std::string CodePoints(const std::vector<char32_t>& characters);

} // namespace i18n_test
