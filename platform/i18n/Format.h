// Values put into a text at numbered places, "{0}", "{1}", ..., so that a translation may
// put them in another order ("drive {0}", "{1} of {0}").
#pragma once

#include <concepts>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace i18n {

// One value: a text, or an integer written in decimal.
class FormatArg {
  public:
    FormatArg(std::string_view text) : text_(text) {}
    FormatArg(const char* text) : text_(text) {}
    FormatArg(const std::string& text) : text_(text) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t>)
        FormatArg(T number)
        : owned_(std::to_string(number)), text_(owned_) {}
    FormatArg(const FormatArg&) = delete;
    FormatArg& operator=(const FormatArg&) = delete;

    std::string_view Text() const { return text_; }

  private:
    std::string owned_;
    std::string_view text_;
};

// `pattern` with every "{N}" whose N numbers one of `values` replaced by that value, once:
// a value is not searched again. Any other brace, and a number past the values, is kept
// as it stands.
std::string FormatWith(std::string_view pattern, std::span<const FormatArg* const> values);

template <class... Values> std::string Format(std::string_view pattern, const Values&... values) {
    const FormatArg args[] = {FormatArg(values)...};
    const FormatArg* pointers[sizeof...(Values)];
    for (size_t i = 0; i < sizeof...(Values); ++i)
        pointers[i] = &args[i];
    return FormatWith(pattern, pointers);
}

inline std::string Format(std::string_view pattern) {
    return std::string(pattern);
}

} // namespace i18n
