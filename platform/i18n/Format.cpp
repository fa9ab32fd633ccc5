/*
 * Fills numbered places in a single pass from left to right, copying everything else as it stands.
 */
#include "platform/i18n/Format.h"

namespace i18n {

std::string FormatWith(std::string_view pattern, std::span<const FormatArg* const> values) {
    std::string out;
    out.reserve(pattern.size());
    size_t at = 0;
    while (at < pattern.size()) {
        const size_t open = pattern.find('{', at);
        if (open == std::string_view::npos) break;
        out.append(pattern.substr(at, open - at));
        size_t end = open + 1;
        size_t index = 0;
        bool big = false;
        while (end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9') {
            index = index * 10 + size_t(pattern[end] - '0');
            // Stays true once set, because a long run of digits could wrap index back into range.
            // With two values, {12} reaches 1, then 12, and is kept as text.
            big = big || index >= values.size();
            ++end;
        }
        if (end > open + 1 && end < pattern.size() && pattern[end] == '}' && !big) {
            out.append(values[index]->Text());
            at = end + 1;
        } else {
            // Only the brace is copied and the scan resumes right after it, so {{0} still fills
            // its {0}.
            out += '{';
            at = open + 1;
        }
    }
    out.append(pattern.substr(at));
    return out;
}

} // namespace i18n
