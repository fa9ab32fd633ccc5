#pragma once
// Catalogue images written by hand, for the faults msgfmt never makes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace i18n_test {

inline void PutWord(std::string& image, size_t at, uint32_t v, bool big) {
    for (int i = 0; i < 4; ++i)
        image[at + size_t(i)] = char(big ? v >> (24 - 8 * i) : v >> (8 * i));
}

// A .mo image of the (original, translation) pairs in the order given, without a hash
// table: the header, the two tables, then the texts, each followed by a zero byte.
inline std::string MoImage(const std::vector<std::pair<std::string, std::string>>& messages,
                           bool big = false) {
    const uint32_t n = uint32_t(messages.size());
    const uint32_t originals = 28, translations = originals + 8 * n;
    std::string image(translations + 8 * n, '\0');
    PutWord(image, 0, 0x950412de, big);
    PutWord(image, 8, n, big);
    PutWord(image, 12, originals, big);
    PutWord(image, 16, translations, big);
    auto text = [&](uint32_t table, uint32_t i, const std::string& s) {
        PutWord(image, table + 8 * i, uint32_t(s.size()), big);
        PutWord(image, table + 8 * i + 4, uint32_t(image.size()), big);
        image += s;
        image += '\0';
    };
    for (uint32_t i = 0; i < n; ++i)
        text(originals, i, messages[i].first);
    for (uint32_t i = 0; i < n; ++i)
        text(translations, i, messages[i].second);
    return image;
}

inline const std::string kUtf8Header = "Content-Type: text/plain; charset=UTF-8\n"
                                       "Plural-Forms: nplurals=3; plural=(n==1 ? 0 : n%10>=2 && "
                                       "n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);\n";

} // namespace i18n_test
