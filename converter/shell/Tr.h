// The rooms' texts in the user's language (AppState::UiLanguage, a number in the list of
// po/Languages.txt), from the catalogues beside the program.
//
//   Tr(s, "Options")                              "Opcje" in Polish
//   Tr(s, "drive {0}", name)                      values fill {0}, {1}, ... after translation
//   TrC(s, "delete question", "YES")              the same English, another translation
//   TrN(s, "{0} channel", "{0} channels", n, n)   the form for n by the language's rule
//   constexpr MarkedText kTitle = N_("Options:"); ... Tr(s, kTitle)   texts in tables
//
// English is the code's text byte for byte; a text without a translation is English too;
// a language past the list gives empty texts.
#pragma once

#include "AppState.h"
#include "platform/i18n/Languages.h"
#include "platform/i18n/Translate.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace halvicor {

using i18n::MarkedText;
using i18n::N_;
using i18n::NC_;

// The catalogues read from the program's folder as the platform names it (the working
// directory when it cannot), or from the shared data folder after it.
i18n::Catalogues& CataloguesOf(const AppState& s);

// The user's language in the list; nullptr for a number past it, in which nothing is said
// or drawn. Layouts placed by hand for a language are looked up by its code.
inline const i18n::Language* UiLanguageOf(const AppState& s) {
    return i18n::LanguageAt(s.UiLanguage);
}

inline std::string Tr(const AppState& s, std::string_view english) {
    return CataloguesOf(s).Text(s.UiLanguage, std::nullopt, english);
}
template <class... Values>
requires(sizeof...(Values) > 0) std::string
    Tr(const AppState& s, std::string_view english, const Values&... values) {
    return i18n::Format(Tr(s, english), values...);
}
template <class... Values>
std::string Tr(const AppState& s, const MarkedText& text, const Values&... values) {
    const std::optional<std::string_view> context =
        text.context ? std::optional<std::string_view>(text.context) : std::nullopt;
    return i18n::Format(CataloguesOf(s).Text(s.UiLanguage, context, text.english), values...);
}

template <class... Values>
std::string TrC(const AppState& s, std::string_view context, std::string_view english,
                const Values&... values) {
    return i18n::Format(CataloguesOf(s).Text(s.UiLanguage, context, english), values...);
}

template <class... Values>
std::string TrN(const AppState& s, std::string_view one, std::string_view many, uint64_t n,
                const Values&... values) {
    return i18n::Format(CataloguesOf(s).Plural(s.UiLanguage, std::nullopt, one, many, n),
                        values...);
}

template <class... Values>
std::string TrNC(const AppState& s, std::string_view context, std::string_view one,
                 std::string_view many, uint64_t n, const Values&... values) {
    return i18n::Format(CataloguesOf(s).Plural(s.UiLanguage, context, one, many, n), values...);
}

} // namespace halvicor
