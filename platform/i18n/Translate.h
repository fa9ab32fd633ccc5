// The texts of a program in its user's language, for the parts that know the language by
// its number (the uninstaller, a back end's notices); the converter's rooms use the
// same names through shell/Tr.h.
//
// The English text in the code is the catalogue's key (msgid) and comes out unchanged in
// English. xgettext finds the texts by these names (po/CMakeLists.txt): keep the English
// text a string literal in the call, or mark it with N_ / NC_ where it is defined.
#pragma once

#include "platform/i18n/Catalogues.h"
#include "platform/i18n/Format.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace i18n {

inline std::string Tr(int64_t language, std::string_view english) {
    return Shared().Text(language, std::nullopt, english);
}
// With values for its "{0}", "{1}", ... (after translation).
template <class... Values>
requires(sizeof...(Values) > 0) std::string
    Tr(int64_t language, std::string_view english, const Values&... values) {
    return Format(Tr(language, english), values...);
}

// A text whose English is that of another with another meaning ("YES" of one question
// and "YES" of another): the context tells them apart in the catalogue.
template <class... Values>
std::string TrC(int64_t language, std::string_view context, std::string_view english,
                const Values&... values) {
    return Format(Shared().Text(language, context, english), values...);
}

// The form for n by the language's plural rule; `one` and `many` are the English forms.
// n is not put in by itself: pass it among the values for a "{0}".
template <class... Values>
std::string TrN(int64_t language, std::string_view one, std::string_view many, uint64_t n,
                const Values&... values) {
    return Format(Shared().Plural(language, std::nullopt, one, many, n), values...);
}

template <class... Values>
std::string TrNC(int64_t language, std::string_view context, std::string_view one,
                 std::string_view many, uint64_t n, const Values&... values) {
    return Format(Shared().Plural(language, context, one, many, n), values...);
}

// A text kept in a table, marked for the catalogue where it is written and translated
// where it is used: Tr(language, kTitle) for `constexpr MarkedText kTitle = N_("Options:")`.
struct MarkedText {
    const char* context; // nullptr: none
    const char* english;
};
constexpr MarkedText N_(const char* english) {
    return {nullptr, english};
}
constexpr MarkedText NC_(const char* context, const char* english) {
    return {context, english};
}

template <class... Values>
std::string Tr(int64_t language, const MarkedText& text, const Values&... values) {
    const std::optional<std::string_view> context =
        text.context ? std::optional<std::string_view>(text.context) : std::nullopt;
    return Format(Shared().Text(language, context, text.english), values...);
}

} // namespace i18n
