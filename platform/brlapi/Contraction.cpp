#include "platform/brlapi/Contraction.h"

#include <liblouis/liblouis.h>

#include <mutex>
#include <vector>

namespace platform {

namespace {

constexpr char kBrlttyPrefix[] = "louis:";

// liblouis writes its own errors to stderr; the display's worker says once what went
// wrong instead.
void QuietLiblouis() {
    static std::once_flag once;
    std::call_once(once, [] { lou_setLogLevel(LOU_LOG_OFF); });
}

} // namespace

std::string LiblouisTableName(const std::string& name) {
    const std::string prefix = kBrlttyPrefix;
    if (name.rfind(prefix, 0) == 0) return name.substr(prefix.size());
    return name;
}

bool LiblouisTableUsable(const std::string& table) {
    if (table.empty()) return false;
    QuietLiblouis();
    return lou_getTable(table.c_str()) != nullptr;
}

std::optional<std::u32string> LiblouisTranslate(const std::string& table,
                                                const std::u32string& text) {
    static_assert(sizeof(widechar) == sizeof(char32_t), "liblouis built for UCS-4");
    if (text.empty()) return std::u32string();
    QuietLiblouis();
    // Contraction mostly shortens a text; capital and number signs lengthen it, by at most
    // a sign a character.
    std::vector<widechar> out(2 * text.size() + 16);
    int inLength = int(text.size());
    int outLength = int(out.size());
    if (lou_translateString(table.c_str(), reinterpret_cast<const widechar*>(text.data()),
                            &inLength, out.data(), &outLength, nullptr, nullptr,
                            ucBrl | dotsIO) == 0 ||
        inLength != int(text.size()))
        return std::nullopt;
    std::u32string cells;
    cells.reserve(size_t(outLength));
    for (int i = 0; i < outLength; ++i)
        cells += char32_t(out[size_t(i)]);
    return cells;
}

} // namespace platform
