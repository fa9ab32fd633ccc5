#pragma once
#include "AppState.h"
#include <cstdint>
#include <string>

namespace halvicor {

// Every text exists in English and Polish. The two tests are separate, so a language
// other than 0 and 1 gives no text at all.
inline std::string Bilingual(const AppState& s, const std::string& english,
                             const std::string& polish) {
    std::string text;
    if (s.UiLanguage == 0) text = english;
    if (s.UiLanguage == 1) text = polish;
    return text;
}

// The Polish noun that follows the number n: `one` after 1, `few` after numbers ending in
// 2 to 4 (but not 12 to 14), `many` after the others ("1 kanał", "3 kanały", "5 kanałów").
inline std::string PolishPlural(uint64_t n, const std::string& one, const std::string& few,
                                const std::string& many) {
    if (n == 1) return one;
    const uint64_t last = n % 10, lastTwo = n % 100;
    if (last >= 2 && last <= 4 && !(lastTwo >= 12 && lastTwo <= 14)) return few;
    return many;
}

} // namespace halvicor
