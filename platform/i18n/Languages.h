// The program's languages as the build read them from po/Languages.txt: a language is its
// place in that list (config.ini keeps the number), English first.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace i18n {

struct Language {
    std::string_view code;   // the catalogue's name: "pt_BR" is locale/pt_BR.mo
    std::string_view speech; // the language of voices: "pt-br"
    std::string_view name;   // in the language itself: "Português (Brasil)"
};

// Every language in the list's order; the first is the language of the code's texts.
std::span<const Language> Languages();

// The language numbered `index`; nullptr past the list (or below it): an unknown
// language, in which every text is empty.
const Language* LanguageAt(int64_t index);

// The language of the texts in the code, which has no catalogue.
constexpr int32_t kSourceLanguage = 0;

} // namespace i18n
