#pragma once
#include "AppState.h"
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

} // namespace halvicor
