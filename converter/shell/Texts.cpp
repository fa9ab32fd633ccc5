/*
 * Cuts UTF-8 text after n code points, never inside one.
 */
#include "Texts.h"

namespace halvicor {

std::string FirstCodePoints(const std::string& text, size_t n) {
    size_t i = 0, count = 0;
    while (i < text.size() && count < n) {
        ++i;
        // Continuation bytes (10xxxxxx) join their lead byte: "ł", C5 82, counts once.
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
        ++count;
    }
    return text.substr(0, i);
}

} // namespace halvicor
